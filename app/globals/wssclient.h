#pragma once

#include "base/json_read.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class CallModel;
class SessionModel;
class WsAccount;
class WSChannel;

// The app WebSocket of a SIP account: "wss://<sip_server>:<PBX port>/ws",
// JSON text frames keyed by "type". It connects 1 s after a start, makes one
// attempt at a time and starts again 2 s after every failure and every close
// by the server; a channel the app closes itself (code 1001) stays closed
// until the client is started again.
//
// All operations return at once; the work happens on later turns. A client
// is shared by its account (and by the accounts a "JOIN 200" on its channel
// adds), so it is always held in a shared_ptr made by create().
class WSClient final : public QObject, public std::enable_shared_from_this<WSClient> {
    Q_OBJECT
public:
    // The pause before a start opens its channel, and before a retry starts.
    // Tests shorten them.
    static std::chrono::milliseconds &startDelay;
    static std::chrono::milliseconds &retryDelay;

    // State idle; url from the account's server (invalid when that is not a host name).
    static std::shared_ptr<WSClient> create(const std::shared_ptr<WsAccount> &account);
    ~WSClient() override;

    // Where the channel is: none, a start under way (its pause or its
    // opening), or open.
    enum class State { idle, connecting, open };
    [[nodiscard]] State state() const { return _state; }

    // Starts a connection when idle; the session is used by this attempt and
    // all its retries.
    void startWSIfNeeded(std::shared_ptr<SessionModel> session);
    // startWSIfNeeded after retryDelay.
    void retryWS(std::shared_ptr<SessionModel> session);
    // The app's own close (code 1001); nothing reconnects until the next start.
    void closeWS();

    // "REGISTER" for account (the client's own account when none is given).
    void sendWSRegisterIfNeeded(std::shared_ptr<SessionModel> session, std::shared_ptr<WsAccount> account = {});
    // "AWAKE_STATUS" 1 (active) or 0 (in the background); only while the
    // account is registered in SIP.
    void sendWSAwakeStatus(int status, std::shared_ptr<SessionModel> session);
    void sendWSSIPRing(const QString &deviceToken, const QString &callId, const QString &state);
    // Empties Globals::sip_channels and asks the PBX for its channels.
    void sendWSAMICoreShowChannels();
    // whenSent (optional) learns, once the frame is settled, whether it went out.
    using WhenSent = std::function<void(bool sent)>;
    void sendWSAMIPark(const QString &channel, WhenSent whenSent = {});
    void sendWSAMIRedirec(const QString &channel, const QString &exten, const QString &context, WhenSent whenSent = {});
    // state "on" mutes, "off" unmutes.
    void sendWSAMIMuteAudio(const QString &channel, const QString &state, WhenSent whenSent = {});

    // The record of a new outgoing call (no traffic).
    static std::shared_ptr<CallModel> createOutgoingCallCommon(const QString &fromNumber, const QString &toNumber);

    // "wss://host:port/ws", or "" when the account's server is not a host name.
    QString url;
    // The account the client serves.
    std::weak_ptr<WsAccount> account;
    // Each account record of a "JOIN 200" of this client's server, in order,
    // with this client: the accounts' side (SipModel) adds it.
    std::function<void(const Json &record, const std::shared_ptr<WSClient> &client)> onAccountOffered;

private:
    explicit WSClient(QObject *parent = nullptr);

    void openChannel(std::shared_ptr<SessionModel> session);
    void onReady(const std::shared_ptr<WSChannel> &channel, bool ok, const std::shared_ptr<SessionModel> &session);
    // Waits for the current channel's ready signal, then builds the frame (none:
    // send nothing), prints prefix and the frame and writes it; prints notReady
    // (and runs onNotReady) when the channel failed or is closed.
    void send(std::function<std::optional<Json>()> build, QString prefix, QString notReady,
              std::function<void()> onNotReady = {}, WhenSent whenSent = {});
    void onFrame(const QString &text, const std::shared_ptr<SessionModel> &session);
    void onBinaryFrame(const QByteArray &bytes);
    void sendPong();
    // The server of this client's channel (the host of url).
    [[nodiscard]] QString serverHost() const;

    std::shared_ptr<WSChannel> _channel;
    State _state = State::idle;
    QTimer _startTimer;
    std::shared_ptr<SessionModel> _pendingSession;
    // Bumped by the app's own close: retries scheduled before it do nothing.
    quint64 _generation = 0;
};
