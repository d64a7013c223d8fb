#include "tests/sipua/raw_wss_peer.h"

#include "platform/sip/ws_frame.h"
#include "sim/ca/certificate_authority.h"
#include "tests/sipsupport/kamailio_fixture.h"

#include <QFile>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>

RawWssPeer::RawWssPeer(QObject *parent) : QObject(parent), _ca(std::make_unique<sim::CertificateAuthority>()) {}

RawWssPeer::~RawWssPeer()
{
    if (_socket)
        _socket->abort();
}

bool RawWssPeer::listen()
{
    for (int attempt = 0; attempt < 20 && !_server; ++attempt) {
        const QString address = sipsupport::randomLoopbackAddress();
        const sim::IssuedCertificate cert = _ca->issue(address);
        auto *server = new QSslServer(this);
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(cert.certificate());
        config.setPrivateKey(cert.key());
        config.setPeerVerifyMode(QSslSocket::VerifyNone); // the agent shows no certificate
        server->setSslConfiguration(config);
        if (!server->listen(QHostAddress(address), 0)) {
            delete server;
            continue;
        }
        _server = server;
        _address = address;
    }
    if (!_server)
        return false;
    _caFile = _dir.filePath(QStringLiteral("ca.pem"));
    QFile ca(_caFile);
    if (!ca.open(QIODevice::WriteOnly) || ca.write(_ca->caPem()) <= 0)
        return false;
    ca.close();
    connect(_server, &QSslServer::pendingConnectionAvailable, this, [this] {
        while (auto *s = qobject_cast<QSslSocket *>(_server->nextPendingConnection()))
            take(s);
    });
    return true;
}

QUrl RawWssPeer::url() const
{
    return QUrl(QStringLiteral("wss://%1:%2/ws").arg(_address).arg(_server ? _server->serverPort() : 0));
}

QString RawWssPeer::address() const
{
    return _address;
}

QString RawWssPeer::caFile() const
{
    return _caFile;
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
    QList<std::pair<int, QByteArray>> out;
    QByteArray b = _received;
    while (b.size() >= 6) {
        const int op = quint8(b[0]) & 0x0f;
        qsizetype len = quint8(b[1]) & 0x7f, at = 2;
        if (len == 126) {
            len = (quint8(b[2]) << 8) | quint8(b[3]);
            at = 4;
        } else if (len == 127) {
            return out; // nothing the agent sends here is that long
        }
        if (b.size() < at + 4 + len)
            return out;
        const QByteArray mask = b.mid(at, 4);
        QByteArray payload = b.mid(at + 4, len);
        for (qsizetype i = 0; i < payload.size(); ++i)
            payload[i] = static_cast<char>(payload[i] ^ mask[i % 4]);
        out.append({op, payload});
        b.remove(0, at + 4 + len);
    }
    return out;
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
