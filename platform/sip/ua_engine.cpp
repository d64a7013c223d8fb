/*
 * Keeps one SIP account connected over a WebSocket and ties the transaction layer, the registrator
 * and the call manager to it. Received bytes are parsed in onMessage and go to
 * TransactionLayer::receive, which hands new requests back through onRequest; what the transaction
 * layer sends leaves through send(). When the connection closes, onClosed ends what depended on it
 * and starts the timer that leads back to connectTransport. The settings must pass checkSettings
 * before construction, and retire() is the orderly end: it finishes the calls, unregisters and
 * lets the event loop delete the engine.
 */
#include "platform/sip/ua_engine.h"

#include "platform/sip/call_manager.h"
#include "platform/sip/message.h"
#include "platform/sip/random.h"
#include "platform/sip/registrator.h"
#include "platform/sip/transaction.h"
#include "platform/sip/ws_transport.h"

#include "base/console.h"

#include <QCoreApplication>
#include <QRandomGenerator>

namespace platform::sip {

namespace {

QString randomLabel(int length)
{
    // 26 letters and 10 digits make the 36 used as the bound below; the two must change together.
    // Lower-case letters and digits are valid both in a host label and in the user part of a URI.
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString s;
    for (int i = 0; i < length; ++i)
        s += QLatin1Char(alphabet[random::below(36)]);
    return s;
}

std::optional<Uri> accountUri(const QString &text)
{
    const QString lower = text.left(5).toLower();
    const bool hasScheme = lower.startsWith(QLatin1String("sip:")) || lower.startsWith(QLatin1String("sips:"));
    auto uri = Uri::parse(hasScheme ? text : QStringLiteral("sip:") + text);
    // The user part is required because it names the account and stands in for an empty
    // authorization user.
    if (!uri || !uri->isSip() || !uri->hasUser() || uri->hasHeaders())
        return std::nullopt;
    return uri;
}

// Used both by checkSettings and when connecting, so the options that were checked are the ones
// that get opened.
WsTransport::Options transportOptions(const Settings &s)
{
    WsTransport::Options o;
    o.url = s.webSocketUrl;
    o.extraHeaders = s.extraHeaders;
    o.keepAliveInterval = s.keepAliveInterval;
    o.keepAliveTimeout = s.keepAliveTimeout;
    return o;
}

} // namespace

QString UaEngine::checkSettings(const Settings &s)
{
    const QString transport = WsTransport::checkOptions(transportOptions(s));
    if (!transport.isEmpty())
        return transport;
    if (!accountUri(s.uri))
        return QStringLiteral("the SIP URI is not a SIP address with a user");
    const QString authUser = s.authorizationUser;
    // These values are meant for header lines, where a line break would begin another header.
    if (!grammar::isCleanHeaderValue(authUser) || !grammar::isCleanHeaderValue(s.userAgent) ||
        !grammar::isCleanHeaderValue(s.displayName))
        return QStringLiteral("a setting carries a control character");
    if (s.registerExpires <= 0)
        return QStringLiteral("the registration expiry must be positive");
    // Zero is refused for a reason: doubling a reconnect delay of 0 stays 0 and would retry
    // without pause, and a T1 of 0 would time every request out at once. The maximum delay may
    // equal the minimum, which gives a constant back-off.
    if (s.keepAliveTimeout.count() <= 0 || s.reconnectMinDelay.count() <= 0 ||
        s.reconnectMaxDelay < s.reconnectMinDelay || s.t1.count() <= 0 || s.minSessionExpires.count() <= 0)
        return QStringLiteral("a transport timer is not positive");
    return {};
}

UaEngine::UaEngine(const Settings &settings, Events events, std::shared_ptr<MediaEndpoint> media, QObject *parent)
    : QObject(parent), _settings(settings), _events(std::move(events)), _backoff(settings.reconnectMinDelay)
{
    // Created first because the registrator and the call manager both receive this pointer. While
    // there is no connection send() returns false, which the layer reports to a request's failure
    // handler as 503.
    _transactions = new TransactionLayer([this](const QByteArray &b) { return send(b); }, settings.t1, this);
    _transactions->onRequest = [this](ServerTransaction *t) { onRequest(t); };

    // Dereferenced without a test: checkSettings must have accepted the same URI.
    const Uri uri = *accountUri(settings.uri);
    // A WebSocket client has no address that others could connect to, so it names itself with a
    // random host under the reserved .invalid domain. onMessage recognises our responses by this
    // same host.
    _viaHost = randomLabel(12) + QStringLiteral(".invalid");
    Registrator::Identity id;
    id.aor = *Uri::parse(uri.toAor());
    id.displayName = settings.displayName;
    id.registrar = *Uri::parse(uri.scheme() + QLatin1Char(':') + uri.host() +
                               (uri.port() ? QLatin1Char(':') + QString::number(uri.port()) : QString()));
    id.authUser = settings.authorizationUser.isEmpty() ? uri.user() : settings.authorizationUser;
    id.password = settings.password;
    id.userAgent = settings.userAgent;
    id.contactUri = Uri::sip(randomLabel(8), _viaHost);
    // RFC 7118 defines only "ws" as the URI parameter, for secure connections too; the difference
    // between WS and WSS shows in the Via transport below.
    id.contactUri.setParam(QStringLiteral("transport"), QStringLiteral("ws"));
    id.viaHost = _viaHost;
    id.viaTransport =
        settings.webSocketUrl.scheme().toLower() == QLatin1String("wss") ? QStringLiteral("WSS") : QStringLiteral("WS");
    id.expires = settings.registerExpires;
    _registrator = new Registrator(_transactions, id, this);
    // The lambda uses _calls, which is assigned further down, so no registration event may fire
    // before the constructor has finished.
    _registrator->onEvent = [this](const RegistrationStateEvent &e) {
        if (e.state == RegistrationState::registered) {
            // Only a connection that served a registration ends the back-off:
            // one that a server closes right after it opened is a failure.
            _backoff = _settings.reconnectMinDelay;
            _calls->registrationBegan();
        }
        if (_events.registration)
            _events.registration(e);
    };
    _registrator->onLog = [this](const QString &line) { log(line); };

    CallIdentity calls;
    calls.aor = id.aor;
    calls.displayName = id.displayName;
    // Taken from the registrator, so that calls carry the same Contact as the registration; this
    // is why the registrator is built before the call manager.
    calls.contact = _registrator->contactText();
    calls.viaHost = id.viaHost;
    calls.viaTransport = id.viaTransport;
    calls.userAgent = id.userAgent;
    calls.authUser = id.authUser;
    calls.password = id.password;
    calls.dtmfMode = settings.dtmfMode;
    calls.takeTransfers = settings.takeTransfers;
    calls.iceServers = settings.iceServers;
    calls.t1 = settings.t1;
    calls.minSessionExpires = settings.minSessionExpires;
    _calls = new CallManager(_transactions, calls, std::move(media), this);
    _calls->hooks.event = [this](const CallPtr &call, const CallStateEvent &e) {
        if (_events.call)
            _events.call(call, e);
    };
    _calls->hooks.message = [this](const MessageEvent &e) {
        if (_events.message)
            _events.message(e);
    };
    _calls->hooks.scope = _events.scope;
    _calls->hooks.log = [this](const QString &line) { log(line); };
    _registrator->onRealm = [this](const QString &realm) { _calls->setRegistrarRealm(realm); };
    _transactions->onAck = [this](const Message &ack) { _calls->takeAck(ack); };
    _transactions->onStrayResponse = [this](const Message &r) { _calls->takeStrayResponse(r); };

    // Single shot, because onClosed starts it anew with a freshly computed delay after each
    // failure.
    _reconnect.setSingleShot(true);
    connect(&_reconnect, &QTimer::timeout, this, &UaEngine::connectTransport);
}

UaEngine::~UaEngine()
{
    // Deleted here, while the engine's members still exist, and not left to ~QObject, which runs
    // after they are destroyed.
    if (_transport)
        delete _transport.data();
}

void UaEngine::start()
{
    // There is no connection yet, so nothing can be sent at this point; the registrator learns of
    // the connection when onOpened calls transportUp.
    if (_settings.registerOnStart)
        _registrator->registerNow();
    connectTransport();
}

void UaEngine::registerNow()
{
    _registrator->registerNow();
}
void UaEngine::endAllCalls(const QString &cause)
{
    _calls->endAll(Originator::local, cause);
}
void UaEngine::unregister()
{
    _registrator->unregister();
}
bool UaEngine::isRegistered() const
{
    return _registrator->isRegistered();
}
WsTransport *UaEngine::transport() const
{
    return _transport.data();
}
bool UaEngine::isConnected() const
{
    return _connected;
}
QString UaEngine::domain() const
{
    return _registrator->identity().aor.host();
}

Contact UaEngine::contact() const
{
    const Uri &u = _registrator->identity().contactUri;
    return Contact{u.toString(), u.toAor(), _registrator->contactText()};
}

void UaEngine::log(const QString &line)
{
    if (!_retiring)
        print(line);
}

void UaEngine::connectTransport()
{
    // _transport stays set from here until onClosed clears it, so there is at most one connection
    // or attempt at a time.
    if (_transport)
        return;
    if (_events.transport)
        _events.transport({TransportState::connecting, {}});
    auto *t = new WsTransport(this);
    // Stored and connected to its slots before open(), so that a signal emitted during open()
    // already finds everything in place.
    _transport = t;
    connect(t, &WsTransport::opened, this, &UaEngine::onOpened);
    connect(t, &WsTransport::closed, this, &UaEngine::onClosed);
    connect(t, &WsTransport::messageReceived, this, &UaEngine::onMessage);
    connect(t, &WsTransport::messageTooLarge, this, &UaEngine::onTooLarge);
    t->open(transportOptions(_settings));
}

void UaEngine::onOpened()
{
    // Must be set before transportUp at the end, because send() refuses everything while it is
    // false.
    _connected = true;
    // An open connection proves that TLS was accepted, so this back-off starts over here; the
    // general one waits for a successful registration.
    _tlsBackoff.reset();
    if (_transport)
        _lastHandshake = _transport->handshakeRequest();
    if (_events.transport)
        _events.transport({TransportState::connected, {}});
    _registrator->transportUp();
}

void UaEngine::onClosed(const QString &reason)
{
    // Read first, because the transport is given up just below.
    const bool tlsRefused = _transport && _transport->tlsRefused();
    if (_transport) {
        _lastHandshake = _transport->handshakeRequest();
        // This slot runs from the transport's own signal, so the object must outlive the call.
        _transport->deleteLater();
        _transport = nullptr;
    }
    // Tells a lost connection from an attempt that never opened; only the first has calls and
    // transactions to end. The flag is cleared before that happens, so whatever ending the calls
    // tries to send is refused by send().
    const bool was = _connected;
    _connected = false;
    if (was) {
        // Our contact lived on this connection: no request of a dialog can
        // reach us any more, so the calls end here.
        _calls->endAll(Originator::system, QStringLiteral("Connection lost"));
        // Comes after the calls have ended, so the failure handlers of open requests run when
        // endAll has already been through the calls.
        _transactions->transportLost(reason);
        _registrator->transportDown();
    }
    // The last step of retire(): the transport it closed is gone, so the engine goes too and no
    // reconnect is scheduled.
    if (_retiring) {
        deleteLater();
        return;
    }
    // User info and query can carry credentials, so they are kept out of the log.
    const QString url = _settings.webSocketUrl.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
    if (tlsRefused) {
        // The same certificate will be refused again: wait as a failed
        // REGISTER does, and tell the listeners once why registering fails.
        const std::chrono::milliseconds wait = _tlsBackoff.next();
        log(QStringLiteral("sip: WebSocket to %1 failed: %2; trying again in %3 s")
                .arg(url, reason)
                .arg(static_cast<double>(wait.count()) / 1000.0, 0, 'f', 1));
        if (_events.transport)
            _events.transport({TransportState::disconnected, reason});
        _registrator->connectionRefused(reason);
        _reconnect.start(wait);
        return;
    }
    log(QStringLiteral("sip: WebSocket to %1 %2: %3")
            .arg(url, was ? QStringLiteral("lost") : QStringLiteral("failed"), reason));
    if (_events.transport)
        _events.transport({TransportState::disconnected, reason});
    // Back off, with some randomness so that many clients do not return at once.
    const double jitter = 0.8 + 0.2 * QRandomGenerator::global()->generateDouble();
    // The factor lies between 0.8 and 1.0, so a back-off of 1000 ms waits 800 to 1000 ms.
    _reconnect.start(std::chrono::milliseconds(static_cast<qint64>(_backoff.count() * jitter)));
    // Doubles up to the limit: from 1 s with a maximum of 30 s the steps are 1, 2, 4, 8, 16 and
    // then 30 s. The jitter is not stored, so it does not add up over the attempts.
    _backoff = std::min(_backoff * 2, _settings.reconnectMaxDelay);
}

bool UaEngine::send(const QByteArray &bytes)
{
    return _connected && _transport && _transport->send(bytes);
}

void UaEngine::onMessage(const QByteArray &bytes)
{
    ParseResult parsed = parseMessage(bytes);
    if (!parsed.message) {
        // RFC 3261 8.2: a request we can answer hears why it was refused.
        const std::optional<Message> &request = parsed.refusedRequest;
        // An ACK gets no response, however malformed it is; it falls through to the log line with
        // the messages that cannot be answered.
        if (request && request->method != QLatin1String("ACK")) {
            // The parser's error text serves as the reason phrase with its first letter raised,
            // except for the two statuses that have a fixed phrase.
            QString reason = parsed.error;
            if (parsed.status == 505)
                reason = QStringLiteral("Version Not Supported");
            else if (parsed.status == 513)
                reason = QStringLiteral("Message Too Large");
            else if (!reason.isEmpty())
                reason[0] = reason[0].toUpper();
            log(QStringLiteral("sip: refused a malformed %1 with %2: %3")
                    .arg(request->method)
                    .arg(parsed.status)
                    .arg(parsed.error));
            answerRefused(*request, parsed.status, reason);
            return;
        }
        log(QStringLiteral("sip: dropped a malformed message: ") + parsed.error);
        return;
    }
    const Message &m = *parsed.message;
    if (m.isResponse()) {
        // A response for us has exactly our Via (RFC 3261 8.1.3.3).
        if (m.vias.size() != 1 || m.vias.first().host.compare(_viaHost, Qt::CaseInsensitive) != 0) {
            log(QStringLiteral("sip: dropped a response that is not ours"));
            return;
        }
    }
    // Requests come here without a Via check; the layer sorts out ACKs, retransmissions and new
    // requests.
    _transactions->receive(m);
}

void UaEngine::onTooLarge(const QByteArray &head)
{
    // What was kept of it may hold the start line and the headers a
    // response needs (RFC 3261 21.5.14: 513).
    const qsizetype end = head.indexOf("\r\n\r\n");
    // Only the part up to and including the blank line is parsed: if it starts at offset 300, the
    // first 304 bytes are used. Without a blank line the headers are incomplete, and the empty
    // result leads to the drop below.
    const ParseResult parsed = end < 0 ? ParseResult{} : parseMessage(QByteArrayView(head).first(end + 4));
    const std::optional<Message> &request = parsed.message ? parsed.message : parsed.refusedRequest;
    // Answering a response or an ACK would break the protocol, so those are only logged.
    if (!request || !request->isRequest() || request->method == QLatin1String("ACK")) {
        log(QStringLiteral("sip: dropped a message over %1 octets").arg(maxMessageSize));
        return;
    }
    log(QStringLiteral("sip: refused a %1 over %2 octets with 513").arg(request->method).arg(maxMessageSize));
    answerRefused(*request, 513, QStringLiteral("Message Too Large"));
}

void UaEngine::answerRefused(const Message &request, int status, const QString &reason)
{
    // Sent outside any transaction, since none was created for the refused request; a
    // retransmission of it is therefore parsed and answered afresh.
    const QString tag = TransactionLayer::randomToken(6);
    _transactions->sendDirect(TransactionLayer::makeResponse(request, status, reason, tag));
}

// The checks run from general to specific, and each way out must either answer the transaction or
// leave it to the call manager. A transaction that nobody answers would stay in the layer's map
// until the transport is lost.
void UaEngine::onRequest(ServerTransaction *t)
{
    const Message &req = t->request();
    const QString tag = TransactionLayer::randomToken(6);
    if (!req.requestUri.isSip()) {
        t->respond(t->makeResponse(416, QStringLiteral("Unsupported URI Scheme"), tag));
        return;
    }
    QStringList unsupported;
    // Session timers are the one extension accepted here: "Require: timer, 100rel" is refused with
    // "Unsupported: 100rel".
    for (const QString &option : req.listValues(u"Require")) {
        if (option.compare(u"timer", Qt::CaseInsensitive) != 0)
            unsupported << option;
    }
    // RFC 3261 has Require ignored in a CANCEL, because refusing it would leave the INVITE
    // running.
    if (!unsupported.isEmpty() && req.method != QLatin1String("CANCEL")) {
        Message r = t->makeResponse(420, QStringLiteral("Bad Extension"), tag);
        r.addHeader(QStringLiteral("Unsupported"), unsupported.join(QStringLiteral(", ")));
        t->respond(r);
        return;
    }
    // True means the call manager has taken charge of the transaction, so nothing more may be sent
    // for it here.
    if (_calls->takeRequest(t))
        return;
    if (req.method == QLatin1String("OPTIONS")) {
        Message r = t->makeResponse(200, QStringLiteral("OK"), tag);
        r.addHeader(QStringLiteral("Allow"), QString::fromLatin1(allowedMethods));
        r.addHeader(QStringLiteral("Accept"), QStringLiteral("application/sdp, text/plain"));
        if (!_settings.userAgent.isEmpty())
            r.addHeader(QStringLiteral("Server"), _settings.userAgent);
        t->respond(r);
        return;
    }
    // Requests that only mean something inside a dialog, and this one is not ours.
    if (req.method == QLatin1String("BYE") || req.method == QLatin1String("NOTIFY") ||
        req.method == QLatin1String("INFO") || req.method == QLatin1String("UPDATE")) {
        t->respond(t->makeResponse(481, QStringLiteral("Call/Transaction Does Not Exist"), tag));
        return;
    }
    // What remains is a method that neither the call manager nor the engine handles outside a
    // call.
    t->respond(t->makeMethodRefusal(tag));
}

void UaEngine::retire()
{
    if (_retiring)
        return;
    if (QCoreApplication::closingDown() || !QCoreApplication::instance()) {
        // The application is being torn down (for example while it drops the
        // events still queued, one of which held the last reference to our
        // agent): no event loop runs again, and posting or deleting a QObject
        // now would wait forever on the lock the teardown holds. The process
        // ends; so does the engine.
        _retiring = true;
        return;
    }
    _retiring = true;
    // Cleared before the calls are ended, so the listeners hear nothing of the shutdown and
    // whatever their callbacks hold is released now.
    _events = {};
    _calls->hooks = {};
    // The peers hear the end of every call (BYE, CANCEL, 486) before we go.
    _calls->endAll(Originator::local, QStringLiteral("Stopped"));
    // A pending retry would otherwise open a new connection for an engine that is about to go.
    _reconnect.stop();
    // May run twice, from the registration event and from the timer below, so it holds a QPointer
    // and does nothing once the engine is gone. A transport that is still connecting is not closed
    // first; it goes with the engine.
    auto finish = [self = QPointer<UaEngine>(this)] {
        if (!self)
            return;
        if (self->_transport && self->_transport->isOpen())
            self->_transport->close(); // closed() deletes the engine
        else
            self->deleteLater();
    };
    if (_connected && _registrator->isRegistered()) {
        // Replaced before unregister() is called, so that an event raised during that call is not
        // missed. The first registration event of any state counts, a failure included.
        _registrator->onEvent = [finish](const RegistrationStateEvent &) { finish(); };
        _registrator->unregister();
        // A registrar that does not answer does not hold the engine for long.
        QTimer::singleShot(2000, this, finish);
        return;
    }
    // Without a registration there is no answer to wait for, so the engine closes at once.
    finish();
}

} // namespace platform::sip
