/*
 * Carries SIP messages over one WebSocket connection, from the TCP or TLS connect through the HTTP
 * upgrade to framed traffic and the close. open() starts the socket, onConnected() sends the
 * request, readHandshake() checks the answer, and from then on onReadyRead() feeds the decoder,
 * whose callbacks emit the signals. Timers bound the handshake, the wait for a pong, a stalled
 * send queue, an incomplete frame and the closing exchange. Once started, every ending goes
 * through finish(), which emits closed() once; open() works only from idle, so an object serves a
 * single connection. _busy marks that a read or write is under way and defers nested reads and
 * socket failures.
 */
#include "platform/sip/ws_transport.h"

#include "base/tls.h"
#include "platform/sip/grammar.h"
#include "platform/sip/message.h"
#include "platform/sip/random.h"

#include <QSslSocket>
#include <QUtf8StringView>

namespace platform::sip {

namespace {

// Headers a caller may not supply, compared without regard to case. The request writes most of
// them itself, offers no extension and has no body. Host is left out on purpose, since
// onConnected() lets an extra header replace it.
bool isReserved(const QString &name)
{
    static const QStringList reserved{QStringLiteral("upgrade"),
                                      QStringLiteral("connection"),
                                      QStringLiteral("sec-websocket-key"),
                                      QStringLiteral("sec-websocket-version"),
                                      QStringLiteral("sec-websocket-protocol"),
                                      QStringLiteral("sec-websocket-extensions"),
                                      QStringLiteral("content-length")};
    return reserved.contains(name.toLower());
}

// What of a server's text may reach the console: printable characters only.
QString printable(const QString &text)
{
    QString out;
    // Goes by whole code points: a character outside the basic plane is two surrogates in UTF-16,
    // and neither would pass the test by itself. Line breaks and escape characters are dropped.
    for (const char32_t c : text.toUcs4()) {
        if (QChar::isPrint(c))
            out += QString::fromUcs4(&c, 1);
    }
    return out;
}

// One decimal is kept: 1500 ms reads "1.5".
QString seconds(std::chrono::milliseconds span)
{
    return QString::number(static_cast<double>(span.count()) / 1000.0, 'f', 1);
}

} // namespace

WsTransport::WsTransport(QObject *parent) : QObject(parent), _decoder(maxMessageSize)
{
    // The ping timer is not among these, as it has to repeat; the others each guard one wait and
    // are started anew for the next.
    _handshakeTimer.setSingleShot(true);
    _pongTimer.setSingleShot(true);
    _closeTimer.setSingleShot(true);
    _drainTimer.setSingleShot(true);
    _frameTimer.setSingleShot(true);
    connect(&_drainTimer, &QTimer::timeout, this, [this] {
        finish(QStringLiteral("the server read nothing for %1 s").arg(seconds(_options.keepAliveTimeout)));
    });
    // 1008 is the policy violation status. The close frame is written first because finish()
    // aborts the socket.
    connect(&_frameTimer, &QTimer::timeout, this, [this] {
        if (_socket && _state == State::open)
            writeNow(ws::encodeFrame(ws::Opcode::close, ws::closePayload(1008)));
        finish(QStringLiteral("a frame did not complete within %1 s").arg(seconds(_options.keepAliveTimeout)));
    });
    connect(&_handshakeTimer, &QTimer::timeout, this, [this] { finish(QStringLiteral("handshake timed out")); });
    connect(&_pingTimer, &QTimer::timeout, this, &WsTransport::sendPing);
    connect(&_pongTimer, &QTimer::timeout, this, [this] { finish(QStringLiteral("keep-alive timed out")); });
    connect(&_closeTimer, &QTimer::timeout, this, [this] { finish(QStringLiteral("closed")); });

    // A message or a pong shows that the peer is alive; its pings do not
    // (they show that it writes, not that it reads).
    _decoder.onMessage = [this](const QByteArray &message, bool) {
        _pongTimer.stop();
        Q_EMIT messageArrived(message);
        Q_EMIT messageReceived(message);
    };
    _decoder.onOversized = [this](const QByteArray &head) {
        _pongTimer.stop();
        Q_EMIT messageTooLarge(head);
    };
    _decoder.onPong = [this](const QByteArray &) { _pongTimer.stop(); };
    // Only noted here and answered in afterRead(), once the decoder has returned. When several
    // pings come in one read, the last payload is the one echoed.
    _decoder.onPing = [this](const QByteArray &payload) {
        _pongPayload = payload;
        _pongDue = true;
    };
    // In the open state the server's code is echoed; for 1005 closePayload() is empty, so the
    // answer carries no status either. In the closing state our close has already gone out, and
    // this is the reply that ends the wait.
    _decoder.onClose = [this](quint16 code, const QString &reason) {
        if (_socket && _state == State::open)
            writeNow(ws::encodeFrame(ws::Opcode::close, ws::closePayload(code)));
        const QString text = printable(reason);
        finish(QStringLiteral("closed by the server (%1%2)")
                   .arg(code)
                   .arg(text.isEmpty() ? QString() : QStringLiteral(" ") + text));
    };
    _decoder.onError = [this](quint16 code, const QString &why) {
        if (_socket && _state == State::open)
            writeNow(ws::encodeFrame(ws::Opcode::close, ws::closePayload(code)));
        finish(QStringLiteral("protocol error: ") + why);
    };
}

WsTransport::~WsTransport()
{
    if (_socket) {
        // Disconnected first, so that signals from abort() do not reach an object being destroyed.
        // closed() is not emitted on this path.
        _socket->disconnect(this);
        _socket->abort();
    }
}

// Returns the reason for refusing the options, or an empty string when they can be used. open()
// calls it before any socket exists.
QString WsTransport::checkOptions(const Options &o)
{
    const QString scheme = o.url.scheme().toLower();
    if (!o.url.isValid() || (scheme != QLatin1String("wss") && scheme != QLatin1String("ws")))
        return QStringLiteral("the WebSocket address is not ws: or wss:");
    if (o.url.host().isEmpty())
        return QStringLiteral("the WebSocket address has no host");
    // The request is built from host, port, path and query, so credentials in the address would be
    // dropped without notice.
    if (!o.url.userInfo().isEmpty())
        return QStringLiteral("the WebSocket address carries user information");
    int hosts = 0, origins = 0;
    for (const auto &[name, value] : o.extraHeaders) {
        if (!grammar::isToken(name))
            return QStringLiteral("a handshake header name is not a token");
        // Values are copied into the request as they are; a line break in one would begin a header
        // of its own.
        if (!grammar::isCleanHeaderValue(value) || value.contains(QLatin1Char('\r')) ||
            value.contains(QLatin1Char('\n')))
            return QStringLiteral("a handshake header value carries a control character");
        if (isReserved(name))
            return QStringLiteral("the handshake header ") + name + QStringLiteral(" cannot be replaced");
        if (name.compare(u"Host", Qt::CaseInsensitive) == 0)
            ++hosts;
        if (name.compare(u"Origin", Qt::CaseInsensitive) == 0)
            ++origins;
    }
    // onConnected() appends the value of each Host header to the same line, so two would run
    // together.
    if (hosts > 1 || origins > 1)
        return QStringLiteral("more than one Host or Origin header");
    return {};
}

void WsTransport::open(const Options &options)
{
    if (_state != State::idle)
        return;
    _options = options;
    const QString problem = checkOptions(options);
    if (!problem.isEmpty()) {
        // Leaving idle makes a second open() do nothing. The failure is reported from the event
        // loop, so closed() is not emitted before open() has returned; a close() in between ends
        // the transport first, and the later finish() then returns early.
        _state = State::connecting;
        QTimer::singleShot(0, this, [this, problem] { finish(problem); });
        return;
    }
    _state = State::connecting;
    _socket = new QSslSocket(this);
    connect(_socket, &QSslSocket::readyRead, this, &WsTransport::onReadyRead);
    // Octets that reached the network; over TLS, bytesWritten tells only
    // that they were enciphered.
    connect(_socket, &QSslSocket::encryptedBytesWritten, this, [this] { watchQueue(true); });
    connect(_socket, &QSslSocket::bytesWritten, this, [this] {
        if (_socket && _socket->mode() == QSslSocket::UnencryptedMode)
            watchQueue(true);
    });
    connect(_socket, &QSslSocket::disconnected, this, [this] { socketFailed(QStringLiteral("connection closed")); });
    connect(_socket, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // _tlsRefused records that TLS was the cause, apart from a plain network failure.
        if (_state == State::connecting && error == QAbstractSocket::SslHandshakeFailedError)
            _tlsRefused = true;
        socketFailed(_socket->errorString());
    });
    connect(_socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &errors) {
        // Never ignored: the connection fails with the first reason.
        _tlsRefused = true;
        socketFailed(QStringLiteral("TLS: ") + (errors.isEmpty() ? QString() : errors.first().errorString()));
    });
    // SIP messages are small and often come in pairs (an ACK and then a
    // BYE): without TCP_NODELAY the second waits for the first's ACK.
    connect(_socket, &QSslSocket::connected, this,
            [this] { _socket->setSocketOption(QAbstractSocket::LowDelayOption, 1); });
    // One deadline covers the connect, the TLS handshake and the HTTP answer; readHandshake()
    // stops it on success.
    _handshakeTimer.start(options.handshakeTimeout);
    const QString host = options.url.host();
    const bool secure = options.url.scheme().toLower() == QLatin1String("wss");
    const quint16 port = static_cast<quint16>(options.url.port(secure ? 443 : 80));
    if (secure) {
        // For wss the request must wait for encrypted(); connected() comes before the TLS
        // handshake and would be too early.
        connect(_socket, &QSslSocket::encrypted, this, &WsTransport::onConnected);
        _socket->connectToHostEncrypted(host, port);
    } else {
        connect(_socket, &QSslSocket::connected, this, &WsTransport::onConnected);
        _socket->connectToHost(host, port);
    }
}

