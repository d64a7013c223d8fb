#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QWebSocket>

// One app WebSocket channel: opened once, to a "wss" (or "ws") address, with
// the default TLS configuration (verified; the test CA is added to it).
//
// Its ready signal settles once: done when the opening handshake succeeded,
// failed when it did not. After ready, its stream delivers text frames until
// the first error (streamError) or its end (streamDone), and then nothing
// more. Every signal arrives on the Qt event loop, never from inside a call.
class WSChannel final : public QObject {
    Q_OBJECT
public:
    enum class Ready { pending, done, failed };

    explicit WSChannel(QObject *parent = nullptr);
    ~WSChannel() override;

    // False, and the channel stays unusable, when the address is not a
    // WebSocket address: the opening fails at once.
    bool open(const QUrl &url);

    [[nodiscard]] Ready ready() const { return _ready; }
    // The frame was handed to the socket; false when the channel is not open.
    bool send(const QString &text);
    // The app's own close: the channel ends with this code.
    void close(QWebSocketProtocol::CloseCode code);
    [[nodiscard]] bool closedByApp() const { return _closedByApp; }

Q_SIGNALS:
    void readySettled(bool ok, const QString &error);
    void textReceived(const QString &text);
    void binaryReceived(const QByteArray &bytes);
    void streamError(const QString &error);
    void streamDone();

private:
    void settle(bool ok, const QString &error);
    void endStream(bool error, const QString &text);

    QWebSocket _socket;
    Ready _ready = Ready::pending;
    bool _ended = false;
    bool _closedByApp = false;
};
