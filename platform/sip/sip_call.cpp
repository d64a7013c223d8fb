/*
 * Runs the signalling of one SIP call, placed or taken, from the first INVITE to the BYE. An
 * outgoing call goes from startOutgoing through opFirstOffer and sendInvite to onInviteResponse;
 * an incoming one from startIncoming through answer and opAnswer to send2xx and takeAck. _phase
 * decides what a message or a hangup does. Media work runs in queued coroutines, which look at
 * _phase again after waiting, as the call may have ended meanwhile. finish makes the final report
 * once, yet a held CANCEL or BYE can still leave after it.
 */
#include "platform/sip/sip_call.h"

#include "platform/sip/call_manager.h"
#include "platform/sip/transaction.h"

#include <QRandomGenerator>

#include <algorithm>

namespace platform::sip {

namespace {

// A response that makes a dialog carries the request's Record-Route, as
// written (RFC 3261 12.1.1).
void copyRecordRoute(const Message &request, Message &response)
{
    // The values are added in the order of the request, because the peer builds the dialog's route
    // from that order.
    for (const QString &value : request.headerValues(u"Record-Route"))
        response.addHeader(QStringLiteral("Record-Route"), value);
}

// Tells the states that _state remembers from passing events such as STREAM, which are reported
// but leave _state as it was.
bool isSessionState(CallState s)
{
    switch (s) {
    case CallState::CALL_INITIATION:
    case CallState::CONNECTING:
    case CallState::PROGRESS:
    case CallState::ACCEPTED:
    case CallState::CONFIRMED:
    case CallState::ENDED:
    case CallState::FAILED:
        return true;
    default:
        return false;
    }
}

// "488 Not Acceptable Here" and why, as a Reason header says it (RFC 3326).
QString notAcceptableReason(const QString &why)
{
    // The text is quoted because it contains spaces, which a bare parameter value may not.
    return QStringLiteral("SIP;cause=488;text=") + grammar::quote(why);
}

} // namespace

// Only sets fields: shared_from_this cannot be used before a shared_ptr owns the object, so the
// first reports wait for startOutgoing or startIncoming.
SipCall::SipCall(CallManager *manager, Direction direction)
    : _manager(manager), _direction(direction),
      _phase(direction == Direction::incoming ? Phase::ringing : Phase::initiating)
{
}

// Covers a call that is destroyed without having gone through finish.
SipCall::~SipCall()
{
    if (_media)
        _media->close();
}

// ------------------------------------------------------------------ events

void SipCall::report(CallState state, Originator originator, int status, const QString &cause, MediaStreamPtr stream,
                     bool audio, bool video)
{
    // _state changes before the event goes out, so a listener that asks for the state during the
    // event sees the new one.
    if (isSessionState(state))
        _state = state;
    CallStateEvent e;
    e.state = state;
    e.originator = originator;
    e.audio = audio;
    e.video = video;
    e.stream = std::move(stream);
    e.statusCode = status;
    e.cause = cause;
    // Without a manager the event is dropped, while _state has still been updated.
    if (_manager)
        _manager->report(shared_from_this(), e);
}

// Ends the call locally and sends nothing itself: callers send the CANCEL, BYE or refusal that
// fits. A second call has no effect, so the first cause reported is the one that stands.
void SipCall::finish(CallState state, Originator originator, int status, const QString &cause)
{
    if (_phase == Phase::ended)
        return;
    // Set before the clean-up and the report, so that a hangup made from within the final event
    // finds the call ended already.
    _phase = Phase::ended;
    // This one test stands for both timers, so _expiryTimer must exist whenever _sessionTimer
    // does.
    if (_sessionTimer) {
        _sessionTimer->stop();
        _expiryTimer->stop();
    }
    _infoDtmf.clear();
    _transfer = {};
    closeMedia();
    report(state, originator, status, cause);
    // Comes after the report, so that the last event is delivered before the manager is told that
    // the call is over.
    if (_manager)
        _manager->ended(shared_from_this());
}

bool SipCall::alive() const
{
    return _phase != Phase::ended && _manager;
}

void SipCall::log(const QString &line) const
{
    if (_manager)
        _manager->log(line);
}

// Throws CallError with a text that names the refused action. waitingAck counts as established:
// our 2xx has gone out, and just its ACK is due.
void SipCall::requireEstablished(const char *what) const
{
    if (!_manager)
        throw CallError(std::string("cannot ") + what + ": the agent was stopped");
    if (_phase == Phase::ended)
        throw CallError(std::string("cannot ") + what + ": the call has ended");
    if (_phase != Phase::confirmed && _phase != Phase::waitingAck)
        throw CallError(std::string("cannot ") + what + ": the call is not established");
}

// The dialog's remote party has precedence. Before there is a dialog, an outgoing call shows the
// target, which a followed redirect replaces, and an incoming one the From of its INVITE.
QString SipCall::remoteIdentity() const
{
    if (_dialog)
        return _dialog->remoteUri.uri.user();
    return _direction == Direction::outgoing ? _target.user() : _invite.from.uri.user();
}

QString SipCall::remoteDisplayName() const
{
    if (_dialog)
        return _dialog->remoteUri.displayName;
    return _direction == Direction::outgoing ? QString() : _invite.from.displayName;
}

// ---------------------------------------------------------- outgoing INVITE

void SipCall::startOutgoing(const Uri &target, bool voiceOnly, MediaStreamPtr localStream)
{
    _target = target;
    _voiceOnly = voiceOnly;
    _localStream = std::move(localStream);
    // Call-ID and tag are made once and kept through authentication retries and redirects;
    // matchesResponse recognises our responses by them.
    _callId = TransactionLayer::randomToken(12);
    _localTag = TransactionLayer::randomToken(6);
    _phase = Phase::initiating;
    report(CallState::CALL_INITIATION, Originator::local);
    if (_localStream)
        report(CallState::STREAM, Originator::local, 0, {}, _localStream);
    // The queued step holds a shared_ptr, so the call cannot be destroyed before the step has run.
    const auto self = shared_from_this();
    queueMedia([self] { return self->opFirstOffer(); });
}

// Gets the offer from the media session, then builds and sends the first INVITE. Errors are kept
// as text and handled after the try block, where the phase is checked first.
QCoro::Task<void> SipCall::opFirstOffer()
{
    QString offer;
    QString error;
    try {
        ensureMedia(!_voiceOnly);
        // The local copy keeps the session alive across the wait, even if finish lets go of _media
        // in the meantime.
        const std::shared_ptr<MediaSession> media = _media;
        offer = co_await media->createOffer(MediaDirection::sendrecv);
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    CallManager::Scope scope(_manager, true);
    // Hung up while the offer was being made: finish has reported that already, and no INVITE may
    // leave now.
    if (_phase != Phase::initiating || !_manager)
        co_return;
    if (!error.isEmpty()) {
        log(QStringLiteral("sip: call %1: no offer: %2").arg(_callId, error));
        finish(CallState::FAILED, Originator::system, 0, QStringLiteral("Media error: ") + error);
        co_return;
    }
    _localSdp = offer;

    const CallIdentity &id = _manager->identity();
    Message m = Message::request(QStringLiteral("INVITE"), _target);
    m.vias << _manager->newVia();
    m.from.uri = id.aor;
    m.from.displayName = id.displayName;
    m.from.params.set(QStringLiteral("tag"), _localTag);
    m.to.uri = _target;
    m.callId = _callId;
    m.cseq = {1, QStringLiteral("INVITE")};
    m.contacts << _manager->contact();
    m.addHeader(QStringLiteral("Allow"), QString::fromLatin1(allowedMethods));
    m.addHeader(QStringLiteral("Supported"), QStringLiteral("timer"));
    if (!id.userAgent.isEmpty())
        m.addHeader(QStringLiteral("User-Agent"), id.userAgent);
    m.contentType = QStringLiteral("application/sdp");
    m.body = offer.toUtf8();
    // Kept as the pending request: the dialog, the CANCEL, the ACK's credentials and later retries
    // are all derived from it.
    _invite = m;
    _phase = Phase::inviting;
    // Reported before sending, so that CONNECTING comes ahead of whatever a response brings.
    report(CallState::CONNECTING, Originator::local);
    sendInvite();
}

// Sends _invite as it stands. The callbacks hold a weak pointer, so a transaction does not keep
// the call alive, and they compare the branch: once a retry or redirect has replaced _invite with
// one under a new Via, late results of the old transaction are ignored.
void SipCall::sendInvite()
{
    if (!_manager)
        return;
    const std::weak_ptr<SipCall> weak = weak_from_this();
    const QString branch = _invite.vias.value(0).branch();
    _manager->transactions()->sendInvite(
        _invite,
        [weak, branch](const Message &r) {
            const auto self = weak.lock();
            if (!self || self->_invite.vias.value(0).branch() != branch)
                return;
            CallManager::Scope scope(self->_manager, true);
            self->onInviteResponse(r);
        },
        [weak, branch](int status, const QString &reason) {
            const auto self = weak.lock();
            if (!self || self->_invite.vias.value(0).branch() != branch)
                return;
            CallManager::Scope scope(self->_manager, true);
            self->onInviteFailure(status, reason);
        });
}

// Sorts responses by class: provisional ones build the early dialog, a 2xx goes to onInvite2xx, a
// challenge or redirect may send a new INVITE, and what is left fails the call.
void SipCall::onInviteResponse(const Message &r)
{
    const int status = r.status;
    if (status < 200) {
        // A 100 counts too: it is enough to allow a CANCEL, although the phase stays at inviting.
        _gotProvisional = true;
        if (_phase == Phase::ended) {
            // Hung up before any answer: the CANCEL may go now (RFC 3261 9.1).
            if (_cancelWanted) {
                _cancelWanted = false;
                sendCancel();
            }
            return;
        }
        if (status == 100)
            return;
        // A provisional response with another To tag comes from another fork, and its dialog
        // replaces the early one held so far.
        if (!r.to.tag().isEmpty() && (!_dialog || _dialog->remoteTag != r.to.tag()))
            _dialog = Dialog::asUac(_invite, r);
        _phase = Phase::early;
        // Just the first early answer is applied; onInvite2xx decides whether the final one
        // differs from it.
        if (sdp::carriesSdp(r) && !_remoteAnswered)
            applyRemoteAnswer(QString::fromUtf8(r.body), false);
        if (_phase == Phase::ended)
            return; // the media could not take the answer
        report(CallState::PROGRESS, Originator::remote, status, r.reason);
        return;
    }
    if (status < 300) {
        onInvite2xx(r);
        return;
    }
    if ((status == 401 || status == 407) && _phase != Phase::ended && _manager) {
        const auto challenge = _manager->challengeOf(r);
        // The first challenge is always tried. A further one counts only if marked stale, meaning
        // that the nonce and not the password was refused: rounds 1 and 2 may go on, and at 3 the
        // call fails.
        if (challenge && (_inviteAuthRounds == 0 || (challenge->stale && _inviteAuthRounds < 3))) {
            ++_inviteAuthRounds;
            _auth->setChallenge(*challenge);
            Message next = _invite;
            // The retry is a new transaction in the same call: new branch, next CSeq number, and
            // the old credentials removed so that they do not stand beside the new ones.
            next.vias = {_manager->newVia()};
            next.cseq.number = _invite.cseq.number + 1;
            next.removeHeaders(u"Authorization");
            next.removeHeaders(u"Proxy-Authorization");
            _manager->authorize(next, *_auth);
            _invite = next;
            // Starts over, since no provisional response has come for the new transaction yet.
            _gotProvisional = false;
            sendInvite();
            return;
        }
    }
    if (_phase == Phase::ended)
        return; // the 487 of our CANCEL, or a failure after we gave up
    if (status < 400 && followRedirect(r))
        return;
    // The call shows that it was forwarded only where it failed.
    const bool forwarded = status < 400 || !_triedTargets.isEmpty();
    // A 3xx that was not followed, or a failure at a target reached by redirect, gets the prefix.
    // A plain 486 from the first target keeps just its reason.
    finish(CallState::FAILED, Originator::remote, status,
           forwarded ? QStringLiteral("Call forwarded: ") + r.reason : r.reason);
}

// Returns true once a new INVITE is on its way. On false nothing has been changed, and the caller
// fails the call with the redirect's own status.
bool SipCall::followRedirect(const Message &r)
{
    constexpr int maxRedirects = 5;
    if (!_manager)
        return false;
    // _triedTargets grows by one for each redirect followed, so five are followed and the sixth is
    // refused.
    if (_triedTargets.size() >= maxRedirects) {
        log(QStringLiteral("sip: call %1: %2 redirects: the next is not followed").arg(_callId).arg(maxRedirects));
        return false;
    }
    // An early answer was set: its media are another party's.
    if (_remoteAnswered) {
        log(QStringLiteral("sip: call %1: redirected after an early answer: not followed").arg(_callId));
        return false;
    }
    // Highest q first (RFC 3261 8.1.3.4); a missing q counts as 1.
    QList<NameAddr> contacts = r.contacts;
    const auto q = [](const NameAddr &c) {
        bool ok = false;
        const double v = c.params.get(u"q").value_or(QStringLiteral("1")).toDouble(&ok);
        // A q that is not a number sorts last, as 0.
        return ok ? v : 0.0;
    };
    // Stable, so contacts of equal q keep the server's order: q=0.5, none, q=1.0 becomes none,
    // q=1.0, q=0.5.
    std::stable_sort(contacts.begin(), contacts.end(),
                     [&q](const NameAddr &a, const NameAddr &b) { return q(a) > q(b); });
    for (const NameAddr &contact : contacts) {
        // sip or sips only; then the checks of a dialled target (a valid
        // host, no headers).
        const QString scheme = contact.uri.scheme().toLower();
        if (scheme != QLatin1String("sip") && scheme != QLatin1String("sips"))
            continue;
        const auto next = targetUri(contact.uri.toString(), _manager->identity().aor.host());
        if (!next)
            continue;
        const auto sameAs = [&next](const Uri &u) { return u.sameAddress(*next); };
        // The present target is not yet in _triedTargets, so it is compared separately.
        if (sameAs(_target) || std::any_of(_triedTargets.cbegin(), _triedTargets.cend(), sameAs))
            continue; // a loop
        log(QStringLiteral("sip: call %1: %2 %3: the call follows the redirect")
                .arg(_callId)
                .arg(r.status)
                .arg(r.reason));
        // The old target must be stored before it is overwritten, or a redirect back to it would
        // not be seen as a loop.
        _triedTargets << _target;
        _target = *next;
        // A new request for the new target: same Call-ID, tags and offer.
        Message m = _invite;
        m.requestUri = _target;
        m.vias = {_manager->newVia()};
        m.cseq.number = _invite.cseq.number + 1;
        m.removeHeaders(u"Authorization");
        m.removeHeaders(u"Proxy-Authorization");
        _invite = m;
        // The early dialog and the count of challenges belong to the old target; the new one may
        // ask for credentials again.
        _dialog.reset();
        _gotProvisional = false;
        _inviteAuthRounds = 0;
        _phase = Phase::inviting;
        sendInvite();
        // The first usable contact is the one tried: the remaining contacts are not kept for a
        // later attempt.
        return true;
    }
    log(QStringLiteral("sip: call %1: %2 %3 names no target to follow").arg(_callId).arg(r.status).arg(r.reason));
    return false;
}

// Called when the transaction itself fails, so the originator is the system and not the peer. A
// CANCEL still waiting is dropped, as there is no request left for it to stop.
void SipCall::onInviteFailure(int status, const QString &reason)
{
    _cancelWanted = false;
    if (_phase == Phase::ended)
        return;
    log(QStringLiteral("sip: call %1: INVITE failed: %2 %3").arg(_callId).arg(status).arg(reason));
    finish(CallState::FAILED, Originator::system, status, reason);
}

// Handles a 2xx from the running transaction as well as one passed on by takeStray2xx. The order
// matters: dialog, ACK, then the checks that may end the call with a BYE.
void SipCall::onInvite2xx(const Message &r)
{
    _cancelWanted = false;
    // Applies just when the dialog is confirmed. An early dialog with another tag is simply
    // replaced below, since the fork that answers first wins.
    if (_dialog && !_dialog->early && _dialog->remoteTag != r.to.tag()) {
        // A second fork answered too: take it and leave it (RFC 3261 13.2.2.4).
        Dialog other = Dialog::asUac(_invite, r);
        other.early = false;
        Message ack = other.makeRequest(QStringLiteral("ACK"), _invite.cseq.number);
        ack.vias << _manager->newVia();
        _manager->transactions()->sendDirect(ack);
        Message bye = other.makeRequest(QStringLiteral("BYE"));
        bye.vias << _manager->newVia();
        // The callbacks are empty because the outcome of this BYE changes nothing for the call.
        _manager->sendRequest(bye, _auth, {}, {});
        return;
    }
    // Built anew from the 2xx, even if an early dialog exists, because the final response settles
    // the remote target and the route.
    Dialog d = Dialog::asUac(_invite, r);
    d.early = false;
    _dialog = d;
    // Sent even if the call has ended: without an ACK the peer would go on repeating its 2xx.
    sendAck(r, _invite.cseq.number);
    if (_phase == Phase::ended) {
        // Answered as we cancelled: the call is ours to end.
        sendBye();
        return;
    }
    const bool hasDescription = sdp::carriesSdp(r);
    if (!hasDescription && !_remoteAnswered) {
        // Must be set before sendBye, which copies it into the Reason header.
        _byeReason = notAcceptableReason(QStringLiteral("No session description in the answer"));
        sendBye();
        finish(CallState::FAILED, Originator::remote, r.status, QStringLiteral("No session description in the answer"));
        return;
    }
    sessionTimerFromResponse(r);
    learnPeerAllow(r);
    // Confirmed first: an answer the media cannot take ends the call with a BYE.
    _phase = Phase::confirmed;
    if (hasDescription) {
        const QString answer = QString::fromUtf8(r.body);
        if (!_remoteAnswered)
            applyRemoteAnswer(answer, false);
        else if (sdp::read(answer).origin != _remoteInfo.origin)
            applyRemoteAnswer(answer, true);
        // The media refused the answer and the call has been reported as ended, so ACCEPTED must
        // not follow.
        if (_phase == Phase::ended)
            return;
    }
    report(CallState::ACCEPTED, Originator::remote, r.status, r.reason);
    report(CallState::CONFIRMED, Originator::local);
    pumpReinvite();
}

// The signalling facts, such as the remote hold, are updated at once, while the media session
// takes the description later from its queue. replaceEarly affects the log alone.
void SipCall::applyRemoteAnswer(const QString &description, bool replaceEarly)
{
    if (replaceEarly)
        log(QStringLiteral("sip: call %1: the final answer differs from the early one").arg(_callId));
    _remoteAnswered = true;
    _remoteSdp = description;
    _remoteInfo = sdp::read(description);
    _remoteHold = sdp::holdsUs(_remoteInfo.direction);
    const auto self = shared_from_this();
    queueMedia([self, description] { return self->opSetRemoteAnswer(description); });
}

// Takes the description by value: a coroutine that is suspended cannot rely on a reference to its
// caller's string.
QCoro::Task<void> SipCall::opSetRemoteAnswer(QString description)
{
    QString error;
    try {
        const std::shared_ptr<MediaSession> media = _media;
        if (!media)
            co_return;
        co_await media->setRemote(description, false);
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    // A refusal that arrives after the end of the call is of no interest: the media are being
    // closed anyway.
    if (error.isEmpty() || _phase == Phase::ended)
        co_return;
    CallManager::Scope scope(_manager, true);
    log(QStringLiteral("sip: call %1: the answer was refused: %2").arg(_callId, error));
    _byeReason = notAcceptableReason(error);
    // terminate picks the message by phase: a CANCEL if this was an early answer, a BYE once the
    // call is confirmed.
    terminate(Originator::system, QStringLiteral("Media error: ") + error);
}

// A CANCEL is matched to its INVITE by the branch, so _invite must still be the request that is
// pending.
void SipCall::sendCancel()
{
    if (!_manager)
        return;
    _manager->transactions()->cancelInvite(_invite);
}

// Takes the CSeq number from the caller because an ACK repeats the number of its INVITE instead of
// using the dialog's next one. The Via is new, as the ACK of a 2xx is a transaction of its own.
void SipCall::sendAck(const Message &invite2xx, quint32 cseq)
{
    if (!_manager || !_dialog)
        return;
    Q_UNUSED(invite2xx);
    Message ack = _dialog->makeRequest(QStringLiteral("ACK"), cseq);
    ack.vias << _manager->newVia();
    // The ACK of a 2xx carries the INVITE's credentials (RFC 3261 13.2.2.4).
    for (const QString &name : {QStringLiteral("Authorization"), QStringLiteral("Proxy-Authorization")}) {
        for (const QString &value : _invite.headerValues(name))
            ack.addHeader(name, value);
    }
    if (!_manager->identity().userAgent.isEmpty())
        ack.addHeader(QStringLiteral("User-Agent"), _manager->identity().userAgent);
    // Kept so that takeStray2xx can repeat the very same ACK.
    _ack = ack;
    _manager->transactions()->sendDirect(ack);
}

// Takes a 2xx that no longer has a transaction: a repeat of the one we acknowledged, an answer
// from another fork, or one that fits neither and is just logged.
void SipCall::takeStray2xx(const Message &r)
{
    if (!_manager)
        return;
    if (_ack && _dialog && r.to.tag() == _dialog->remoteTag && r.cseq.number == _ack->cseq.number) {
        // Our ACK was lost on the way: send it again for each retransmission.
        _manager->transactions()->sendDirect(*_ack);
        return;
    }
    // The same INVITE answered under another To tag: onInvite2xx acknowledges that fork and ends
    // it.
    if (_direction == Direction::outgoing && r.cseq.number == _invite.cseq.number && _dialog &&
        r.to.tag() != _dialog->remoteTag) {
        onInvite2xx(r);
        return;
    }
    log(QStringLiteral("sip: call %1: dropped a stray %2").arg(_callId).arg(r.status));
}

// ---------------------------------------------------------- incoming INVITE

bool SipCall::startIncoming(ServerTransaction *t)
{
    // Returns false if the INVITE was refused. The checks stand before the first report and before
    // _inviteTx is set, so a refused call raises no events here.
    const Message &req = t->request();
    _invite = req;
    _callId = req.callId;
    // Made before the checks, since the refusals carry it as their To tag too.
    _localTag = TransactionLayer::randomToken(6);
    // Nothing rings for a call whose end could not be reached.
    if (const auto fault = Dialog::contactFault(req)) {
        t->respond(t->makeResponse(fault->first, fault->second, _localTag));
        return false;
    }
    if (sessionIntervalTooSmall(req)) {
        refuseSessionInterval(t);
        return false;
    }
    if (!req.body.isEmpty()) {
        if (!sdp::isSdpType(req.contentType)) {
            Message r = t->makeResponse(415, QStringLiteral("Unsupported Media Type"), _localTag);
            r.addHeader(QStringLiteral("Accept"), QStringLiteral("application/sdp"));
            t->respond(r);
            return false;
        }
        _remoteInfo = sdp::read(QString::fromUtf8(req.body));
        if (!_remoteInfo.valid) {
            t->respond(t->makeResponse(488, QStringLiteral("Not Acceptable Here"), _localTag));
            return false;
        }
        // An offer that no media session could take is refused before anything rings.
        const auto refusal =
            _manager->media() ? _manager->media()->refuseOffer(QString::fromUtf8(req.body)) : std::nullopt;
        if (refusal) {
            log(QStringLiteral("sip: call %1: the offer was refused: %2").arg(_callId, refusal->text));
            refuseOffer(t, refusal->warnCode, refusal->text);
            return false;
        }
        _remoteSdp = QString::fromUtf8(req.body);
        _remoteHold = sdp::holdsUs(_remoteInfo.direction);
    } else {
        // An INVITE without a body leaves the offer to us: it goes into the 2xx, and the answer
        // comes back in the ACK.
        _lateOffer = true;
    }
    // Held while the INVITE awaits its final response; reject and opAnswer clear it once that is
    // sent.
    _inviteTx = t;
    _dialog = Dialog::asUas(req, _localTag);
    learnPeerAllow(req);
    t->respond(t->makeResponse(100, QStringLiteral("Trying")));
    // While it rings the media layer finds out about the ICE servers, so
    // that answering sends the 2xx at once.
    if (_manager && _manager->media())
        _manager->media()->prepare(_manager->mediaConfig());
    _phase = Phase::ringing;
    report(CallState::CALL_INITIATION, Originator::remote);

    // Unlike the 100, the 180 carries our tag, Record-Route and Contact, which the caller needs
    // for an early dialog.
    Message ringing = t->makeResponse(180, QStringLiteral("Ringing"), _localTag);
    copyRecordRoute(req, ringing);
    ringing.contacts << _manager->contact();
    t->respond(ringing);
    report(CallState::PROGRESS, Originator::local, 180, QStringLiteral("Ringing"));
    if (req.expires) {
        // Owned by _context and tied to the call by a weak pointer, so the timer does not keep the
        // call alive.
        auto *expiry = new QTimer(&_context);
        expiry->setSingleShot(true);
        const std::weak_ptr<SipCall> weak = weak_from_this();
        QObject::connect(expiry, &QTimer::timeout, expiry, [weak] {
            if (const auto self = weak.lock())
                self->inviteExpired();
        });
        // Widened before multiplying, then capped to what a timer's 32-bit count can hold: 180 s
        // gives 180000 ms, while 3000000 s would give 3000000000 ms and is cut to 2147483647,
        // about 24.8 days.
        expiry->start(std::chrono::milliseconds(std::min<qint64>(qint64(*req.expires) * 1000, 0x7fffffff)));
    }
    return true;
}

void SipCall::inviteExpired()
{
    // The timer is not stopped when the call is answered or ends, so it may fire in a later phase
    // and must then do nothing.
    if (_phase != Phase::ringing && _phase != Phase::answering)
        return;
    CallManager::Scope scope(_manager, true);
    reject(487, QStringLiteral("Request Terminated"));
    finish(CallState::FAILED, Originator::remote, 487, QStringLiteral("Expired"));
}

// Recognises the first INVITE when it arrives again by another path. A re-INVITE carries our tag
// in its To header and so does not match.
bool SipCall::isSameInvite(const Message &invite) const
{
    return _direction == Direction::incoming && invite.callId == _invite.callId &&
           invite.from.tag() == _invite.from.tag() && invite.cseq.number == _invite.cseq.number &&
           invite.to.tag().isEmpty();
}

bool SipCall::ownsInviteTransaction(const ServerTransaction *t) const
{
    // The test for null is needed: once _inviteTx is cleared, two null pointers would compare
    // equal.
    return t && _inviteTx == t;
}

bool SipCall::matchesRequest(const Message &request) const
{
    return _dialog && _dialog->matchesRequest(request);
}

// Leaves the To tag out, so that answers from other forks of our INVITE still find this call.
bool SipCall::matchesResponse(const Message &response) const
{
    return _direction == Direction::outgoing && response.callId == _callId && response.from.tag() == _localTag;
}

// Checks that the call can be answered, throwing CallError if not, and queues the work; the 2xx
// leaves later, from opAnswer.
void SipCall::answer(bool voiceOnly, MediaStreamPtr localStream)
{
    CallManager::Scope scope(_manager);
    if (_direction != Direction::incoming)
        throw CallError("cannot answer: not an incoming call");
    if (!_manager)
        throw CallError("cannot answer: the agent was stopped");
    if (_phase == Phase::ended)
        throw CallError("cannot answer: the call has ended");
    if (_phase != Phase::ringing)
        throw CallError("cannot answer: the call was answered already");
    _voiceOnly = voiceOnly;
    _localStream = std::move(localStream);
    // Changed before the work is queued, so that a second answer is refused while the first is
    // still under way.
    _phase = Phase::answering;
    if (_localStream)
        report(CallState::STREAM, Originator::local, 0, {}, _localStream);
    const auto self = shared_from_this();
    queueMedia([self] { return self->opAnswer(); });
}

// Makes the description for the 2xx: an offer of ours if the INVITE had none, else an answer to
// the peer's. The INVITE is accepted after the media succeed, so a media error can still be given
// as a refusal.
QCoro::Task<void> SipCall::opAnswer()
{
    QString description;
    QString error;
    try {
        // Video needs our consent and, where the peer made the offer, a video section in it.
        ensureMedia(!_voiceOnly && (_lateOffer || _remoteInfo.hasVideo));
        const std::shared_ptr<MediaSession> media = _media;
        if (_lateOffer) {
            description = co_await media->createOffer(MediaDirection::sendrecv);
        } else {
            // The peer's offer must be set before an answer to it can be created.
            co_await media->setRemote(_remoteSdp, true);
            // A peer that offers sendonly gets recvonly; one that offers sendrecv gets sendrecv.
            const MediaDirection direction = sdp::answerDirection(_remoteInfo.direction, false);
            description = co_await media->createAnswer(direction);
        }
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    CallManager::Scope scope(_manager, true);
    // A CANCEL, an expiry or a hangup during the wait has already sent the final response, and a
    // 2xx must not follow it.
    if (_phase != Phase::answering || !_inviteTx || !_manager)
        co_return;
    if (!error.isEmpty()) {
        log(QStringLiteral("sip: call %1: cannot answer: %2").arg(_callId, error));
        // 488 tells the peer that its offer cannot be used. With a late offer there was none to
        // refuse, so the fault is ours: 500.
        reject(_lateOffer ? 500 : 488,
               _lateOffer ? QStringLiteral("Server Internal Error") : QStringLiteral("Not Acceptable Here"));
        finish(CallState::FAILED, Originator::local, 0, QStringLiteral("Media error: ") + error);
        co_return;
    }
    _localSdp = description;
    // Notes the CSeq number whose ACK must bring the answer; takeAck compares against it.
    if (_lateOffer)
        _offerIn2xx = _invite.cseq.number;
    send2xx(_inviteTx, description, true);
    // The final response is out, so reject must find nothing left to refuse.
    _inviteTx = nullptr;
    _phase = Phase::waitingAck;
    report(CallState::ACCEPTED, Originator::local, 200, QStringLiteral("OK"));
}

// Serves the first INVITE (initial) and later requests in the dialog. An empty description gives a
// 2xx without a body.
void SipCall::send2xx(ServerTransaction *t, const QString &description, bool initial)
{
    if (!t || !_manager)
        return;
    const CallIdentity &id = _manager->identity();
    Message r = t->makeResponse(200, QStringLiteral("OK"), _localTag);
    if (initial)
        copyRecordRoute(t->request(), r);
    r.contacts << _manager->contact();
    r.addHeader(QStringLiteral("Allow"), QString::fromLatin1(allowedMethods));
    r.addHeader(QStringLiteral("Supported"), QStringLiteral("timer"));
    // Takes the response as well and must come before respond, so that the session timer is
    // settled in the message that is sent.
    sessionTimerFromRequest(t->request(), r);
    if (!id.userAgent.isEmpty())
        r.addHeader(QStringLiteral("Server"), id.userAgent);
    if (!description.isEmpty()) {
        r.contentType = QStringLiteral("application/sdp");
        r.body = description.toUtf8();
    }
    t->respond(r);
    // The transaction layer resends a non-INVITE 2xx itself; an INVITE's is ours until its ACK.
    if (t->isInvite())
        startRetransmit(r);
}

// Repeats the 2xx until stopRetransmit is called for its CSeq number or the time runs out. Entries
// are kept by that number, so the 2xx of a re-INVITE is tracked apart from the first.
void SipCall::startRetransmit(const Message &response)
{
    const quint32 cseq = response.cseq.number;
    stopRetransmit(cseq);
    Retransmit rt;
    rt.cseq = cseq;
    rt.bytes = response.serialize();
    rt.interval = _manager->t1();
    rt.timer = new QTimer(&_context);
    rt.timer->setSingleShot(true);
    const std::weak_ptr<SipCall> weak = weak_from_this();
    QObject::connect(rt.timer, &QTimer::timeout, rt.timer, [weak, cseq] {
        const auto self = weak.lock();
        if (!self)
            return;
        auto it = self->_retransmits.find(cseq);
        if (it == self->_retransmits.end() || !self->_manager)
            return;
        Retransmit &r = *it;
        // With t1 at 500 ms the waits are 500, 1000, 2000 and then 4000 ms. After 31500 ms the
        // last wait is cut to 500, so the limit of 64 * t1 is met at 32000 ms.
        r.elapsed += r.interval;
        if (r.elapsed >= self->_manager->t1() * 64) {
            // No ACK came (RFC 3261 13.3.1.4): the session ends with a BYE.
            CallManager::Scope scope(self->_manager, true);
            // Erases the entry, so r and it must not be used after this line.
            self->stopRetransmit(cseq);
            self->log(QStringLiteral("sip: call %1: no ACK for our 2xx").arg(self->_callId));
            // The BYE goes out right now; a late ACK must not send a second one.
            self->_byeOnAck = false;
            self->sendBye();
            // A hangup before the ACK has already finished the call, and then just the BYE was
            // still owed.
            if (self->_phase != Phase::ended)
                self->finish(CallState::ENDED, Originator::system, 408, QStringLiteral("No ACK"));
            return;
        }
        self->_manager->transactions()->sendDirect(*parseMessage(r.bytes).message);
        r.interval = std::min(r.interval * 2, self->_manager->t1() * 8);
        r.timer->start(std::min(r.interval, self->_manager->t1() * 64 - r.elapsed));
    });
    rt.timer->start(rt.interval);
    _retransmits.insert(cseq, rt);
}

void SipCall::stopRetransmit(quint32 cseq)
{
    auto it = _retransmits.find(cseq);
    if (it == _retransmits.end())
        return;
    it->timer->stop();
    // Not deleted directly, because this also runs from within the timer's own timeout.
    it->timer->deleteLater();
    _retransmits.erase(it);
}

// Ends the repeats of the matching 2xx, takes the answer if our offer was in that 2xx, and then
// confirms the call or sends the BYE that was waiting for this ACK.
void SipCall::takeAck(const Message &ack)
{
    const quint32 cseq = ack.cseq.number;
    if (!_retransmits.contains(cseq))
        return; // a repeated ACK
    stopRetransmit(cseq);
    // Tells the ACK of the first INVITE from that of a re-INVITE, which must neither confirm the
    // call nor release a held BYE.
    const bool initial = _direction == Direction::incoming && cseq == _invite.cseq.number;
    if (_offerIn2xx && *_offerIn2xx == cseq) {
        _offerIn2xx.reset();
        const bool answered = sdp::carriesSdp(ack);
        if (answered && _phase != Phase::ended) {
            if (initial) {
                applyRemoteAnswer(QString::fromUtf8(ack.body), false);
            } else {
                remoteAnswerOfReinvite(QString::fromUtf8(ack.body));
            }
        } else if (!answered && initial && _phase == Phase::waitingAck && !_byeOnAck) {
            // Our offer went in the 2xx of an INVITE without one, and the ACK
            // brings no answer: there is no session (RFC 3261 13.3.1.4).
            const QString why = QStringLiteral("No session description in the ACK");
            log(QStringLiteral("sip: call %1: %2").arg(_callId, why));
            if (_dialog)
                _dialog->early = false;
            // The ACK has come, so the phase must move on first: in waitingAck terminate would
            // hold the BYE for an ACK that never comes again.
            _phase = Phase::confirmed;
            _byeReason = notAcceptableReason(why);
            terminate(Originator::system, why);
            return;
        }
    }
    if (!initial) {
        pumpReinvite();
        return;
    }
    // The call was ended while we waited for this ACK; finish has run, and the BYE is all that
    // remains.
    if (_byeOnAck) {
        _byeOnAck = false;
        sendBye();
        return;
    }
    if (_phase != Phase::waitingAck)
        return;
    if (_dialog)
        _dialog->early = false;
    _phase = Phase::confirmed;
    report(CallState::CONFIRMED, Originator::remote);
    pumpReinvite();
}

// The CANCEL gets its own 200 in any phase, while the INVITE is ended separately with a 487. Once
// the call is answered or over, the CANCEL changes nothing more.
void SipCall::takeCancel(ServerTransaction *cancel)
{
    cancel->respond(cancel->makeResponse(200, QStringLiteral("OK"), _localTag));
    if (_phase != Phase::ringing && _phase != Phase::answering)
        return;
    reject(487, QStringLiteral("Request Terminated"));
    finish(CallState::FAILED, Originator::remote, 487, QStringLiteral("Canceled"));
}

// Sends the final refusal of the first INVITE at most once: it does nothing if the transaction is
// gone or completed. It does not end the call, so callers follow it with finish.
void SipCall::reject(int status, const QString &reason)
{
    if (!_inviteTx || _inviteTx->isCompleted())
        return;
    _inviteTx->respond(_inviteTx->makeResponse(status, reason, _localTag));
    _inviteTx = nullptr;
}

// ------------------------------------------------------------------ ending

void SipCall::hangup()
{
    CallManager::Scope scope(_manager);
    terminate(Originator::local, {});
}

// Ends the call from whatever phase it is in, with the message that phase allows. An empty cause
// gets a default text, and an ended call is left alone.
void SipCall::terminate(Originator originator, const QString &cause)
{
    const bool local = originator == Originator::local;
    switch (_phase) {
    // No INVITE has been sent yet, so there is nothing to cancel; opFirstOffer sees the new phase
    // and stops.
    case Phase::initiating:
        finish(CallState::FAILED, originator, 0, cause.isEmpty() ? QStringLiteral("Canceled") : cause);
        break;
    case Phase::inviting:
        // No CANCEL before a provisional answer (RFC 3261 9.1): it leaves
        // when one comes; a final answer ends the matter by itself.
        if (_gotProvisional)
            sendCancel();
        else
            _cancelWanted = true;
        finish(CallState::FAILED, originator, 0, cause.isEmpty() ? QStringLiteral("Canceled") : cause);
        break;
    case Phase::early:
        sendCancel();
        finish(CallState::FAILED, originator, 0, cause.isEmpty() ? QStringLiteral("Canceled") : cause);
        break;
    case Phase::ringing:
    case Phase::answering:
        // A refusal by the user is 486; one by the system is 480, which does not claim that the
        // user is busy.
        reject(local ? 486 : 480, local ? QStringLiteral("Busy Here") : QStringLiteral("Temporarily Unavailable"));
        finish(CallState::FAILED, originator, 0, cause.isEmpty() ? QStringLiteral("Rejected") : cause);
        break;
    case Phase::waitingAck:
        // No BYE before the ACK of our 2xx (RFC 3261 15).
        _byeOnAck = true;
        // The end is reported at once, although the BYE leaves later: from takeAck, or from the
        // retransmit timer if no ACK comes.
        finish(CallState::ENDED, originator, 0, cause.isEmpty() ? QStringLiteral("Terminated") : cause);
        break;
    case Phase::confirmed:
        sendBye();
        finish(CallState::ENDED, originator, 0, cause.isEmpty() ? QStringLiteral("Terminated") : cause);
        break;
    case Phase::ended:
        break;
    }
}

// Does not look at _phase, because a BYE may be due after finish has run. Without a dialog there
// is no one to send it to, and nothing happens.
void SipCall::sendBye()
{
    if (!_dialog || !_manager)
        return;
    QList<Header> headers;
    if (!_byeReason.isEmpty())
        headers.append({QStringLiteral("Reason"), _byeReason});
    sendInDialog(QStringLiteral("BYE"), headers, {}, {}, {});
}

} // namespace platform::sip