void WsTransport::onConnected()
{
    if (_state != State::connecting)
        return;
    if (_socket->isEncrypted()) {
        // Nothing is written before the certificate names the host by its
        // alternative names alone when it has any.
        const QString refusal = tls::hostNameRefusal(_socket->peerCertificate(), _options.url.host());
        if (!refusal.isEmpty()) {
            _tlsRefused = true;
            finish(refusal);
            return;
        }
    }
    _state = State::handshaking;
    // 16 random octets become 24 base64 characters. _key is kept because readHandshake() derives
    // the expected Sec-WebSocket-Accept from it.
    QByteArray raw(16, Qt::Uninitialized);
    random::fill(raw.begin(), raw.end());
    _key = raw.toBase64();

    const QUrl &url = _options.url;
    const bool secure = url.scheme().toLower() == QLatin1String("wss");
    QString path = url.path(QUrl::FullyEncoded);
    if (path.isEmpty())
        path = QStringLiteral("/");
    if (url.hasQuery())
        path += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    QString host = url.host(QUrl::FullyEncoded);
    // QUrl gives an IPv6 host without its brackets, which the Host header needs: "::1" with port
    // 5063 becomes "[::1]:5063". The port is left out when the address has none or names the
    // scheme's default.
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    const int port = url.port();
    if (port > 0 && port != (secure ? 443 : 80))
        host += QLatin1Char(':') + QString::number(port);

    QByteArray r = "GET " + path.toUtf8() + " HTTP/1.1\r\n";
    r += "Host: ";
    bool hostGiven = false;
    for (const auto &[n, v] : _options.extraHeaders) {
        if (n.compare(u"Host", Qt::CaseInsensitive) == 0) {
            r += v.toUtf8();
            hostGiven = true;
        }
    }
    if (!hostGiven)
        r += host.toUtf8();
    r += "\r\n";
    r += "Upgrade: websocket\r\nConnection: Upgrade\r\n";
    r += "Sec-WebSocket-Key: " + _key + "\r\n";
    r += "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Protocol: sip\r\n";
    for (const auto &[n, v] : _options.extraHeaders) {
        // Host has already been written above, so it is passed over here.
        if (n.compare(u"Host", Qt::CaseInsensitive) != 0)
            r += n.toUtf8() + ": " + v.toUtf8() + "\r\n";
    }
    r += "\r\n";
    _request = r;
    _socket->write(r);
}

