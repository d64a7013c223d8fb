#pragma once

#include "platform/sip/media_endpoint.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

// The SIP user agent: SIP (RFC 3261) over secure WebSocket (RFC 7118).
// One agent per SIP account. Everything here runs on the Qt thread: calls
// into the agent return at once, and every event reaches the listeners on a
// later turn of the event loop, never from inside a call into the agent.
namespace platform::sip {

using namespace std::chrono_literals;

// ---------------------------------------------------------------- settings

enum class DtmfMode { rfc2833, info };

struct Settings {
    // "wss://host:port/ws". "ws://" is accepted too (benchmarks, tests).
    QUrl webSocketUrl;
    // Extra headers of the WebSocket opening handshake, sent as given: a
    // "Host" or "Origin" here replaces the one made from the address, so the
    // handshake carries exactly one of each. Names must be tokens and values
    // free of CR/LF; the handshake's own headers (Upgrade, Connection,
    // Sec-WebSocket-*) cannot be replaced.
    QList<std::pair<QString, QString>> extraHeaders;

    // "1001@pbx.example" or "sip:1001@pbx.example"; "sip:" is added when missing.
    QString uri;
    QString authorizationUser; // digest user name; the URI's user when empty
    QString password;          // never logged
    QString displayName;
    QString userAgent; // the User-Agent header; none when empty
    DtmfMode dtmfMode = DtmfMode::rfc2833;

    // A REFER from the other side of a call is taken (202, a NOTIFY of
    // "100 Trying", then the outcome the app tells with notifyTransfer)
    // instead of refused 405. Off for the client, which cannot be
    // transferred; the demo's answering extension turns it on.
    bool takeTransfers = false;

    bool registerOnStart = true;
    int registerExpires = 600; // seconds asked for; the server's answer wins

    QList<IceServer> iceServers;

    // Transport tuning. The defaults suit a desktop phone; tests shorten them.
    // A WebSocket ping goes out every keepAliveInterval; no answer within
    // keepAliveTimeout counts the connection as dead (noticed within 25 s).
    std::chrono::milliseconds keepAliveInterval = 15s;
    std::chrono::milliseconds keepAliveTimeout = 10s;
    // Reconnection after a loss: the first attempt after reconnectMinDelay,
    // each next one after twice the wait, at most reconnectMaxDelay.
    std::chrono::milliseconds reconnectMinDelay = 500ms;
    std::chrono::milliseconds reconnectMaxDelay = 4s;
    // RFC 3261 timer T1; timeouts of transactions are 64*T1.
    std::chrono::milliseconds t1 = 500ms;
    // RFC 4028 Min-SE: a session interval asked for below it is refused
    // (422) or raised to it, and a session is never refreshed more often
    // than every half of it. 90 s is the RFC's floor; only tests go lower.
    std::chrono::seconds minSessionExpires = 90s;
};

// ------------------------------------------------------------------ events

enum class RegistrationState { none, registered, unregistered, registrationFailed };
enum class TransportState { none, connecting, connected, disconnected };

// The call states, numbered as the app reports them.
enum class CallState {
    NONE = 0,
    STREAM = 1, // a media stream was added
    UNMUTED = 2,
    MUTED = 3,
    CONNECTING = 4,
    PROGRESS = 5,
    FAILED = 6,
    ENDED = 7,
    ACCEPTED = 8,
    CONFIRMED = 9,
    REFER = 10,
    HOLD = 11,
    UNHOLD = 12,
    CALL_INITIATION = 13,
};

enum class Originator { none, local, remote, system };
enum class Direction { none, incoming, outgoing };

// "NONE", "REGISTERED", "UNREGISTERED", "REGISTRATION_FAILED".
QString stateName(RegistrationState state);
// "NONE", "CONNECTING", "CONNECTED", "DISCONNECTED".
QString stateName(TransportState state);
// "NONE" … "CALL_INITIATION", as in the enum.
QString stateName(CallState state);
// "local", "remote", "system"; "" for none.
QString originatorName(Originator originator);
// "INCOMING", "OUTGOING"; "" for none.
QString directionName(Direction direction);

struct RegistrationStateEvent {
    RegistrationState state = RegistrationState::none;
    int statusCode = 0; // the SIP status that caused it, 0 when none did
    QString cause;      // for the log: "Wrong credentials", "Connection lost", …
};

struct TransportStateEvent {
    TransportState state = TransportState::none;
    QString cause; // why it disconnected; "" otherwise
};

// A SIP MESSAGE request that reached the agent (it has answered 200 already).
struct MessageEvent {
    QString fromUri;         // "sip:1002@pbx.example"
    QString fromDisplayName; // "" when none
    QString contentType;     // "text/plain" when the request named none
    QString body;            // decoded by the charset of contentType (UTF-8 when none)
    // "MESSAGE from <uri>: <body>", for a console line.
    [[nodiscard]] QString toString() const;
};

// One state change of a call. The events of a call come in this order:
// - outgoing: CALL_INITIATION (local), STREAM (local, when a stream was
//   given), CONNECTING (local, the INVITE leaves), PROGRESS (remote, each
//   provisional answer but 100), ACCEPTED (remote, the 2xx), CONFIRMED
//   (local, our ACK);
// - incoming: CALL_INITIATION (remote, the INVITE arrived), PROGRESS (local,
//   our 180), then after answer(): STREAM (local), ACCEPTED (local, our 2xx),
//   CONFIRMED (remote, the peer's ACK);
// - STREAM (remote) whenever the media layer reports the peer's stream;
// - while established: HOLD/UNHOLD (local: our re-INVITE was answered;
//   remote: the peer's re-INVITE holds or resumes us), MUTED/UNMUTED (local),
//   REFER (our transfer's progress);
// - last, exactly once: ENDED (an established call) or FAILED (one that
//   never was). Nothing follows it.
struct CallStateEvent {
    CallState state = CallState::NONE;
    Originator originator = Originator::none;
    bool audio = false;    // MUTED/UNMUTED: audio concerned
    bool video = false;    // MUTED/UNMUTED: video concerned
    MediaStreamPtr stream; // STREAM: the stream that was added
    // The SIP status behind the event, 0 when none: PROGRESS and ACCEPTED the
    // response's; FAILED/ENDED the one that ended the call (486, 487 for a
    // call the peer cancelled, 0 for one we cancelled or hung up); HOLD/UNHOLD
    // the refusal of a hold or resume (a refused hold is reported as UNHOLD
    // with the peer's status, the call stays as it was); REFER the answer to
    // our REFER (202) or the status a NOTIFY reports (100, 200, 486…).
    int statusCode = 0;
    // Why, for the log: "Busy Here", "Canceled", "Rejected", "Bye",
    // "Terminated", "Transferred", "Connection lost", "Hold refused: 488 Not
    // Acceptable Here", "Transfer failed: 486 Busy Here", …
    QString cause;
    // REFER from the peer (with takeTransfers): the target it names, a SIP
    // URI; empty for every other event.
    QString referTo;
};

// The end of a SIP MESSAGE we sent: the final status (200, 404, 408 on a
// timeout, 503 when the transport failed), or 0 when nothing was sent (not
// connected, bad target), with a reason for the log.
struct MessageResult {
    int statusCode = 0;
    QString reason;
};

// Raised by a call operation that is not possible now (wrong state, bad
// target); the message says why.
class CallError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What came of a call operation asked for by a caller that carries on
// either way (a screen's button): done, or why it could not be done now.
struct CallStatus {
    bool done = true;
    QString error; // the CallError's (or the media layer's) words
    [[nodiscard]] bool ok() const { return done; }
};

// -------------------------------------------------------------------- call

// One SIP call (an INVITE dialog). Owned jointly by the agent and whoever
// keeps it; stays readable after it has ended.
class Call {
public:
    virtual ~Call() = default;

