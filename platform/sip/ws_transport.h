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
// answer within keepAliveTimeout counts the connection as dead; so does a
// server that reads nothing we send for keepAliveTimeout (or leaves more
// than maxQueued octets waiting), and one whose frame or fragmented
// message does not complete within keepAliveTimeout.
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

    // Octets that may wait to be sent: four of the largest SIP messages.
    static constexpr qint64 maxQueued = 1024 * 1024;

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
    // Octets waiting to be sent, for tests of the memory bound.
    [[nodiscard]] qint64 queued() const;
    // Octets read and held until their frame or message completes, likewise.
    [[nodiscard]] qsizetype held() const { return _decoder.held(); }

Q_SIGNALS:
    void opened();
    void closed(const QString &reason);
    void messageReceived(const QByteArray &message);
    // A message was read off the socket, said before anything handles it:
    // when it arrived, for benchmarks that time what is on the wire.
    void messageArrived(const QByteArray &message);
    // A message was written to the socket and flushed: when it left, for
    // benchmarks that time what is on the wire.
    void messageWritten(const QByteArray &message);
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
    // After a read: the pong due, and whether a frame is left unfinished.
    void afterRead();
    // After a write (progress false) or when the network took octets
    // (true): whether the server reads.
    void watchQueue(bool progress);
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
    QTimer _drainTimer; // octets wait and the server takes none
    QTimer _frameTimer; // a frame or message is under way
    // The payload of the last ping not yet answered: a burst of pings is
    // answered once, for the last of them (RFC 6455 5.5.3).
    QByteArray _pongPayload;
    bool _pongDue = false;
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
