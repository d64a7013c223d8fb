#pragma once

#include "base/json_read.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <stdexcept>

// What an HTTP request gives back, without the means to send one: the
// screens read answers and failures through these, the services in the core
// send the requests (app/globals/common.h).
namespace common {

// A failure of the transport itself (no network, name lookup, TLS, a
// refused connection): no HTTP answer came. Callers catch it and turn it
// into their own neutral result.
class TransportError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One whole HTTP answer.
struct HttpAnswer {
    int status = 0;
    QString reason;
    QByteArray body;
    QByteArray contentType = {}; // the Content-Type header as sent; empty when absent
};

// What went wrong with a request, in the user's words: the server did not
// answer (no connection, a time-out, a connection closed without an answer),
// or its answer could not be read.
[[nodiscard]] QString failureText(const std::exception &e);

// The body as text, decoded by the charset its Content-Type names: UTF-8,
// Latin-1, ASCII, or else the system's code page; UTF-8 when none is named.
[[nodiscard]] QString bodyText(const HttpAnswer &answer);

// The status of an httpApi result ({"statusCode": n, "data": ...}).
[[nodiscard]] int statusOf(const Json &result);

} // namespace common
