#pragma once

#include "sim/core/http.h"

#include <QByteArray>
#include <QObject>

#include <optional>

class QSslSocket;

namespace sim {

class HttpsServer;

// One client connection of an HttpsServer: reads HTTP/1.1 requests one after
// the other (Content-Length or chunked bodies, sim/core/http_reader.h), hands each to the server and
// writes its answer, honouring the answer's delay and fault. Requests that
// arrive while an answer is pending wait their turn, as HTTP/1.1 requires.
class HttpConnection final : public QObject {
    Q_OBJECT
public:
    // Takes ownership of socket, an encrypted connection.
    HttpConnection(QSslSocket *socket, HttpsServer &server);

    // Drops the connection at once, without a TLS close.
    void abort();

private:
    void onReadyRead();
    [[nodiscard]] bool handedOverForUpgrade();
    void process();
    // The next whole request of the buffer; none while it is incomplete. On a
    // request that breaks the grammar or the limits, answers it and closes.
    std::optional<Request> takeRequest();
    void handle(Request request);
    void send(const Request &request, const Response &response);
    void refuse(int status);

    QSslSocket *_socket;
    HttpsServer &_server;
    QByteArray _buffer;
    bool _busy = false;    // an answer is pending (delayed or stalled)
    bool _closing = false; // no more requests are read; close after the answer
    bool _sawRequest = false;
};

} // namespace sim
