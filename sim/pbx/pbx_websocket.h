#pragma once

#include "base/json_read.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWebSocketProtocol>
#include <QWebSocketServer>

#include <map>
#include <memory>
#include <vector>

class QWebSocket;

namespace sim {

class HttpsServer;
class Simulator;

// The app WebSocket "/ws" of a simulated PBX, on the PBX's own HTTPS server
// (same address, port and certificate): the server hands every upgrade
// request over, and this endpoint speaks WebSocket on the TLS connection.
//
// It records every frame it receives, answers the client's own frames the way
// a PBX does ("AMI_CORESHOWCHANNELS" with one "ON_AMI_CORESHOWCHANNEL" per
// channel and "ON_AMI_CORESHOWCHANNELSCOMPLETE"), and can be told to send any
// frame, to refuse new connections and to drop the open ones.
class PbxWebSocket final : public QObject {
    Q_OBJECT
public:
    explicit PbxWebSocket(HttpsServer &server, QObject *parent = nullptr);
    ~PbxWebSocket() override;

    // Every received frame in order, as JSON (a text that is not JSON as a JSON string).
    std::vector<Json> frames;
    // For each frame, the "exten" of the last "REGISTER" its connection sent
    // ("" before one): who sent it, when several clients share the PBX.
    std::vector<QString> senders;
    [[nodiscard]] std::vector<Json> framesOfType(const QString &type) const;
    // The frames of a type that the connection registered as exten sent.
    [[nodiscard]] std::vector<Json> framesOfType(const QString &type, const QString &exten) const;
    // When each opening handshake was asked for, refused ones included.
    std::vector<QDateTime> attempts;
    // Handshakes that succeeded.
    int accepted = 0;
    // The close code of every connection that ended, in order (1006 for one lost without a close frame).
    std::vector<int> closeCodes;
    [[nodiscard]] int openConnections() const;

    // Answer new handshakes with 503 and close.
    bool refuse = false;
    // Send {"type": "PING"} right after each handshake.
    bool pingOnConnect = false;
    // The channels "AMI_CORESHOWCHANNELS" reports (channel objects as the PBX
    // writes them: "Calleridnum", "Channel", ...); no answer when false.
    bool answerChannels = true;
    std::vector<Json> channels;
    // The demo's: instead of `channels`, one channel per extension in each
    // call its clients report live in their "SIP_RING" frames (from the
    // answer until the end), as a PBX would list its channels.
    bool channelsFromCalls = false;
    [[nodiscard]] std::vector<Json> liveCallChannels() const;

    // To every open connection.
    void send(const Json &frame);
    void sendText(const QString &text);
    // To the open connections whose last "REGISTER" named one of extens.
    void sendTo(const std::vector<QString> &extens, const Json &frame);
    void sendBinary(const QByteArray &bytes);
    // Ends every open connection without a close frame (a lost connection).
    void drop();
    // Closes every open connection with a close frame.
    void closeAll(QWebSocketProtocol::CloseCode code = QWebSocketProtocol::CloseCodeNormal);

    // The HTTPS server it is on; null once that server is gone.
    [[nodiscard]] HttpsServer *server() const { return _http; }

    // {"type": type} and the frames of a PBX with their data.
    static Json frame(const QString &type);
    static Json frame(const QString &type, Json data);

Q_SIGNALS:
    void frameReceived(const Json &frame);
    void opened();
    void closed();

private:
    void onConnection();
    void onText(QWebSocket *socket, const QString &text);

    QPointer<HttpsServer> _http;
    QWebSocketServer _server;
    std::vector<QPointer<QWebSocket>> _sockets;
    std::map<const QWebSocket *, QString> _extenOf;
    // The calls reported live, by Call-ID: the extensions in each, and its number.
    struct LiveCall {
        std::vector<QString> extens;
        int number = 0;
    };
    std::map<QString, LiveCall> _liveCalls;
    int _callsSeen = 0;
    void followCall(const QString &exten, const Json &ring);
};

// The PBX WebSockets of one simulator by host name (sim.state<PbxWebSockets>()).
class PbxWebSockets final {
public:
    // The endpoint on the server named host (a PBX's host name), made on first
    // use; null when the simulator has no such server.
    PbxWebSocket *attach(Simulator &sim, const QString &host);
    [[nodiscard]] PbxWebSocket *find(const QString &host) const;
    void remove(const QString &host);

private:
    std::map<QString, std::unique_ptr<PbxWebSocket>> _endpoints;
};

} // namespace sim
