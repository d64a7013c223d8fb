#pragma once

#include "app/globals/wsAccount.h"
#include "app/models/myPhone/extensionModel.h"
#include "base/json_read.h"
#include "base/ordered_map.h"
#include "platform/sip/user_agent.h"

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>
#include <set>

class CallModel;
class WSClient;
namespace sipmodel_detail {
class RegistrationAttempt;
}

// One SIP account (extension) handed out by a join; it belongs to the join
// whose host name equals its sip_server. It owns its own SIP user agent, of
// which it is the listener, and its app WebSocket client.
//
// Accounts are shared (Globals::sips, Globals::sipSelected, the call windows)
// and never copied: the agent holds the account as its listener.
class SipModel final : public std::enable_shared_from_this<SipModel>, public platform::sip::Listener, public WsAccount {
public:
    // The empty account: every text "", no client, an unstarted agent (made
    // when first used).
    SipModel();
    ~SipModel() override;
    SipModel(const SipModel &) = delete;
    SipModel &operator=(const SipModel &) = delete;

    // Makes the account from a server's record (the five texts; an absent or
    // null key gives "null"), configures, starts and registers its agent and
    // starts its own app WebSocket. The caller adds it to Globals::sips.
    static std::shared_ptr<SipModel> fromJson(const Json &record);
    // The same with client as its app WebSocket instead of a client of its own
    // (the accounts of a "JOIN 200" that client received).
    static std::shared_ptr<SipModel> fromJson(const Json &record, std::shared_ptr<WSClient> client);
    // An account a "JOIN 200" on client's channel hands out: unless it is
    // listed already, it is made on that client, listed, registered and
    // selected.
    static void addJoinedAccount(const Json &record, const std::shared_ptr<WSClient> &client);
    // {"sip_server", "sip_portnum", "auth_user", "auth_password", "display_name"}.
    [[nodiscard]] Json toJson() const;

    // What its app WebSocket asks of it.
    [[nodiscard]] QString wsServer() const override { return sip_server; }
    [[nodiscard]] Contact wsContact() const override { return {auth_user, contactName, contactHost, contactTransport}; }
    [[nodiscard]] bool wsRegistered() const override
    {
        return registrationState == platform::sip::RegistrationState::registered;
    }

    // Makes the account a listener of its own agent.
    void bindEventListeners();
    // True when registered. While a start of the agent is still connecting
    // or registering, waits for its outcome (at most registrationWait) and
    // gives whether it registered, starting nothing. Otherwise restarts the
    // agent with uaSettings, asks it to register and gives false. An account
    // that has left starts nothing and gives false.
    [[nodiscard]] QCoro::Task<bool> registerIfNeeded();
    // How long a start of the agent counts as under way while the agent
    // tells nothing of it. A registration normally ends well within it
    // (registered, refused, or the WebSocket failed). Tests shorten it.
    static std::chrono::milliseconds &registrationWait;
    // Asks the agent to unregister when it is registered.
    void unRegisterIfNeeded();
    // The account leaves for good (its join went, or the session ended): its
    // app WebSocket closes, its agent stops (unregistered, every call ended,
    // the connection closed), and nothing starts it again.
    void leave();
    [[nodiscard]] bool hasLeft() const { return _left; }
    // The agent is registered (an account whose agent was never made is not).
    [[nodiscard]] bool agentRegistered() const { return _agent && _agent->isRegistered(); }

    // ---- the agent's events ----
    void registrationStateChanged(const platform::sip::RegistrationStateEvent &event) override;
    void transportStateChanged(const platform::sip::TransportStateEvent &event) override;
    void onNewMessage(const platform::sip::MessageEvent &message) override;
    // Reports the state to the PBX, links outgoing calls to their records,
    // records incoming calls, cleans up ended and failed calls, and asks the
    // PBX for its channels after most states.
    void callStateChanged(const platform::sip::CallPtr &call, const platform::sip::CallStateEvent &event) override;
    // The "SIP_RING" state report of one event.
    void handleLogCallState(const platform::sip::CallPtr &call, platform::sip::CallState state);