void WsTransport::onReadyRead()
{
    if (!_socket)
        return;
    // The decoder may be in the middle of feed() further up the stack. The octets stay in the
    // socket and are read in order by a later turn of the event loop.
    if (_busy > 0) {
        readLater();
        return;
    }
    const QByteArray data = _socket->readAll();
    if (data.isEmpty())
        return;
    // A slot connected to one of the signals may delete the transport, so members are touched
    // afterwards only while self is set.
    QPointer<WsTransport> self(this);
    ++_busy;
    if (_state == State::handshaking) {
        _inbound += data;
        readHandshake();
        if (self)
            afterRead(); // frames may have come right behind the answer
    } else if (_state == State::open || _state == State::closing) {
        _decoder.feed(data);
        if (self)
            afterRead();
    }
    if (self)
        --_busy;
}

// Runs after each read, with _busy still raised, so a failure found by watchQueue() is queued and
// _socket stays valid here. Does nothing once the transport is closing or closed.
void WsTransport::afterRead()
{
    if (!_socket || _state != State::open)
        return;
    if (_pongDue) {
        _pongDue = false;
        _socket->write(ws::encodeFrame(ws::Opcode::pong, _pongPayload));
        watchQueue(false);
    }
    // A frame that trickles in, one octet now and then, holds up every
    // message behind it: it has the keep-alive time to complete.
    if (!_decoder.partial())
        _frameTimer.stop();
    else if (!_frameTimer.isActive() && _options.keepAliveTimeout.count() > 0)
        _frameTimer.start(_options.keepAliveTimeout);
}