    [[nodiscard]] virtual QString id() const = 0; // the Call-ID
    [[nodiscard]] virtual Direction direction() const = 0;
    // The user part of the remote party's URI; "" when it has none.
    [[nodiscard]] virtual QString remoteIdentity() const = 0;
    [[nodiscard]] virtual QString remoteDisplayName() const = 0;
    // The remote party's session description has a "video" media section.
    [[nodiscard]] virtual bool remoteHasVideo() const = 0;
    // The call's progress: CALL_INITIATION, CONNECTING, PROGRESS, ACCEPTED,
    // CONFIRMED, ENDED or FAILED, the last of these reported. Hold, mute,
    // streams and transfers do not change it.
    [[nodiscard]] virtual CallState state() const = 0;
    [[nodiscard]] virtual bool isEstablished() const = 0;
    [[nodiscard]] virtual bool isEnded() const = 0;
    // We hold the call (our hold was accepted); the peer's hold is not counted.
    [[nodiscard]] virtual bool isOnHold() const = 0;
    [[nodiscard]] virtual MediaStreamPtr localStream() const = 0;
    [[nodiscard]] virtual MediaStreamPtr remoteStream() const = 0;

    // Each of these throws CallError when it cannot be done now (not
    // established, ended, a bad argument); what follows is told as events.
    // Answers an incoming call with the given local stream.
    virtual void answer(bool voiceOnly, MediaStreamPtr localStream) = 0;
    // Cancels, rejects or ends the call, whatever its state.
    virtual void hangup() = 0;
    // "0-9*#A-D" (a-d too), by RFC 2833 or SIP INFO as the settings say.
    virtual void sendDTMF(const QString &tones) = 0;
    virtual void mute(bool audio, bool video) = 0;
    virtual void unmute(bool audio, bool video) = 0;
    // Re-INVITE with sendonly / sendrecv; the HOLD or UNHOLD event follows
    // when the peer answers: HOLD for an accepted hold, UNHOLD with the
    // peer's status for a refused one (and the reverse for unhold). Asking
    // for the state the call is in does nothing; a request made while a
    // re-INVITE is under way is sent after it.
    virtual void hold() = 0;
    virtual void unhold() = 0;
    // Blind transfer (REFER): the call ends when the peer reports success.
    // target is a number, "user@host" or a SIP URI; one transfer at a time.
    virtual void refer(const QString &target) = 0;
    // Attended transfer: refers this call to the remote party of consult,
    // replacing consult's dialog (REFER with Replaces). On success both calls
    // end (this one by our BYE, consult by the target's or ours).
    virtual void attendedTransfer(const std::shared_ptr<Call> &consult) = 0;
    // SIP INFO in the established call (RFC 6086); contentType "type/subtype".
    virtual void sendInfo(const QString &contentType, const QString &body) = 0;
    // The transfer the peer asked of us (a REFER event from the remote side):
    // tells it how the call to the target goes, as a NOTIFY whose fragment
    // carries status and reason; a final status (200 and up) ends it.
    virtual void notifyTransfer(int status, const QString &reason) = 0;

