/*
 * Plays the server end of a SIP-over-WebSocket link for one client at a time. Once listen() has
 * opened the server, a new socket replaces the one before it, and text and binary messages alike
 * go to take(), which parses them, records them in received and sends back what the handler for
 * that kind of request returns. The query methods read that same record. All of this runs on Qt
 * signals, so nothing arrives unless the event loop runs.
 */
#include "tests/sipua/wss_peer.h"

#include <QSslConfiguration>
#include <QWebSocket>
#include <QWebSocketServer>

using namespace platform::sip;

WssPeer::WssPeer(QObject *parent) : QObject(parent) {}

WssPeer::~WssPeer()
{
    if (_socket)
        _socket->abort();
}

bool WssPeer::listen()
{
    _server = _tls.listenWith<QWebSocketServer>([this] {
        auto *server = new QWebSocketServer(QStringLiteral("wss-peer"), QWebSocketServer::SecureMode, this);
        server->setSupportedSubprotocols({QStringLiteral("sip")});
        return server;
    });
    if (!_server)
        return false;
    connect(_server, &QWebSocketServer::newConnection, this, [this] {
        // One signal may stand for several waiting sockets, so the queue is drained until it gives
        // null.
        while (QWebSocket *s = _server->nextPendingConnection()) {
            s->setParent(this);
            ++_connections;
            // The newest connection wins: after a reconnect connections() is 2, and send() reaches
            // the second socket.
            if (_socket)
                _socket->abort();
            _socket = s;
            connect(s, &QWebSocket::textMessageReceived, this, [this](const QString &m) { take(m.toUtf8()); });
            connect(s, &QWebSocket::binaryMessageReceived, this, &WssPeer::take);
            connect(s, &QWebSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    return true;
}

QUrl WssPeer::url() const
{
    return _tls.url(_server ? _server->serverPort() : 0);
}

bool WssPeer::isConnected() const
{
    return _socket && _socket->state() == QAbstractSocket::ConnectedState;
}

bool WssPeer::send(const QByteArray &message)
{
    if (!isConnected())
        return false;
    _socket->sendTextMessage(QString::fromUtf8(message));
    return true;
}

void WssPeer::drop()
{
    if (_socket)
        _socket->abort();
}

void WssPeer::closeAfterSent()
{
    if (!_socket)
        return;
    // Pushes out buffered frames before the closing handshake starts; drop() skips both.
    _socket->flush();
    _socket->close();
}

void WssPeer::take(const QByteArray &bytes)
{
    ParseResult parsed = parseMessage(bytes);
    if (!parsed.message) {
        ++unreadable;
        return;
    }
    const Message m = *parsed.message;
    // Recorded before the handler runs, so a handler that counts requests("REGISTER") finds 1 at
    // the first one.
    received << m;
    // Responses and ACK end here, since SIP answers neither.
    if (!m.isRequest() || m.method == QLatin1String("ACK"))
        return;
    std::optional<Message> answer;
    if (m.method == QLatin1String("REGISTER")) {
        if (onRegister) {
            answer = onRegister(m);
        } else {
            answer = responseTo(m, 200, QStringLiteral("OK"));
            answer->contacts = m.contacts;
        }
    } else if (onRequest) {
        answer = onRequest(m);
    }
    if (answer)
        send(*answer);
}

QList<Message> WssPeer::requests(const QString &method) const
{
    QList<Message> out;
    for (const Message &m : received) {
        if (m.isRequest() && m.method == method)
            out << m;
    }
    return out;
}

QList<Message> WssPeer::responses(int status, const QString &method) const
{
    QList<Message> out;
    for (const Message &m : received) {
        // A response has no method of its own, so its CSeq tells which request it belongs to.
        if (m.isResponse() && (status == 0 || m.status == status) && (method.isEmpty() || m.cseq.method == method))
            out << m;
    }
    return out;
}

QString WssPeer::contactUri() const
{
    const QList<Message> registers = requests(QStringLiteral("REGISTER"));
    return registers.isEmpty() || registers.last().contacts.isEmpty()
               ? QString()
               : registers.last().contacts.first().uri.toString();
}

Message WssPeer::responseTo(const Message &request, int status, const QString &reason)
{
    Message r = Message::response(status, reason);
    r.vias = request.vias;
    r.from = request.from;
    r.to = request.to;
    // A 180 to an untagged To gets "peer1", a 100 stays untagged, and a tag already there is kept
    // so that the dialog still matches.
    if (status > 100 && r.to.tag().isEmpty())
        r.to.params.set(QStringLiteral("tag"), QStringLiteral("peer1"));
    r.callId = request.callId;
    r.cseq = request.cseq;
    return r;
}
