#pragma once

#include "sim/ca/certificate_authority.h"
#include "sim/core/http.h"
#include "sim/core/route_table.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>
#include <vector>

class QSslServer;
class QSslSocket;

namespace sim {

class HttpConnection;
class RequestLog;

// One simulated HTTPS server (HTTP/1.1 with keep-alive) on a loopback address.
// A request is answered by, in this order: the oldest one-shot scripted answer
// that takes it, the latest sticky scripted answer that takes it, the first
// route that takes it, else 404. Every request goes to the log first.
class HttpsServer final : public QObject {
    Q_OBJECT
public:
    // Hands over a connection whose first request asks for an upgrade (WebSocket);
    // the callee owns the socket from then on. The request is still unread in
    // the socket, so e.g. QWebSocketServer::handleConnection can take it as it is.
    using UpgradeHandler = std::function<void(QSslSocket *socket, const Request &request)>;

    HttpsServer(QString name, RequestLog &log, QObject *parent = nullptr);
    ~HttpsServer() override;

    // Listens on address (port 0: a free one) with the given certificate.
    bool listen(const QHostAddress &address, quint16 port, const IssuedCertificate &certificate);
    // Stops listening and drops every open connection, stalled ones included.
    void close();

    [[nodiscard]] const QString &name() const { return _name; }
    [[nodiscard]] bool isListening() const;
    [[nodiscard]] QHostAddress address() const;
    [[nodiscard]] quint16 port() const;
    // "https://<address>:<port>" (IPv6 in brackets); empty when not listening.
    [[nodiscard]] QString url() const;

    RouteTable &routes() { return _routes; }
    void route(const QByteArray &method, const QString &pattern, Handler handler);

    // The next request that method and pattern take gets this answer (several
    // queue up, oldest first).
    void answerOnce(const QByteArray &method, const QString &pattern, Response response);
    // Every such request gets this answer until clearAnswers(); a later sticky
    // answer for the same method and pattern replaces it.
    void answerAlways(const QByteArray &method, const QString &pattern, Response response);
    void clearAnswers();

    void setUpgradeHandler(UpgradeHandler handler) { _upgrade = std::move(handler); }
    [[nodiscard]] bool handlesUpgrades() const { return static_cast<bool>(_upgrade); }

    // Open connections, stalled ones included.
    [[nodiscard]] int connectionCount() const;

    // Called by a connection once a request is whole: logs it and picks its answer.
    Response answer(Request &request);
    void upgrade(QSslSocket *socket, const Request &request);

private:
    struct Scripted {
        QByteArray method;
        QString pattern;
        Response response;
    };

    void acceptPending();
    [[nodiscard]] bool takes(const Scripted &s, Request &request) const;

    QString _name;
    RequestLog &_log;
    QSslServer *_server = nullptr;
    RouteTable _routes;
    std::deque<Scripted> _once;
    std::vector<Scripted> _always;
    UpgradeHandler _upgrade;
    std::vector<QPointer<HttpConnection>> _connections;
};

} // namespace sim
