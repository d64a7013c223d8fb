#pragma once

#include "platform/sip/backoff.h"
#include "platform/sip/digest.h"
#include "platform/sip/headers.h"
#include "platform/sip/user_agent.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

// REGISTER (RFC 3261 section 10) for one contact: digest challenges,
// refresh before expiry, unregistration, and registering again when the
// transport comes back. A REGISTER that fails for a reason that may pass
// (a time-out, 5xx, 6xx, anything with Retry-After) is sent again after a
// growing wait, honouring Retry-After; one the registrar refuses for good
// (other 4xx) waits for a new connection or a new registerNow(). Refused
// credentials (403, a challenge to credentials that answered a fresh one)
// are not sent again on any connection of this agent until registerNow().
// The same failure again and again is told once, and counted in the log.
// One REGISTER is in flight at a time.
namespace platform::sip {

class TransactionLayer;
class Message;

class Registrator final : public QObject {
    Q_OBJECT
public:
    struct Identity {
        Uri aor; // sip:1001@pbx.example
        QString displayName;
        Uri registrar; // sip:pbx.example
        QString authUser;
        QString password;
        QString userAgent;
        Uri contactUri;       // sip:x@y.invalid;transport=ws
        QString viaHost;      // y.invalid
        QString viaTransport; // "WSS" or "WS"
        int expires = 600;
    };

    Registrator(TransactionLayer *transactions, Identity identity, QObject *parent = nullptr);

    // Registration is wanted: REGISTER now when connected, else once connected.
    void registerNow();
    // Registration is no longer wanted: REGISTER with expiry 0 when registered.
    void unregister();
    void transportUp();
    void transportDown();
    // The connection could not be made for a reason that will not pass by
    // itself (the server's certificate is not trusted): reported once as a
    // registration failure while registration is wanted, until a connection
    // is made.
    void connectionRefused(const QString &cause);

    [[nodiscard]] bool isRegistered() const { return _registered; }
    [[nodiscard]] bool isWanted() const { return _wanted; }
    [[nodiscard]] const Identity &identity() const { return _id; }
    // The Contact header value: "<sip:…;transport=ws>".
    [[nodiscard]] QString contactText() const;

    // State changes for the listeners (registered only when it becomes so,
    // not on refreshes).
    std::function<void(const RegistrationStateEvent &event)> onEvent;
    // A line for the log (never a secret).
    std::function<void(const QString &line)> onLog;
    // The registrar challenged from this realm: the one our credentials are for.
    std::function<void(const QString &realm)> onRealm;

    // The wait before the planned refresh, for tests: 0 when none is planned.
    [[nodiscard]] int refreshInMs() const { return _refresh.isActive() ? _refresh.interval() : 0; }
    // The wait before the planned retry of a failed REGISTER: 0 when none is planned.
    [[nodiscard]] int retryInMs() const { return _retry.isActive() ? _retry.interval() : 0; }

private:
    enum class Action { none, registering, unregistering };
    enum class Retry { later, never };

    void send(Action action);
    void onResponse(Action action, const Message &response);
    void onFailure(Action action, int status, const QString &reason);
    void succeeded(Action action, const Message &response);
    void failed(Action action, int status, const QString &cause, Retry retry,
                std::optional<std::chrono::seconds> retryAfter = std::nullopt);
    void runPending();
    // Tells a failure of REGISTER: the first of a run of the same failure
    // to the listeners and the log, the later ones as a count in the log.
    void tellFailure(int status, const QString &cause, const QString &next);
    void emitEvent(RegistrationState state, int status, const QString &cause);
    // Seconds the registrar granted our contact.
    [[nodiscard]] int grantedExpires(const Message &response) const;

    TransactionLayer *_transactions;
    Identity _id;
    DigestAuthenticator _auth;
    QString _callId;
    QString _fromTag;
    quint32 _cseq = 0;
    bool _connected = false;
    bool _wanted = false;
    bool _registered = false;
    Action _inFlight = Action::none;
    Action _pending = Action::none;
    bool _answeredFreshChallenge = false;
    int _challengeRounds = 0;
    int _expires = 0;
    QTimer _refresh;
    QTimer _retry;
    Backoff _backoff;
    bool _refusalReported = false;
    bool _credentialsRefused = false;
    // The run of identical REGISTER failures under way.
    int _failedStatus = 0;
    QString _failedCause;
    int _failedInARow = 0;
};

} // namespace platform::sip
