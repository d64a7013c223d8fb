#include "platform/sip/call_manager.h"

#include "platform/sip/sip_call.h"
#include "platform/sip/transaction.h"

#include <QTimer>

namespace platform::sip {

CallManager::CallManager(TransactionLayer *transactions, CallIdentity identity, std::shared_ptr<MediaEndpoint> media,
                         QObject *parent)
    : QObject(parent), _transactions(transactions), _identity(std::move(identity)), _media(std::move(media))
{
    if (auto c = parseSingleNameAddr(_identity.contact))
        _contact = *c;
}

CallManager::~CallManager() = default;

CallManager::Scope::Scope(CallManager *manager, bool network)
    : _hook(manager ? manager->hooks.scope : std::function<void(bool, bool)>()), _network(network)
{
    if (_hook)
        _hook(true, _network);
}

CallManager::Scope::~Scope()
{
    if (_hook)
        _hook(false, _network);
}

Via CallManager::newVia() const
{
    Via via;
    via.transport = _identity.viaTransport;
    via.host = _identity.viaHost;
    via.params.set(QStringLiteral("branch"), TransactionLayer::newBranch());
    return via;
}

void CallManager::report(const std::shared_ptr<SipCall> &call, const CallStateEvent &event)
{
    if (hooks.event)
        hooks.event(call, event);
}

void CallManager::takeMessage(ServerTransaction *t, const QString &toTag)
{
    const Message &req = t->request();
    t->respond(t->makeResponse(200, QStringLiteral("OK"), toTag));
    MessageEvent e;
    e.fromUri = req.from.uri.toAor();
    e.fromDisplayName = req.from.displayName;
    e.contentType = req.contentType.isEmpty() ? QStringLiteral("text/plain") : req.contentType;
    e.body = req.bodyText();
    if (hooks.message)
        hooks.message(e);
}

void CallManager::log(const QString &line) const
{
    if (hooks.log)
        hooks.log(line);
}

void CallManager::ended(const std::shared_ptr<SipCall> &call)
{
    const std::weak_ptr<SipCall> weak = call;
    QTimer::singleShot(_identity.t1 * 64, this, [this, weak] {
        const auto c = weak.lock();
        _calls.removeIf([&](const std::shared_ptr<SipCall> &x) { return !x || x == c; });
    });
}

std::shared_ptr<SipCall> CallManager::placeCall(const Uri &target, bool voiceOnly, MediaStreamPtr localStream)
{
    auto call = std::make_shared<SipCall>(this, Direction::outgoing);
    _calls << call;
    call->startOutgoing(target, voiceOnly, std::move(localStream));
    return call;
}

bool CallManager::takeRequest(ServerTransaction *t)
{
    const Message &req = t->request();
    if (!req.to.tag().isEmpty()) {
        if (!takeInDialog(t))
            t->respond(t->makeResponse(481, QStringLiteral("Call/Transaction Does Not Exist")));
        return true;
    }
    if (req.method == QLatin1String("INVITE")) {
        takeInvite(t);
        return true;
    }
    if (req.method == QLatin1String("CANCEL")) {
        takeCancel(t);
        return true;
    }
    if (req.method == QLatin1String("MESSAGE")) {
        takeMessage(t, TransactionLayer::randomToken(6));
        return true;
    }
    return false;
}

MediaSessionConfig CallManager::mediaConfig()
{
    if (!_media)
        _media = mediaEndpoint(); // registered after the agent started
    if (!_iceMemory && _media)
        _iceMemory = _media->newIceMemory();
    MediaSessionConfig config;
    config.iceServers = _identity.iceServers;
    config.iceMemory = _iceMemory;
    return config;
}

void CallManager::registrationBegan()
{
    _iceMemory.reset();
    const MediaSessionConfig config = mediaConfig();
    if (_media && !config.iceServers.isEmpty())
        _media->prepare(config);
}

void CallManager::takeInvite(ServerTransaction *t)
{
    Scope scope(this, true);
    const Message &req = t->request();
    for (const auto &c : _calls) {
        if (!c->isSameInvite(req))
            continue;
        // The INVITE again after its transaction ended (its 2xx is being
        // sent again anyway), or a copy that came another way (RFC 3261 8.2.2.2).
        if (req.vias.value(0).branch() == c->inviteBranch()) {
            t->drop();
            return;
        }
        t->respond(t->makeResponse(482, QStringLiteral("Loop Detected"), TransactionLayer::randomToken(6)));
        return;
    }
    if (!_media)
        _media = mediaEndpoint(); // registered after the agent started
    if (!_media) {
        log(QStringLiteral("sip: no media endpoint: an incoming call was refused"));
        t->respond(t->makeResponse(480, QStringLiteral("Temporarily Unavailable"), TransactionLayer::randomToken(6)));
        return;
    }
    auto call = std::make_shared<SipCall>(this, Direction::incoming);
    _calls << call;
    if (!call->startIncoming(t))
        _calls.removeAll(call);
}

void CallManager::takeCancel(ServerTransaction *t)
{
    Scope scope(this, true);
    ServerTransaction *invite = _transactions->inviteFor(t->request());
    for (const auto &c : _calls) {
        if (invite && c->ownsInviteTransaction(invite)) {
            c->takeCancel(t);
            return;
        }
    }
    t->respond(t->makeResponse(481, QStringLiteral("Call/Transaction Does Not Exist")));
}

bool CallManager::takeInDialog(ServerTransaction *t)
{
    Scope scope(this, true);
    const Message &req = t->request();
    for (const auto &c : _calls) {
        if (c->matchesRequest(req)) {
            c->takeRequest(t);
            return true;
        }
    }
    return false;
}

void CallManager::takeAck(const Message &ack)
{
    Scope scope(this, true);
    for (const auto &c : _calls) {
        if (c->matchesRequest(ack)) {
            c->takeAck(ack);
            return;
        }
    }
}

void CallManager::takeStrayResponse(const Message &response)
{
    Scope scope(this, true);
    if (response.cseq.method == QLatin1String("INVITE") && response.status >= 200 && response.status < 300) {
        for (const auto &c : _calls) {
            if (c->matchesResponse(response)) {
                c->takeStray2xx(response);
                return;
            }
        }
    }
    log(QStringLiteral("sip: dropped a response no request of ours wanted"));
}

void CallManager::endAll(Originator originator, const QString &cause)
{
    Scope scope(this, true);
    const auto calls = _calls;
    for (const auto &c : calls) {
        if (!c->isEnded())
            c->terminate(originator, cause);
    }
}

std::optional<DigestChallenge> CallManager::challengeOf(const Message &response) const
{
    const bool proxy = response.status == 407;
    const std::optional<DigestChallenge> challenge =
        DigestChallenge::pick(response.headerValues(proxy ? u"Proxy-Authenticate" : u"WWW-Authenticate"), proxy);
    if (!challenge)
        return std::nullopt;
    const QString ours = _registrarRealm.isEmpty() ? _identity.aor.host() : _registrarRealm;
    if (challenge->realm != ours) {
        log(QStringLiteral("sip: a %1 challenge to %2 from another realm (\"%3\") was not answered")
                .arg(response.status)
                .arg(response.cseq.method, challenge->realm));
        return std::nullopt;
    }
    return challenge;
}

bool CallManager::authorize(Message &request, DigestAuthenticator &auth) const
{
    if (!auth.hasChallenge())
        return false;
    const auto [name, value] =
        auth.authorize(request.method, request.requestUri.toString(), _identity.authUser, _identity.password);
    request.setHeader(name, value);
    return true;
}

void CallManager::sendRequest(Message request, std::shared_ptr<DigestAuthenticator> auth,
                              std::function<quint32()> renumber, std::function<void(const Message &)> done)
{
    sendRequestAttempt(std::move(request), std::move(auth), std::move(renumber), std::move(done), 0);
}

void CallManager::sendRequestAttempt(Message request, std::shared_ptr<DigestAuthenticator> auth,
                                     std::function<quint32()> renumber, std::function<void(const Message &)> done,
                                     int round)
{
    const QPointer<CallManager> self(this);
    _transactions->sendRequest(
        request,
        [self, request, auth, renumber, done, round](const Message &r) {
            if (r.status < 200 || !self)
                return;
            if ((r.status == 401 || r.status == 407) && auth && round < 2) {
                const auto challenge = self->challengeOf(r);
                if (challenge && (round == 0 || challenge->stale)) {
                    auth->setChallenge(*challenge);
                    Message next = request;
                    next.vias = {self->newVia()};
                    next.cseq.number = renumber ? renumber() : request.cseq.number + 1;
                    next.removeHeaders(u"Authorization");
                    next.removeHeaders(u"Proxy-Authorization");
                    self->authorize(next, *auth);
                    self->sendRequestAttempt(next, auth, renumber, done, round + 1);
                    return;
                }
            }
            if (done)
                done(r);
        },
        [done](int status, const QString &reason) {
            if (done)
                done(Message::response(status, reason));
        });
}

void CallManager::sendMessage(const Uri &target, const QString &contentType, const QString &body,
                              std::function<void(const MessageResult &)> done)
{
    Message m = Message::request(QStringLiteral("MESSAGE"), target);
    m.vias << newVia();
    m.from.uri = _identity.aor;
    m.from.displayName = _identity.displayName;
    m.from.params.set(QStringLiteral("tag"), TransactionLayer::randomToken(6));
    m.to.uri = target;
    m.callId = TransactionLayer::randomToken(12);
    m.cseq = {1, QStringLiteral("MESSAGE")};
    if (!_identity.userAgent.isEmpty())
        m.addHeader(QStringLiteral("User-Agent"), _identity.userAgent);
    m.contentType = contentType;
    m.body = body.toUtf8();
    sendRequest(m, std::make_shared<DigestAuthenticator>(), {}, [done](const Message &r) {
        if (done)
            done(MessageResult{r.status, r.reason});
    });
}

} // namespace platform::sip
