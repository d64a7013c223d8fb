#pragma once

#include "tests/sipua/peer_tls.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <utility>

class QSslServer;
class QSslSocket;

// A WSS server played by the test that writes raw octets after the opening
// handshake: what a WebSocket library would never send (close codes that
// must not be on the wire, a frame that never ends, pings by the hundred
// thousand), and that can stop reading what the agent sends. It listens on
// a random loopback address with a certificate from a CA of its own and
// accepts the subprotocol "sip".
class RawWssPeer final : public QObject {
    Q_OBJECT
public:
    explicit RawWssPeer(QObject *parent = nullptr);
    ~RawWssPeer() override;

    bool listen();
    [[nodiscard]] QUrl url() const; // wss://address:port/ws
    [[nodiscard]] QString address() const { return _tls.address(); }
    [[nodiscard]] QString caFile() const { return _tls.caFile(); }
    // Connections whose opening handshake was answered.
    [[nodiscard]] int connections() const { return _connections; }
    [[nodiscard]] bool isOpen() const;

    // Octets for the agent on the current connection; false when none is open.
    bool write(const QByteArray &bytes);
    // Octets waiting in this peer to go to the agent.
    [[nodiscard]] qint64 unsent() const;
    // Whether the current connection and later ones read what the agent
    // sends. A peer that does not read leaves it in the agent's queue.
    void setReading(bool reading);

    // The agent's frames on the current connection, unmasked: opcode and payload.
    [[nodiscard]] QList<std::pair<int, QByteArray>> frames() const;

    // A server frame (unmasked, FIN set); payloads up to 65535 octets.
    static QByteArray frame(int opcode, const QByteArray &payload);

private:
    void take(QSslSocket *socket);
    void readFrom(QSslSocket *socket);

    PeerTls _tls;
    QSslServer *_server = nullptr;
    QPointer<QSslSocket> _socket;
    QByteArray _received; // after the handshake
    bool _open = false;
    bool _reading = true;
    int _connections = 0;
};
