#pragma once

#include "platform/sip/ws_frame.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>
#include <utility>

class QSslSocket;

// A WebSocket client (RFC 6455) carrying SIP (RFC 7118, subprotocol "sip")
// over a QSslSocket: TLS verified against the default TLS configuration for
// wss:, plain TCP for ws:. Its own opening handshake sends exactly the Host
// and Origin it is given. A ping every keepAliveInterval that meets no
// answer within keepAliveTimeout counts the connection as dead.
namespace platform::sip {

class WsTransport final : public QObject {
    Q_OBJECT
public:
    struct Options {
        QUrl url;
        QList<std::pair<QString, QString>> extraHeaders;
        std::chrono::milliseconds keepAliveInterval{15000};
        std::chrono::milliseconds keepAliveTimeout{10000};
        std::chrono::milliseconds handshakeTimeout{10000};
    };

    explicit WsTransport(QObject *parent = nullptr);
    ~WsTransport() override;

    // Why the options cannot be used (bad address or header), or "".
    static QString checkOptions(const Options &options);

    // Connects; opened() or closed() follows. Call once per transport.
    void open(const Options &options);
    // Sends one SIP message as one WebSocket message; false unless open.
    bool send(const QByteArray &message);
    // Sends a close frame and ends the connection; closed() follows unless
    // the transport is destroyed first.
    void close();
    [[nodiscard]] bool isOpen() const { return _state == State::open; }
    // The connection failed because the TLS handshake did (the server's
    // certificate is not trusted, or no common protocol): trying again at
    // once would meet the same refusal.
    [[nodiscard]] bool tlsRefused() const { return _tlsRefused; }

    // The opening request as sent, for tests and benchmarks.
    [[nodiscard]] QByteArray handshakeRequest() const { return _request; }

Q_SIGNALS:
    void opened();
    void closed(const QString &reason);
    void messageReceived(const QByteArray &message);
    // A message over the size limit was read past; head is its beginning.
    void messageTooLarge(const QByteArray &head);

private:
    enum class State { idle, connecting, handshaking, open, closing, closed };

    void onConnected();
    void onReadyRead();
    // Reads what waits on the next turn of the event loop (once however
    // often it is asked for).
    void readLater();
    // A failure the socket told of: ends the connection now, or on the next
    // turn when it was told inside a send or a read.
    void socketFailed(const QString &reason);
    // Writes a frame and puts it on the wire at once.
    void writeNow(const QByteArray &frame);
    void readHandshake();
    void sendPing();
    void finish(const QString &reason);

    Options _options;
    State _state = State::idle;
    QSslSocket *_socket = nullptr;
    QByteArray _key;
    QByteArray _request;
    QByteArray _inbound;
    ws::Decoder _decoder;
    QTimer _handshakeTimer;
    QTimer _pingTimer;
    QTimer _pongTimer;
    QTimer _closeTimer;
    quint32 _pingCount = 0;
    bool _tlsRefused = false;
    // Inside a send, or inside the handling of what was read: the TLS
    // socket's flush also reads, and tells of it at once, so that without
    // this the next message would be handled inside the send of the answer
    // to this one (and the one after that inside that send, and so on).
    int _busy = 0;
    bool _readQueued = false;
};

} // namespace platform::sip