    // The operations above for a caller that goes on either way: what the
    // call cannot do now comes back as a status instead of an exception.
    CallStatus tryAnswer(bool voiceOnly, MediaStreamPtr localStream);
    CallStatus tryHangup();
    CallStatus trySendDTMF(const QString &tones);
    CallStatus tryMute(bool audio, bool video);
    CallStatus tryUnmute(bool audio, bool video);
    CallStatus tryHold();
    CallStatus tryUnhold();
    CallStatus tryRefer(const QString &target);
};
using CallPtr = std::shared_ptr<Call>;

// ---------------------------------------------------------------- listener

// Receives an agent's events. Each callback has an empty default. A listener
// removes itself (removeListener) before it is destroyed; adding or removing
// listeners from inside a callback is allowed.
class Listener {
public:
    virtual ~Listener() = default;
    virtual void callStateChanged(const CallPtr &call, const CallStateEvent &event);
    virtual void registrationStateChanged(const RegistrationStateEvent &event);
    virtual void transportStateChanged(const TransportStateEvent &event);
    virtual void onNewMessage(const MessageEvent &message);
};

// ------------------------------------------------------------------- agent

// The contact the agent registers.
struct Contact {
    QString uri;  // "sip:ab12cd@x1y2.invalid;transport=ws"
    QString aor;  // the URI's address-of-record form: "sip:ab12cd@x1y2.invalid"
    QString text; // the Contact header value: "<sip:…;transport=ws>"
    [[nodiscard]] QString toString() const { return text; }
};

class UserAgent {
public:
    virtual ~UserAgent() = default;

    // Starts with these settings: connects, and registers when the settings
    // say so. A running agent is stopped first and replaced; listeners stay.
    // Bad settings are logged and leave the agent stopped.
    virtual void start(const Settings &settings) = 0;
    // Unregisters (when registered and connected), ends every call and
    // closes the transport. The last events report the agent unregistered
    // and disconnected.
    virtual void stop() = 0;

    // REGISTER now (also when registered: a refresh that is not reported).
    virtual void registerNow() = 0;
    // REGISTER with expiry 0 for our contact; reported as unregistered.
    virtual void unregister() = 0;
    [[nodiscard]] virtual bool isRegistered() const = 0;
    [[nodiscard]] virtual bool isConnected() const = 0;
    // The contact being registered; none before the first start.
    [[nodiscard]] virtual std::optional<Contact> contact() const = 0;

    virtual void addListener(Listener *listener) = 0;
    virtual void removeListener(Listener *listener) = 0;

    // Places a call to a number ("1002" becomes sip:1002@<own domain>),
    // "user@host" or a SIP URI. Returns none, and logs why, when the agent
    // is not connected, the target is not a valid SIP address or no media
    // endpoint is registered; otherwise the call, whose events follow.
    virtual CallPtr call(const QString &target, bool voiceOnly, MediaStreamPtr localStream) = 0;

    // Sends a SIP MESSAGE (RFC 3428) to a target of the same forms as call().
    // done, when given, is called once on a later turn with the result; not
    // at all when the agent is destroyed first.
    virtual void sendMessage(const QString &target, const QString &body,
                             const QString &contentType = QStringLiteral("text/plain"),
                             std::function<void(const MessageResult &)> done = {}) = 0;
};

// The registered maker of agents: the real agent unless a test registers
// another (a fake). Each call makes a new, unstarted agent.
using UserAgentFactory = std::function<std::unique_ptr<UserAgent>()>;
std::unique_ptr<UserAgent> createUserAgent();
void setUserAgentFactory(UserAgentFactory factory);

// The real agent over WebSocket, with the registered media endpoint.
std::unique_ptr<UserAgent> createWebSocketUserAgent();

} // namespace platform::sip
