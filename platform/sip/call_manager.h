#pragma once

#include "platform/sip/digest.h"
#include "platform/sip/headers.h"
#include "platform/sip/message.h"
#include "platform/sip/user_agent.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

// The calls of one started agent: places outgoing calls, takes incoming
// INVITEs, CANCELs, ACKs and every request inside a dialog, and sends SIP
// MESSAGEs. It stands on a transaction layer only, so that tests can drive
// it without a WebSocket.
namespace platform::sip {

class ServerTransaction;
class SipCall;
class TransactionLayer;

// What the calls need to know of their agent.
struct CallIdentity {
    Uri aor; // sip:1001@pbx.example
    QString displayName;
    QString contact;      // the Contact header value: "<sip:x@y.invalid;transport=ws>"
    QString viaHost;      // y.invalid
    QString viaTransport; // "WSS" or "WS"
    QString userAgent;
    QString authUser;
    QString password; // never logged
    DtmfMode dtmfMode = DtmfMode::rfc2833;
    bool takeTransfers = false;
    QList<IceServer> iceServers;
    std::chrono::milliseconds t1{500};
    // The smallest session interval taken (RFC 4028 Min-SE).
    std::chrono::seconds minSessionExpires{90};
};

class CallManager final : public QObject {
    Q_OBJECT
public:
    // How calls reach the agent. Cleared when the agent retires: from then on
    // nothing is reported.
    struct Hooks {
        std::function<void(const CallPtr &, const CallStateEvent &)> event;
        std::function<void(const MessageEvent &)> message;
        // Work on a call begins (enter) or ends: events raised meanwhile wait.
        // They are told when the outermost work ends if it came from the
        // network or a timer, on a later turn if it was a call into a call
        // object (a listener never hears of a call inside its own call).
        std::function<void(bool enter, bool network)> scope;
        std::function<void(const QString &)> log;
    };

    CallManager(TransactionLayer *transactions, CallIdentity identity, std::shared_ptr<MediaEndpoint> media,
                QObject *parent = nullptr);
    ~CallManager() override;

    // A new outgoing call to target (already checked); its events follow.
    std::shared_ptr<SipCall> placeCall(const Uri &target, bool voiceOnly, MediaStreamPtr localStream);

    // A request the agent's own checks let through: INVITE, CANCEL and
    // everything inside a dialog (a dialog we do not know is answered 481).
    // False when it is none of these (the agent answers it).
    bool takeRequest(ServerTransaction *t);

    // A new INVITE (no To tag).
    void takeInvite(ServerTransaction *t);
    // A CANCEL: it ends the ringing call whose INVITE it names.
    void takeCancel(ServerTransaction *t);
    // A request with a To tag: false when no dialog of ours has it.
    bool takeInDialog(ServerTransaction *t);
    // The ACK of a 2xx.
    void takeAck(const Message &ack);
    // A MESSAGE, in a dialog or not: answered 200 and told to the listeners.
    void takeMessage(ServerTransaction *t, const QString &toTag);
    // A response no transaction wanted: a retransmitted 2xx of an INVITE.
    void takeStrayResponse(const Message &response);

    // Ends every call that has not ended, sending what can be sent (BYE,
    // CANCEL, 486); each reports its end with this originator and cause.
    void endAll(Originator originator, const QString &cause);

    // A SIP MESSAGE outside any dialog; done sees the final status.
    void sendMessage(const Uri &target, const QString &contentType, const QString &body,
                     std::function<void(const MessageResult &)> done);

    [[nodiscard]] QList<std::shared_ptr<SipCall>> calls() const { return _calls; }

    // ----------------------------------------------------- for the calls

    // Sends a request (not an INVITE): answers one digest challenge (or a
    // stale one) by sending it again with credentials, the next sequence
    // number from renumber and a new branch. done sees the final response;
    // a timeout or a transport failure reaches it as 408 or 503.
    void sendRequest(Message request, std::shared_ptr<DigestAuthenticator> auth, std::function<quint32()> renumber,
                     std::function<void(const Message &)> done);
    // Adds credentials for the challenge held by auth; false when it holds none.
    bool authorize(Message &request, DigestAuthenticator &auth) const;
    // A Via for a new request from us.
    [[nodiscard]] Via newVia() const;
    // Our Contact.
    [[nodiscard]] const NameAddr &contact() const { return _contact; }
    // The first usable digest challenge of a 401 or 407, when it comes from
    // the realm our credentials belong to: the one our registrar challenged
    // REGISTER with, or the account's domain while none has. Our password
    // answers no other realm; a line in the log says so.
    [[nodiscard]] std::optional<DigestChallenge> challengeOf(const Message &response) const;
    // The realm of the registrar's last challenge.
    void setRegistrarRealm(const QString &realm) { _registrarRealm = realm; }

    [[nodiscard]] TransactionLayer *transactions() const { return _transactions; }
    [[nodiscard]] const CallIdentity &identity() const { return _identity; }
    [[nodiscard]] const std::shared_ptr<MediaEndpoint> &media() const { return _media; }
    // The media layer registered after the agent started.
    void setMedia(std::shared_ptr<MediaEndpoint> media) { _media = std::move(media); }
    [[nodiscard]] std::chrono::milliseconds t1() const { return _identity.t1; }
    // A session's media configuration: the ICE servers and what the media
    // layer learnt of them while this registration lasts.
    [[nodiscard]] MediaSessionConfig mediaConfig();
    // A registration began: what was learnt of the ICE servers is forgotten,
    // and the media layer may find out about them again ahead of a call.
    void registrationBegan();

    void report(const std::shared_ptr<SipCall> &call, const CallStateEvent &event);
    void log(const QString &line) const;
    // The call has ended: it is forgotten once late retransmissions can no
    // longer come (64*T1).
    void ended(const std::shared_ptr<SipCall> &call);

    // Marks work on a call (see Hooks::scope).
    class Scope {
    public:
        explicit Scope(CallManager *manager, bool network = false);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        // The hook it began with: a retiring agent clears the hooks, and the
        // work that began must still end.
        std::function<void(bool, bool)> _hook;
        bool _network;
    };

    Hooks hooks;

private:
    void sendRequestAttempt(Message request, std::shared_ptr<DigestAuthenticator> auth,
                            std::function<quint32()> renumber, std::function<void(const Message &)> done, int round);

    TransactionLayer *_transactions;
    CallIdentity _identity;
    NameAddr _contact;
    std::shared_ptr<MediaEndpoint> _media;
    std::shared_ptr<IceServerMemory> _iceMemory;
    QList<std::shared_ptr<SipCall>> _calls;
    QString _registrarRealm;
};

} // namespace platform::sip