// Over TLS, octets wait in two places: as plain text not yet enciphered, and as cipher text not
// yet sent.
qint64 WsTransport::queued() const
{
    return _socket ? _socket->bytesToWrite() + _socket->encryptedBytesToWrite() : 0;
}

// Called with progress true when the network took octets, and false after more were queued. With a
// timeout of 10 s, a send 4 s into the wait leaves the deadline at 10 s, while octets taken at 4 s
// move it to 14 s. A timeout of 0 turns the timer off, but the maxQueued limit still holds.
void WsTransport::watchQueue(bool progress)
{
    if (!_socket || (_state != State::open && _state != State::closing))
        return;
    const qint64 waiting = queued();
    if (waiting > maxQueued) {
        _drainTimer.stop();
        socketFailed(QStringLiteral("the server reads too slowly: %1 octets wait").arg(waiting));
        return;
    }
    // Every octet the server takes starts the wait again; more to send does not.
    if (waiting == 0)
        _drainTimer.stop();
    else if (_options.keepAliveTimeout.count() > 0 && (progress || !_drainTimer.isActive()))
        _drainTimer.start(_options.keepAliveTimeout);
}

void WsTransport::readLater()
{
    // One queued read is enough, since readAll() takes everything that has come in by then.
    if (_readQueued)
        return;
    _readQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            _readQueued = false;
            onReadyRead();
        },
        Qt::QueuedConnection);
}

void WsTransport::socketFailed(const QString &reason)
{
    if (_busy == 0) {
        finish(reason);
        return;
    }
    // What was read before it is still handled, in order.
    QMetaObject::invokeMethod(
        this, [this, reason] { finish(reason); }, Qt::QueuedConnection);
}

// Writes and flushes at once, for frames that must not wait for the event loop, such as a close
// just before finish() aborts the socket. The caller must have checked _socket. _busy is raised so
// that signals fired inside write() or flush() cannot start a nested read or take the socket away
// between the two calls. watchQueue() comes after it is lowered, so it can finish the transport
// before this returns.
void WsTransport::writeNow(const QByteArray &frame)
{
    QPointer<WsTransport> self(this);
    ++_busy;
    _socket->write(frame);
    _socket->flush();
    if (!self)
        return;
    --_busy;
    watchQueue(false);
}

