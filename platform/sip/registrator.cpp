/*
 * Keeps one contact registered by running REGISTER exchanges through the transaction layer, with
 * one timer for refreshes and one for retries. send() builds the request and marks it in flight;
 * the outcome comes back to onResponse() or onFailure(), which clear the mark and lead to another
 * send(), succeeded() or failed(). A wish that comes while a request is in flight waits in
 * _pending until runPending() takes it up. Nothing is sent before transportUp(), and
 * transportDown() drops the timers, the request and the pending wish but keeps _wanted, so the
 * next connection registers again.
 */
#include "platform/sip/registrator.h"

#include "platform/sip/message.h"
#include "platform/sip/transaction.h"

namespace platform::sip {

namespace {

// Challenges and 423 answers share this budget: four of them lead to another REGISTER, the fifth
// is a failure.
constexpr int maxChallengeRounds = 4;

// A refusal that the same REGISTER would meet again: the registrar does
// not want it (4xx), unless it said when to come back or timed out.
bool refusedForGood(const Message &r)
{
    // Tested before the status, so that even a 403 is tried again when it carries Retry-After.
    if (r.header(u"Retry-After"))
        return false;
    return r.status >= 400 && r.status < 500 && r.status != 408;
}

} // namespace

Registrator::Registrator(TransactionLayer *transactions, Identity identity, QObject *parent)
    : QObject(parent), _transactions(transactions), _id(std::move(identity))
{
    // The Call-ID and From tag stay the same for the life of the object; with the growing CSeq
    // they let the registrar order our REGISTERs.
    _callId = TransactionLayer::randomToken(12);
    _fromTag = TransactionLayer::randomToken(6);
    _expires = _id.expires;
    _refresh.setSingleShot(true);
    connect(&_refresh, &QTimer::timeout, this, [this] {
        if (_wanted && _connected)
            send(Action::registering);
    });
    _retry.setSingleShot(true);
    connect(&_retry, &QTimer::timeout, this, [this] {
        if (!_wanted || !_connected || _inFlight != Action::none || _credentialsRefused)
            return;
        // A retry is a new attempt: it gets the full number of challenge rounds, and its first
        // challenge is not taken for a wrong password.
        _answeredFreshChallenge = false;
        _challengeRounds = 0;
        send(Action::registering);
    });
}

QString Registrator::contactText() const
{
    return QLatin1Char('<') + _id.contactUri.toString() + QLatin1Char('>');
}

void Registrator::registerNow()
{
    // Asked anew: the outcome is told again, whatever it is.
    _wanted = true;
    _credentialsRefused = false;
    // With the run at zero, tellFailure() takes the next failure for a first one and tells the
    // listeners, even if it is the same as before.
    _failedInARow = 0;
    // A 423 answer may have raised _expires; a new wish starts from the configured value again.
    _expires = _id.expires;
    if (!_connected)
        return;
    if (_inFlight != Action::none) {
        // There is room for one wish and the latest wins: unregister() followed by registerNow()
        // during one request leaves only the registering.
        _pending = Action::registering;
        return;
    }
    _answeredFreshChallenge = false;
    _challengeRounds = 0;
    send(Action::registering);
}

void Registrator::unregister()
{
    _wanted = false;
    _refresh.stop();
    _retry.stop();
    if (!_connected) {
        if (_registered)
            emitEvent(RegistrationState::unregistered, 0, QStringLiteral("Unregistered"));
        _registered = false;
        return;
    }
    if (_inFlight != Action::none) {
        // Whether there is a binding to remove is known only once the request in flight has ended,
        // so runPending() decides then.
        _pending = Action::unregistering;
        return;
    }
    if (!_registered)
        return;
    _answeredFreshChallenge = false;
    _challengeRounds = 0;
    send(Action::unregistering);
}

void Registrator::transportUp()
{
    _connected = true;
    _inFlight = Action::none;
    _pending = Action::none;
    _refusalReported = false;
    // Neither the back-off nor a refusal of the credentials ends with the
    // connection: a registrar that refuses and closes would otherwise be
    // asked again on every reconnection.
    if (_wanted && !_credentialsRefused) {
        _answeredFreshChallenge = false;
        _challengeRounds = 0;
        send(Action::registering);
    }
}

void Registrator::transportDown()
{
    _connected = false;
    _refresh.stop();
    _retry.stop();
    _inFlight = Action::none;
    _pending = Action::none;
    if (_registered) {
        _registered = false;
        emitEvent(RegistrationState::unregistered, 0, QStringLiteral("Connection lost"));
    }
}

void Registrator::connectionRefused(const QString &cause)
{
    // transportUp() clears the flag, so each failed attempt to connect after the first stays
    // silent until a connection has been made.
    if (!_wanted || _refusalReported)
        return;
    _refusalReported = true;
    emitEvent(RegistrationState::registrationFailed, 0, cause);
}

void Registrator::send(Action action)
{
    // This request takes the place of a planned retry; left running, the timer could start another
    // one later.
    _retry.stop();
    Message m = Message::request(QStringLiteral("REGISTER"), _id.registrar);
    Via via;
    via.transport = _id.viaTransport;
    via.host = _id.viaHost;
    via.params.set(QStringLiteral("branch"), TransactionLayer::newBranch());
    m.vias << via;
    m.to.uri = _id.aor;
    m.to.displayName = _id.displayName;
    m.from.uri = _id.aor;
    m.from.displayName = _id.displayName;
    m.from.params.set(QStringLiteral("tag"), _fromTag);
    m.callId = _callId;
    // Each REGISTER takes a new number, including one that repeats the last with credentials; the
    // first is 1.
    m.cseq = {++_cseq, QStringLiteral("REGISTER")};
    NameAddr contact;
    contact.uri = _id.contactUri;
    // Expiry 0 asks the registrar to remove the binding. The value goes out both as a Contact
    // parameter and as the Expires header.
    const int expires = action == Action::unregistering ? 0 : _expires;
    contact.params.set(QStringLiteral("expires"), QString::number(expires));
    m.contacts << contact;
    m.expires = static_cast<quint32>(expires);
    m.addHeader(QStringLiteral("Allow"), QString::fromLatin1(allowedMethods));
    if (!_id.userAgent.isEmpty())
        m.addHeader(QStringLiteral("User-Agent"), _id.userAgent);
    if (_auth.hasChallenge()) {
        // Refreshes answer the last challenge at once (a new nonce count).
        const auto [name, value] =
            _auth.authorize(QStringLiteral("REGISTER"), _id.registrar.toString(), _id.authUser, _id.password);
        m.addHeader(name, value);
    }
    // Set before the request is handed over, because the callbacks drop any outcome whose action
    // is not the one in flight.
    _inFlight = action;
    // The callbacks may be called after this object is gone; the guarded pointer is then null and
    // they do nothing.
    QPointer<Registrator> self(this);
    _transactions->sendRequest(
        m,
        [self, action](const Message &r) {
            if (self)
                self->onResponse(action, r);
        },
        [self, action](int status, const QString &reason) {
            if (self)
                self->onFailure(action, status, reason);
        });
}

void Registrator::onResponse(Action action, const Message &r)
{
    // A provisional answer leaves the request in flight, to wait for the final one.
    if (r.status < 200 || !_connected || _inFlight != action)
        return;
    // Cleared before any branch below, since these may call send(), which marks the next request.
    _inFlight = Action::none;
    if (r.status >= 200 && r.status < 300) {
        _answeredFreshChallenge = false;
        _challengeRounds = 0;
        succeeded(action, r);
        runPending();
        return;
    }
    if (r.status == 401 || r.status == 407) {
        const bool proxy = r.status == 407;
        const std::optional<DigestChallenge> challenge =
            DigestChallenge::pick(r.headerValues(proxy ? u"Proxy-Authenticate" : u"WWW-Authenticate"), proxy);
        if (!challenge) {
            failed(action, r.status, QStringLiteral("No usable digest challenge"), Retry::never);
            return;
        }
        // A challenge to credentials made for a fresh challenge means the
        // password is wrong, unless the server only found the nonce stale.
        if ((_answeredFreshChallenge && !challenge->stale) || ++_challengeRounds > maxChallengeRounds) {
            _credentialsRefused = action == Action::registering;
            failed(action, r.status, QStringLiteral("Wrong credentials"), Retry::never);
            return;
        }
        // Stored even when a pending wish replaces this request, so that the next REGISTER,
        // whatever its action, carries credentials for it.
        _auth.setChallenge(*challenge);
        _answeredFreshChallenge = true;
        if (onRealm)
            onRealm(challenge->realm);
        // The newer wish goes first. If it is to unregister and no binding was made yet,
        // runPending() sends nothing.
        if (_pending != Action::none) {
            runPending();
            return;
        }
        send(action);
        return;
    }
    if (r.status == 423 && action == Action::registering) {
        // With 600 asked and a Min-Expires of 1800, the REGISTER goes again with 1800, and later
        // refreshes keep that value. A minimum not above what we asked would change nothing, so it
        // falls through to the failure below.
        const auto minExpires = grammar::decimal(r.header(u"Min-Expires").value_or(QString()), 0xffffffffULL);
        if (minExpires && static_cast<int>(*minExpires) > _expires && ++_challengeRounds <= maxChallengeRounds) {
            _expires = static_cast<int>(*minExpires);
            send(action);
            return;
        }
    }
    const bool forGood = refusedForGood(r);
    if (forGood && r.status == 403 && action == Action::registering)
        _credentialsRefused = true;
    failed(action, r.status, r.reason, forGood ? Retry::never : Retry::later, r.retryAfter());
}

void Registrator::onFailure(Action action, int status, const QString &reason)
{
    if (!_connected || _inFlight != action)
        return;
    _inFlight = Action::none;
    failed(action, status, reason, Retry::later);
}

void Registrator::succeeded(Action action, const Message &r)
{
    if (action == Action::unregistering) {
        const bool was = _registered;
        _registered = false;
        if (was)
            emitEvent(RegistrationState::unregistered, r.status, QStringLiteral("Unregistered"));
        return;
    }
    const int granted = grantedExpires(r);
    // A 2xx that grants no time is a failure, so the back-off is reset only below, once a binding
    // exists.
    if (granted <= 0) {
        failed(action, r.status, QStringLiteral("The registrar kept no binding"), Retry::later);
        return;
    }
    _backoff.reset();
    _failedInARow = 0;
    // Refresh well before the binding expires: halfway for short bindings,
    // 30 s before the end for long ones.
    const qint64 delayMs = std::max<qint64>(static_cast<qint64>(granted) * 500, (granted - 30) * 1000LL);
    // A grant of 600 s is refreshed after 570 s and one of 40 s after 20 s; the two rules meet at
    // 60 s. The cap keeps the delay within the timer's int.
    _refresh.start(static_cast<int>(std::min<qint64>(delayMs, 0x7fffffff)));
    if (!_registered) {
        _registered = true;
        emitEvent(RegistrationState::registered, r.status, r.reason);
    }
}

void Registrator::failed(Action action, int status, const QString &cause, Retry retry,
                         std::optional<std::chrono::seconds> retryAfter)
{
    _refresh.stop();
    QString next;
    // Only a registering is retried; a failed unregistering is left at that.
    const bool again = action == Action::registering && retry == Retry::later && _wanted && _connected;
    if (again) {
        const std::chrono::milliseconds wait = retryAfter ? _backoff.after(*retryAfter) : _backoff.next();
        _retry.start(wait);
        next = QStringLiteral("; trying again in %1 s").arg(static_cast<double>(wait.count()) / 1000.0, 0, 'f', 1);
    }
    // Kept because the flag is cleared for both actions: a failed refresh also ends the registered
    // state, and a failed unregistering is told only if there was a registration to lose.
    const bool was = _registered;
    _registered = false;
    if (action == Action::unregistering) {
        if (onLog)
            onLog(QStringLiteral("sip: REGISTER of %1 failed: %2 %3").arg(_id.aor.toString()).arg(status).arg(cause));
        if (was)
            emitEvent(RegistrationState::unregistered, status, cause);
    } else {
        tellFailure(status, cause, next);
    }
    // Last, so that the failure is told before the next request starts; a REGISTER sent from here
    // also cancels the retry planned above.
    runPending();
}

void Registrator::tellFailure(int status, const QString &cause, const QString &next)
{
    if (_failedInARow > 0 && status == _failedStatus && cause == _failedCause) {
        // Listeners know already; the log hears how long it lasts, at 2, 4,
        // 8, ... failures, so that a storm cannot flood it.
        ++_failedInARow;
        // True for powers of two only: 4 & 3 is 0, while 6 & 5 is 4.
        if ((_failedInARow & (_failedInARow - 1)) == 0 && onLog)
            onLog(QStringLiteral("sip: REGISTER of %1 failed %2 times in a row: %3 %4%5")
                      .arg(_id.aor.toString())
                      .arg(_failedInARow)
                      .arg(status)
                      .arg(cause, next));
        return;
    }
    // The run is recorded before the listeners are called, so that a registerNow() from a listener
    // can reset it without being overwritten.
    _failedStatus = status;
    _failedCause = cause;
    _failedInARow = 1;
    if (onLog)
        onLog(
            QStringLiteral("sip: REGISTER of %1 failed: %2 %3%4").arg(_id.aor.toString()).arg(status).arg(cause, next));
    emitEvent(RegistrationState::registrationFailed, status, cause);
}

void Registrator::runPending()
{
    const Action next = _pending;
    // Emptied before sending, so a second call for the same answer does nothing: succeeded() may
    // already have come through here by way of failed().
    _pending = Action::none;
    if (next == Action::none || !_connected)
        return;
    _answeredFreshChallenge = false;
    _challengeRounds = 0;
    if (next == Action::registering && _wanted)
        send(Action::registering);
    else if (next == Action::unregistering && _registered)
        send(Action::unregistering);
}

void Registrator::emitEvent(RegistrationState state, int status, const QString &cause)
{
    if (onEvent)
        onEvent({state, status, cause});
}

int Registrator::grantedExpires(const Message &r) const
{
    // Our contact's own expires parameter comes first, then the Expires header, then what we asked
    // for. An answer may list other contacts of the same address, whose times say nothing about
    // ours.
    for (const NameAddr &c : r.contacts) {
        if (!c.uri.sameAddress(_id.contactUri))
            continue;
        // A parameter that does not read as a number in range counts as 0, which succeeded() takes
        // for no binding.
        if (auto e = c.params.get(u"expires"))
            return static_cast<int>(grammar::decimal(*e, 0x7fffffff).value_or(0));
        break;
    }
    if (r.expires)
        return static_cast<int>(std::min<quint32>(*r.expires, 0x7fffffff));
    // Our contact is missing from the answer: the binding was not made, unless
    // the registrar lists no contacts at all (then it granted what we asked).
    return r.contacts.isEmpty() ? _expires : 0;
}

} // namespace platform::sip
