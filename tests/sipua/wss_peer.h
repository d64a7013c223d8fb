#pragma once

#include "platform/sip/message.h"
#include "tests/sipua/peer_tls.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QWebSocket;
class QWebSocketServer;

// A SIP peer over WSS played by the test, for what a real registrar or
// caller will not do on request: answer REGISTER with 503 or not at all,
// challenge from a realm of its choice, or send requests that are
// malformed, oversized or odd. It takes the agent's WebSocket (subprotocol
// "sip") on a random loopback address, with a certificate from a CA of its
// own, and keeps every message the agent sends.
class WssPeer final : public QObject {
    Q_OBJECT
public:
    explicit WssPeer(QObject *parent = nullptr);
    ~WssPeer() override;

    // Listens on a random loopback address; false when it cannot.
    bool listen();
    [[nodiscard]] QUrl url() const;                                  // wss://address:port/ws
    [[nodiscard]] QString address() const { return _tls.address(); } // also the SIP domain of the agent
    [[nodiscard]] QString caFile() const { return _tls.caFile(); }   // its CA, for tls::installCaFile
    [[nodiscard]] bool isConnected() const;                          // the agent's WebSocket is open
    [[nodiscard]] int connections() const { return _connections; }

    // How a REGISTER is answered: the response, or none for silence. When
    // unset, 200 with the request's Contact.
    std::function<std::optional<platform::sip::Message>(const platform::sip::Message &request)> onRegister;
    // Any other request from the agent; unanswered when unset.
    std::function<std::optional<platform::sip::Message>(const platform::sip::Message &request)> onRequest;

    // Sends one WebSocket message to the agent; false when not connected.
    bool send(const QByteArray &message);
    bool send(const platform::sip::Message &message) { return send(message.serialize()); }
    // Closes the agent's connection at once (what is unsent is lost).
    void drop();
    // Closes it once what was sent is out, as a registrar that answers and
    // then hangs up does.
    void closeAfterSent();

    // What the agent sent, in order, and the messages it sent that this
    // peer could not read.
    QList<platform::sip::Message> received;
    int unreadable = 0;
    [[nodiscard]] QList<platform::sip::Message> requests(const QString &method) const;
    // Responses with this status (0: any) to requests of this method ("": any).
    [[nodiscard]] QList<platform::sip::Message> responses(int status, const QString &method = {}) const;
    // The agent's registered contact, from its last REGISTER.
    [[nodiscard]] QString contactUri() const;

    // A response to a request, with To tagged when it is not.
    static platform::sip::Message responseTo(const platform::sip::Message &request, int status, const QString &reason);

private:
    void take(const QByteArray &bytes);

    PeerTls _tls;
    QWebSocketServer *_server = nullptr;
    QPointer<QWebSocket> _socket;
    int _connections = 0;
};