    // The uuid under which Globals::outgoingCalls (or sip_incoming_calls)
    // holds the record of that call: the record holding it, else the oldest
    // record still without a call, else "".
    [[nodiscard]] static QString findOugoingCallByCallId(const QString &callId);
    [[nodiscard]] static QString findIncomingCallByCallId(const QString &callId);
    // Holds (our SIP hold) every other call of every account that is up and
    // not held yet: answering a call puts the ones before it on hold, so
    // that nobody on them hears the new one. Gives how many it held.
    static int holdOtherCalls(const platform::sip::CallPtr &answered);

    // ---- dialling ----
    // Checks the registration, makes and remembers the outgoing record,
    // captures the microphone (and camera) and places the call. Gives the
    // record, or none when nothing was dialled; when the account is not
    // registered or no call could be placed, "dialout_failed" is posted on
    // the home stream.
    [[nodiscard]] QCoro::Task<std::shared_ptr<CallModel>>
    startDialout(ExtensionModel extension, bool hasVideo, QString attendedtransfercalluuid = {}, bool isredial = false);
    // The pause between two capture attempts. Tests shorten it.
    static std::chrono::milliseconds &captureRetryDelay;
    static constexpr int kCaptureAttempts = 4;

    // ---- the app WebSocket, with the current session ----
    // Starts it when it is idle.
    void startWSIfNeeded();
    // Reports the app awake (1) or in the background (0).
    void sendWSAwakeStatus(int status);
    // The app's own close (code 1001), after which it stays closed.
    void closeWS();

    // Writes the preference "sips" from Globals::sips, without passwords (these
    // go to the protected store). Nothing while the preferences are not open.
    static void saveToPreferences();
    // The first account of Globals::sips with that extension on that server, or none.
    [[nodiscard]] static std::shared_ptr<SipModel> findOne(const QString &authUser, const QString &sipServer);

    // Same account: same server and extension.
    [[nodiscard]] bool sameAccount(const SipModel &other) const
    {
        return sip_server == other.sip_server && auth_user == other.auth_user;
    }

    // The account's agent; made (unstarted) when first used.
    [[nodiscard]] platform::sip::UserAgent &agent();
    // The public STUN server's host name (QUORVEL_STUN_HOST).
    [[nodiscard]] static QString stunHost();
    // "wss://<server><portnum>/ws" as the agent's address; invalid when the
    // server is not a host name or portnum is neither empty nor ":<port>".
    [[nodiscard]] static QUrl webSocketAddress(const QString &server, const QString &portnum);

    QString sip_server;
    QString sip_portnum;
    QString auth_user;
    QString uri;
    QString wsUrl;
    QString display_name;
    QString auth_password;
    QString contactName;
    QString contactHost;
    QString contactTransport;
    std::shared_ptr<WSClient> wsClient;
    // The account's outgoing SIP calls by Call-ID.
    OrderedMap<QString, platform::sip::CallPtr> calls;
    platform::sip::RegistrationState registrationState = platform::sip::RegistrationState::unregistered;
    // Extra headers of the SIP WebSocket's opening handshake.
    OrderedMap<QString, QString> headers;
    platform::sip::Settings uaSettings;
    // The extension last dialled by hand (the shell's redial reads it).
    std::optional<ExtensionModel> lastExten;

private:
    static std::shared_ptr<SipModel> make(const Json &record);
    void configure();
    // Starts the agent with uaSettings and asks it to register.
    void startAgent();
    // A start of ours has not told its outcome yet.
    [[nodiscard]] bool registrationPending() const;
    void onRegistered();
    void startCall(const platform::sip::CallPtr &call);
    void startIncomingCall(const platform::sip::CallPtr &call);
    // Captures the media of the outgoing record under uuid and places its
    // call; false when no call was placed.
    [[nodiscard]] QCoro::Task<bool> placeCall(QString uuid);
    [[nodiscard]] QString sessionDeviceToken() const;

    std::unique_ptr<platform::sip::UserAgent> _agent;
    bool _listening = false;
    // The last start of the agent, until it has told its outcome.
    std::shared_ptr<sipmodel_detail::RegistrationAttempt> _attempt;
    bool _left = false;
    // The Call-IDs of incoming calls already announced, until they end.
    std::set<QString> _announcedIncoming;
};
