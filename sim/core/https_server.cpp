#include "sim/core/https_server.h"

#include "sim/core/http_connection.h"
#include "sim/core/request_log.h"

#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>

#include <exception>

namespace sim {

HttpsServer::HttpsServer(QString name, RequestLog &log, QObject *parent)
    : QObject(parent), _name(std::move(name)), _log(log)
{
}

HttpsServer::~HttpsServer()
{
    close();
}

bool HttpsServer::listen(const QHostAddress &address, quint16 port, const IssuedCertificate &certificate)
{
    close();
    _server = new QSslServer(this);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(certificate.certificate());
    config.setPrivateKey(certificate.key());
    config.setPeerVerifyMode(QSslSocket::VerifyNone); // clients are not asked for certificates
    config.setProtocol(QSsl::TlsV1_2OrLater);
    _server->setSslConfiguration(config);
    connect(_server, &QSslServer::pendingConnectionAvailable, this, &HttpsServer::acceptPending);
    if (!_server->listen(address, port)) {
        delete _server;
        _server = nullptr;
        return false;
    }
    return true;
}

void HttpsServer::close()
{
    for (const QPointer<HttpConnection> &connection : _connections) {
        if (connection)
            connection->abort();
    }
    _connections.clear();
    if (_server) {
        _server->close();
        delete _server;
        _server = nullptr;
    }
}

bool HttpsServer::isListening() const
{
    return _server && _server->isListening();
}

QHostAddress HttpsServer::address() const
{
    return _server ? _server->serverAddress() : QHostAddress();
}

quint16 HttpsServer::port() const
{
    return _server ? _server->serverPort() : 0;
}

QString HttpsServer::url() const
{
    if (!isListening())
        return {};
    const QHostAddress host = address();
    const QString text = host.protocol() == QAbstractSocket::IPv6Protocol
                             ? QLatin1Char('[') + host.toString() + QLatin1Char(']')
                             : host.toString();
    return QStringLiteral("https://") + text + QLatin1Char(':') + QString::number(port());
}

void HttpsServer::route(const QByteArray &method, const QString &pattern, Handler handler)
{
    _routes.add(method, pattern, std::move(handler));
}

void HttpsServer::answerOnce(const QByteArray &method, const QString &pattern, Response response)
{
    _once.push_back({method, pattern, std::move(response)});
}

void HttpsServer::answerAlways(const QByteArray &method, const QString &pattern, Response response)
{
    for (Scripted &s : _always) {
        if (s.method == method && s.pattern == pattern) {
            s.response = std::move(response);
            return;
        }
    }
    _always.push_back({method, pattern, std::move(response)});
}

void HttpsServer::clearAnswers()
{
    _once.clear();
    _always.clear();
}

int HttpsServer::connectionCount() const
{
    int n = 0;
    for (const QPointer<HttpConnection> &connection : _connections)
        n += connection ? 1 : 0;
    return n;
}

bool HttpsServer::takes(const Scripted &s, Request &request) const
{
    return matchMethod(s.method, request.method) && matchPath(s.pattern, request.path, &request.params);
}

Response HttpsServer::answer(Request &request)
{
    request.server = _name;
    request.time = QDateTime::currentDateTime();
    _log.append(request);

    for (auto it = _once.begin(); it != _once.end(); ++it) {
        if (takes(*it, request)) {
            Response response = std::move(it->response);
            _once.erase(it);
            return response;
        }
    }
    for (auto it = _always.rbegin(); it != _always.rend(); ++it) {
        if (takes(*it, request))
            return it->response;
    }
    if (const Handler *handler = _routes.match(request)) {
        try {
            return (*handler)(request);
        } catch (const std::exception &e) {
            return Response::text(QByteArray("simulator route failed: ") + e.what(), 500);
        }
    }
    return Response::notFound();
}

void HttpsServer::upgrade(QSslSocket *socket, const Request &request)
{
    Request logged = request;
    logged.server = _name;
    logged.time = QDateTime::currentDateTime();
    _log.append(logged);
    _upgrade(socket, logged);
}

void HttpsServer::acceptPending()
{
    while (_server && _server->hasPendingConnections()) {
        auto *socket = qobject_cast<QSslSocket *>(_server->nextPendingConnection());
        if (!socket)
            continue;
        // Forget connections that already ended, so a long run keeps a short list.
        std::erase_if(_connections, [](const QPointer<HttpConnection> &c) { return c.isNull(); });
        _connections.emplace_back(new HttpConnection(socket, *this));
    }
}

} // namespace sim
