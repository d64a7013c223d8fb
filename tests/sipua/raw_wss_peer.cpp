#include "tests/sipua/raw_wss_peer.h"

#include "platform/sip/ws_frame.h"
#include "tests/sipua/ws_client_frames.h"

#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>

RawWssPeer::RawWssPeer(QObject *parent) : QObject(parent) {}

RawWssPeer::~RawWssPeer()
{
    if (_socket)
        _socket->abort();
}

bool RawWssPeer::listen()
{
    _server = _tls.listenWith<QSslServer>([this] { return new QSslServer(this); });
    if (!_server)
        return false;
    connect(_server, &QSslServer::pendingConnectionAvailable, this, [this] {
        while (auto *s = qobject_cast<QSslSocket *>(_server->nextPendingConnection()))
            take(s);
    });
    return true;
}

QUrl RawWssPeer::url() const
{
    return _tls.url(_server ? _server->serverPort() : 0);
}

bool RawWssPeer::isOpen() const
{
    return _socket && _open && _socket->state() == QAbstractSocket::ConnectedState;
}

void RawWssPeer::take(QSslSocket *s)
{
    s->setParent(this);
    if (_socket)
        _socket->abort();
    _socket = s;
    _open = false;
    _received.clear();
    connect(s, &QSslSocket::readyRead, this, [this, s] { readFrom(s); });
    connect(s, &QSslSocket::disconnected, s, &QObject::deleteLater);
}

void RawWssPeer::readFrom(QSslSocket *s)
{
    if (s != _socket || (_open && !_reading))
        return;
    _received += s->readAll();
    if (_open)
        return;
    const qsizetype end = _received.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    QByteArray key;
    for (const QByteArray &line : _received.left(end).split('\n')) {
        if (line.toLower().startsWith("sec-websocket-key:"))
            key = line.mid(18).trimmed();
    }
    _received.remove(0, end + 4);
    s->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
             "Sec-WebSocket-Accept: " +
             platform::sip::ws::acceptKey(key) + "\r\nSec-WebSocket-Protocol: sip\r\n\r\n");
    _open = true;
    ++_connections;
    if (!_reading)
        s->setReadBufferSize(1);
}

bool RawWssPeer::write(const QByteArray &bytes)
{
    if (!isOpen())
        return false;
    _socket->write(bytes);
    return true;
}

qint64 RawWssPeer::unsent() const
{
    return _socket ? _socket->bytesToWrite() + _socket->encryptedBytesToWrite() : 0;
}

void RawWssPeer::setReading(bool reading)
{
    _reading = reading;
    if (_socket && _open)
        _socket->setReadBufferSize(reading ? 0 : 1);
    if (_socket && reading)
        readFrom(_socket);
}

QList<std::pair<int, QByteArray>> RawWssPeer::frames() const
{
    return clientFrames(_received);
}

QByteArray RawWssPeer::frame(int opcode, const QByteArray &payload)
{
    QByteArray f;
    f += static_cast<char>(0x80 | opcode);
    if (payload.size() < 126) {
        f += static_cast<char>(payload.size());
    } else {
        f += static_cast<char>(126);
        f += static_cast<char>((payload.size() >> 8) & 0xff);
        f += static_cast<char>(payload.size() & 0xff);
    }
    return f + payload;
}
