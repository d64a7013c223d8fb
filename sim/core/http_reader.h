#pragma once

#include "sim/core/http.h"

#include <QByteArray>

#include <optional>

// The reading of HTTP/1.1 requests from a connection's bytes, apart from the
// socket, so that any bytes a client sends can be tried on it.
namespace sim::http {

inline constexpr qsizetype maxHead = 64 * 1024;
inline constexpr qsizetype maxBody = 64 * 1024 * 1024;

// What the start of a connection's bytes holds.
struct Taken {
    std::optional<Request> request; // the next whole request; its bytes are gone from the buffer
    int refusal = 0;                // the status to refuse with, for bytes that break the grammar or the limits
    bool closeAfter = false;        // the client asks to end the connection after the answer
};

// Takes the next whole request (with its Content-Length or chunked body) from
// the start of buffer. Neither a request nor a refusal while it is incomplete.
Taken takeRequest(QByteArray &buffer);

// The request of a whole head (without the blank line that ends it) when it
// asks to upgrade the connection; none otherwise.
std::optional<Request> upgradeRequest(const QByteArray &head);

} // namespace sim::http