void WsTransport::readHandshake()
{
    const qsizetype end = _inbound.indexOf("\r\n\r\n");
    // The answer may come in pieces; _inbound gathers them until the blank line, up to 16384
    // octets.
    if (end < 0) {
        if (_inbound.size() > 16384)
            finish(QStringLiteral("handshake answer too long"));
        return;
    }
    const QByteArray head = _inbound.left(end);
    // Octets behind the blank line are already WebSocket frames and are kept for the decoder.
    const QByteArray rest = _inbound.mid(end + 4);
    _inbound.clear();
    const QList<QByteArray> lines = head.split('\n');
    const QByteArray status = lines.value(0).trimmed();
    if (!status.startsWith("HTTP/1.1 101")) {
        finish(QStringLiteral("handshake refused: ") + printable(QString::fromLatin1(status.left(80))));
        return;
    }
    QByteArray upgrade, connection, accept, protocol, extensions;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "upgrade")
            upgrade = value.toLower();
        else if (name == "connection")
            connection = value.toLower();
        else if (name == "sec-websocket-accept")
            accept = value;
        else if (name == "sec-websocket-protocol")
            protocol = value;
        else if (name == "sec-websocket-extensions")
            extensions = value;
    }
    bool connectionUpgrade = false;
    // Connection is a list: "keep-alive, Upgrade" was lowercased above and matches on its second
    // token.
    for (const QByteArray &token : connection.split(','))
        connectionUpgrade |= token.trimmed() == "upgrade";
    if (upgrade != "websocket" || !connectionUpgrade)
        return finish(QStringLiteral("handshake answer is not an upgrade to WebSocket"));
    if (accept != ws::acceptKey(_key))
        return finish(QStringLiteral("handshake answer has a wrong Sec-WebSocket-Accept"));
    if (protocol != "sip")
        return finish(QStringLiteral("the server did not accept the subprotocol \"sip\""));
    if (!extensions.isEmpty())
        return finish(QStringLiteral("the server chose an extension that was not offered"));

    _handshakeTimer.stop();
    // Set before opened() is emitted, so that a slot may call send() straight away.
    _state = State::open;
    if (_options.keepAliveInterval.count() > 0)
        _pingTimer.start(_options.keepAliveInterval);
    QPointer<WsTransport> self(this);
    Q_EMIT opened();
    // A slot may have deleted or closed the transport, in which case the remaining frames are not
    // read.
    if (self && !rest.isEmpty() && _state == State::open)
        _decoder.feed(rest);
}

bool WsTransport::send(const QByteArray &message)
{
    if (_state != State::open || !_socket)
        return false;
    // A text frame must hold valid UTF-8, so a message with any other octets goes as binary.
    const bool text = QUtf8StringView(message).isValidUtf8();
    // Out at once, not at the socket's next turn of the event loop: a request
    // is on the wire when the call that sent it returns.
    QPointer<WsTransport> self(this);
    writeNow(ws::encodeFrame(text ? ws::Opcode::text : ws::Opcode::binary, message));
    if (self)
        Q_EMIT messageWritten(message);
    // True means the frame was handed to the socket, not that the server has received it.
    return true;
}

void WsTransport::sendPing()
{
    if (_state != State::open || !_socket)
        return;
    ++_pingCount;
    const QByteArray payload = QByteArray::number(_pingCount);
    _socket->write(ws::encodeFrame(ws::Opcode::ping, payload));
    watchQueue(false);
    // watchQueue() may have finished the transport, hence the second look at the state. A timer
    // already running is left alone, so later pings do not extend the wait for an unanswered one.
    if (_state == State::open && !_pongTimer.isActive())
        _pongTimer.start(_options.keepAliveTimeout);
}

// From open, starts the closing exchange and waits up to a second for the server's part; messages
// that arrive meanwhile are still delivered. While connecting or handshaking, or on a second call
// while closing, it ends the connection at once. Before open() or after the end it does nothing.
void WsTransport::close()
{
    if (_state == State::open && _socket) {
        _state = State::closing;
        _pingTimer.stop();
        _pongTimer.stop();
        writeNow(ws::encodeFrame(ws::Opcode::close, ws::closePayload(1000)));
        // The server answers with its own close and ends the connection.
        _closeTimer.start(1000);
        return;
    }
    if (_state != State::closed && _state != State::idle)
        finish(QStringLiteral("closed"));
}

void WsTransport::finish(const QString &reason)
{
    if (_state == State::closed)
        return;
    const bool wasClosing = _state == State::closing;
    // Set before anything else is torn down, so that a nested call returns at the check above.
    _state = State::closed;
    _handshakeTimer.stop();
    _pingTimer.stop();
    _pongTimer.stop();
    _closeTimer.stop();
    _drainTimer.stop();
    _frameTimer.stop();
    if (_socket) {
        // Disconnected before abort(), whose own signals would otherwise come back here. Deletion
        // is deferred because this may be running inside a signal of that socket.
        _socket->disconnect(this);
        _socket->abort();
        _socket->deleteLater();
        _socket = nullptr;
    }
    // Emitted last, when nothing of the object is used any more and a slot may delete it. After
    // our own close() the reason is "closed", whatever ended the wait.
    Q_EMIT closed(wasClosing ? QStringLiteral("closed") : reason);
}

} // namespace platform::sip
