#include "app/globals/wsChannel.h"

#include "base/tls.h"

#include <QSslSocket>

WSChannel::WSChannel(QObject *parent) : QObject(parent)
{
    connect(&_socket, &QWebSocket::connected, this, [this] { settle(true, {}); });
    connect(&_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError) {
                if (_ready == Ready::pending)
                    settle(false, _socket.errorString());
                else
                    endStream(true, _socket.errorString());
            });
    connect(&_socket, &QWebSocket::disconnected, this, [this] {
        if (_ready == Ready::pending)
            settle(false, _socket.errorString());
        else
            endStream(false, {});
    });
    connect(&_socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
        if (_ready == Ready::done && !_ended)
            Q_EMIT textReceived(text);
    });
    connect(&_socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &bytes) {
        if (_ready == Ready::done && !_ended)
            Q_EMIT binaryReceived(bytes);
    });
}

WSChannel::~WSChannel()
{
    _socket.disconnect(this);
    _socket.abort();
}

bool WSChannel::open(const QUrl &url)
{
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("wss") && scheme != QLatin1String("ws"))) {
        _ready = Ready::failed;
        _ended = true;
        return false;
    }
    _socket.open(url);
    // The socket under the WebSocket is made by open(); its handshake ends
    // on a later turn, before the opening request is sent.
    if (auto *tlsSocket = _socket.findChild<QSslSocket *>()) {
        const QString host = url.host();
        connect(tlsSocket, &QSslSocket::encrypted, this, [this, tlsSocket, host] {
            const QString refusal = tls::hostNameRefusal(tlsSocket->peerCertificate(), host);
            if (refusal.isEmpty())
                return;
            settle(false, refusal);
            _ended = true;
            _socket.abort();
        });
    } else if (scheme == QLatin1String("wss")) {
        // Without the name check, no connection.
        _socket.abort();
        QMetaObject::invokeMethod(
            this, [this] { settle(false, QStringLiteral("TLS: the certificate cannot be checked")); },
            Qt::QueuedConnection);
    }
    return true;
}

bool WSChannel::send(const QString &text)
{
    if (_ready != Ready::done || _ended || _socket.state() != QAbstractSocket::ConnectedState)
        return false;
    _socket.sendTextMessage(text);
    return true;
}

void WSChannel::close(QWebSocketProtocol::CloseCode code)
{
    if (_closedByApp)
        return;
    _closedByApp = true;
    if (_ready == Ready::pending) {
        // A handshake under way is abandoned: the ready signal fails.
        _socket.abort();
        QMetaObject::invokeMethod(
            this, [this] { settle(false, QStringLiteral("closed by the app")); }, Qt::QueuedConnection);
        return;
    }
    if (_socket.state() == QAbstractSocket::ConnectedState) {
        _socket.close(code);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this] { endStream(false, {}); }, Qt::QueuedConnection);
}

void WSChannel::settle(bool ok, const QString &error)
{
    if (_ready != Ready::pending)
        return;
    _ready = ok ? Ready::done : Ready::failed;
    if (!ok)
        _ended = true;
    Q_EMIT readySettled(ok, error);
}

void WSChannel::endStream(bool error, const QString &text)
{
    if (_ended)
        return;
    _ended = true;
    if (error)
        Q_EMIT streamError(text);
    else
        Q_EMIT streamDone();
}
