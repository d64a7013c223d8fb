// What a call does once its dialog exists: requests from the peer, our
// re-INVITEs (hold, resume, session refresh), transfer, INFO, DTMF and mute.
// UPDATE has a file of its own (sip_call_update.cpp).
#include "platform/sip/sip_call.h"

#include "platform/sip/call_manager.h"
#include "platform/sip/grammar.h"
#include "platform/sip/info_dtmf.h"
#include "platform/sip/transaction.h"

#include <QRandomGenerator>

namespace platform::sip {

// ---------------------------------------------------------- from the peer

void SipCall::takeRequest(ServerTransaction *t)
{
    // Needs _dialog to be set, as it is used here unchecked. The CSeq check comes before the
    // dispatch, so a request it turns down reaches no handler and changes no call state below.
    const Message &req = t->request();
    if (!_dialog->acceptRemoteCSeq(req)) {
        answerSimple(t, 500, QStringLiteral("Server Internal Error"));
        return;
    }
    const QString &method = req.method;
    // BYE is handled before the check for an ended call, so one that crosses our own BYE still
    // gets its 200 and not a 481.
    if (method == QLatin1String("BYE")) {
        takeBye(t);
        return;
    }
    if (_phase == Phase::ended) {
        answerSimple(t, 481, QStringLiteral("Call/Transaction Does Not Exist"));
        return;
    }
    if (method == QLatin1String("INVITE")) {
        takeReinvite(t);
    } else if (method == QLatin1String("UPDATE")) {
        takeUpdate(t);
    } else if (method == QLatin1String("NOTIFY")) {
        takeNotify(t);
    } else if (method == QLatin1String("INFO")) {
        takeInfo(t);
    } else if (method == QLatin1String("REFER") && _manager->identity().takeTransfers) {
        // With takeTransfers off, a REFER matches none of the branches and ends in the method
        // refusal at the bottom.
        takeRefer(t);
    } else if (method == QLatin1String("MESSAGE")) {
        _manager->takeMessage(t, _localTag);
    } else if (method == QLatin1String("OPTIONS")) {
        Message r = t->makeResponse(200, QStringLiteral("OK"), _localTag);
        r.addHeader(QStringLiteral("Allow"), QString::fromLatin1(allowedMethods));
        r.addHeader(QStringLiteral("Accept"), QStringLiteral("application/sdp, text/plain"));
        t->respond(r);
    } else {
        t->respond(t->makeMethodRefusal(_localTag));
    }
}

// The newest Allow replaces the earlier answer both ways: a peer that stops listing UPDATE gets
// its later refreshes from pumpReinvite() as re-INVITEs.
void SipCall::learnPeerAllow(const Message &m)
{
    // A message without Allow says nothing of what the peer takes.
    if (m.header(u"Allow"))
        _peerAllowsUpdate = m.listHas(u"Allow", u"UPDATE");
}

// A null transaction is allowed and answers nothing. opAnswerReinvite() passes a QPointer here,
// which turns null once the transaction is deleted.
void SipCall::answerSimple(ServerTransaction *t, int status, const QString &reason)
{
    if (t)
        t->respond(t->makeResponse(status, reason, _localTag));
}

void SipCall::refuseOffer(ServerTransaction *t, int warnCode, const QString &why)
{
    if (!t)
        return;
    // The code is clamped so that it stays in the range of a warn-code: 399 goes out as it is, 488
    // would go out as 399. Host and text are filled in by one arg() call, so a "%1" inside either
    // of them is not taken for a place marker.
    Message r = t->makeResponse(488, QStringLiteral("Not Acceptable Here"), _localTag);
    // warning-value = warn-code SP warn-agent SP warn-text (RFC 3261 20.43)
    r.addHeader(QStringLiteral("Warning"), QStringLiteral("%1 %2 %3")
                                               .arg(std::clamp(warnCode, 300, 399))
                                               .arg(_manager->contact().uri.host(), grammar::quote(why)));
    t->respond(r);
}

// Answers the BYE first, then clears what waited for an ACK, then ends the call by phase: a call
// that was never established ends as FAILED, an established one as ENDED.
void SipCall::takeBye(ServerTransaction *t)
{
    answerSimple(t, 200, QStringLiteral("OK"));
    // Whatever waited for an ACK waits no more.
    const QList<quint32> pending = _retransmits.keys();
    // The loop runs over a copy of the keys, so stopRetransmit() may take entries out of the hash
    // meanwhile.
    for (quint32 cseq : pending)
        stopRetransmit(cseq);
    // The peer has ended the dialog itself, so the BYE we put off until the ACK is no longer
    // wanted.
    _byeOnAck = false;
    switch (_phase) {
    // The peer's INVITE still has no final answer in these two phases. It needs its own 487
    // besides the BYE's 200, and gets it before finish() ends the call.
    case Phase::ringing:
    case Phase::answering:
        reject(487, QStringLiteral("Request Terminated"));
        finish(CallState::FAILED, Originator::remote, 0, QStringLiteral("Bye"));
        break;
    case Phase::inviting:
    case Phase::early:
    case Phase::initiating:
        finish(CallState::FAILED, Originator::remote, 0, QStringLiteral("Bye"));
        break;
    case Phase::waitingAck:
    case Phase::confirmed:
        finish(CallState::ENDED, Originator::remote, 0, QStringLiteral("Bye"));
        break;
    case Phase::ended:
        break;
    }
}

// Decides whether the peer's re-INVITE can be taken now. The refusals come first and the work
// last: no offer means ours is made for the 2xx, an offer goes to takePeerOffer().
void SipCall::takeReinvite(ServerTransaction *t)
{
    const Message &req = t->request();
    // The flag is set as soon as pumpReinvite() starts on our offer, so the 491 also covers the
    // time before our own INVITE has left.
    if (_reinviteBusy) {
        answerSimple(t, 491, QStringLiteral("Request Pending"));
        return;
    }
    if (_peerReinviteBusy || _phase != Phase::confirmed) {
        // RFC 3261 14.2: another INVITE is under way; try again shortly.
        refuseForNow(t);
        return;
    }
    // These checks run before refreshTarget(), so a request they refuse leaves the old remote
    // target in place.
    if (refusedBodyOrTarget(t))
        return;
    if (sessionIntervalTooSmall(req)) {
        refuseSessionInterval(t);
        return;
    }
    learnPeerAllow(req);
    // The media layer may take a while to answer. The 100 stops the peer from sending its INVITE
    // again in the meantime.
    t->respond(t->makeResponse(100, QStringLiteral("Trying")));
    if (req.body.isEmpty()) {
        _dialog->refreshTarget(req);
        // Set before the operation is queued, not when it runs. Until opAnswerReinvite() clears
        // it, a further re-INVITE of the peer gets a 500 and pumpReinvite() holds back ours.
        _peerReinviteBusy = true;
        // The transaction may be gone by the time the queue reaches this operation, so it is held
        // by QPointer; the call itself is kept alive by the shared pointer in the lambda.
        const QPointer<ServerTransaction> tx(t);
        const auto self = shared_from_this();
        queueMedia([self, tx] { return self->opAnswerReinvite(tx, QString()); });
        return;
    }
    takePeerOffer(t);
}

// Sends the refusal itself, so a caller that gets true must not answer again. A request with
// neither body nor Contact passes.
bool SipCall::refusedBodyOrTarget(ServerTransaction *t)
{
    const Message &req = t->request();
    if (!req.body.isEmpty() && !sdp::isSdpType(req.contentType)) {
        Message r = t->makeResponse(415, QStringLiteral("Unsupported Media Type"), _localTag);
        r.addHeader(QStringLiteral("Accept"), QStringLiteral("application/sdp"));
        t->respond(r);
        return true;
    }
    // A new target must be one our requests can reach; without one the old stays.
    if (!req.contacts.isEmpty() || req.contactStar) {
        if (const auto fault = Dialog::contactFault(req)) {
            answerSimple(t, fault->first, fault->second);
            return true;
        }
    }
    return false;
}

void SipCall::refuseForNow(ServerTransaction *t)
{
    Message r = t->makeResponse(500, QStringLiteral("Server Internal Error"), _localTag);
    // bounded() leaves out its upper end, so the peer is told to wait 1 to 10 seconds.
    r.addHeader(QStringLiteral("Retry-After"), QString::number(QRandomGenerator::global()->bounded(1, 11)));
    t->respond(r);
}

void SipCall::takePeerOffer(ServerTransaction *t)
{
    const Message &req = t->request();
    const QString offer = QString::fromUtf8(req.body);
    const sdp::Info info = sdp::read(offer);
    if (!info.valid) {
        // Refused before refreshTarget(), so an unreadable offer does not move the dialog's
        // target.
        refuseOffer(t, 399, QStringLiteral("unreadable session description"));
        return;
    }
    _dialog->refreshTarget(req);
    // Equal text is enough. Otherwise the origin must be present and equal, and direction and
    // video must match too: an offer that goes from sendrecv to sendonly under the same origin
    // counts as changed and reaches the media layer.
    const bool unchanged =
        offer == _remoteSdp || (!info.origin.isEmpty() && info.origin == _remoteInfo.origin &&
                                info.direction == _remoteInfo.direction && info.hasVideo == _remoteInfo.hasVideo);
    // Without a local description there is no earlier answer to repeat, so even an unchanged offer
    // then takes the long way through the media queue.
    if (unchanged && !_localSdp.isEmpty()) {
        // The same description again (RFC 3264 8): a session refresh, whose
        // answer is the one we gave; the media stay as they are.
        send2xx(t, _localSdp, false);
        return;
    }
    _peerReinviteBusy = true;
    const QPointer<ServerTransaction> tx(t);
    const auto self = shared_from_this();
    queueMedia([self, tx, offer] { return self->opAnswerReinvite(tx, offer); });
}

// Runs on the media queue. The parameters are taken by value because they must live across each
// co_await, and the call may change or end during one, so the phase and the transaction are
// checked again afterwards.
QCoro::Task<void> SipCall::opAnswerReinvite(QPointer<ServerTransaction> t, QString offer)
{
    // Without an offer (a re-INVITE only) the peer asks for ours, in the
    // 2xx; its ACK answers.
    const bool offerIn2xx = offer.isEmpty();
    const sdp::Info info = sdp::read(offer);
    std::shared_ptr<MediaSession> media;
    QString local;
    QString error;
    try {
        // liveMedia() throws when there is no session, which leaves media null and goes the same
        // way as a failed offer or answer.
        media = liveMedia();
        if (offerIn2xx) {
            const MediaDirection direction = sdp::offerDirection(_localHold, _remoteHold);
            local = co_await media->createOffer(direction);
        } else {
            co_await media->setRemote(offer, true);
            const MediaDirection direction = sdp::answerDirection(info.direction, _localHold);
            local = co_await media->createAnswer(direction);
        }
    } catch (const std::exception &e) {
        // The error is kept as text and handled further down, so that success and failure both
        // pass the line that clears _peerReinviteBusy. A flag left set would stop every later
        // re-INVITE, ours and the peer's.
        error = QString::fromUtf8(e.what());
    }
    // An offer taken but not answered would block every later offer of the
    // call, ours and the peer's: the session goes back to what was agreed.
    if (!error.isEmpty() && !offerIn2xx && media)
        media->remoteOfferRefused();
    CallManager::Scope scope(_manager, true);
    _peerReinviteBusy = false;
    // A transaction that is gone or already has its final response can take no answer, so the
    // result is dropped.
    if (!t || t->isCompleted())
        co_return;
    if (_phase != Phase::confirmed) {
        answerSimple(t, 481, QStringLiteral("Call/Transaction Does Not Exist"));
        co_return;
    }
    if (!error.isEmpty()) {
        log(QStringLiteral("sip: call %1: cannot take the new offer: %2").arg(_callId, error));
        if (offerIn2xx) {
            answerSimple(t, 500, QStringLiteral("Server Internal Error"));
        } else {
            // The media manager is asked for a precise reason first. When it has none, or there is
            // no manager, the peer gets code 399 with the text of the error.
            const auto refusal = _manager->media() ? _manager->media()->refuseOffer(offer) : std::nullopt;
            refuseOffer(t, refusal ? refusal->warnCode : 399, refusal ? refusal->text : error);
        }
        // A hold() or unhold() that came while the peer's offer was being answered only left its
        // wish in _wantHold; this is where it gets its turn.
        pumpReinvite();
        co_return;
    }
    _localSdp = local;
    if (offerIn2xx) {
        // The CSeq marks which ACK will carry the peer's answer. Until then the remote description
        // and the hold state stay as they were, since the peer has not described its side yet.
        _offerIn2xx = t->request().cseq.number;
        send2xx(t, local, false);
        co_return;
    }
    _remoteSdp = offer;
    _remoteInfo = info;
    send2xx(t, local, false);
    const bool held = sdp::holdsUs(info.direction);
    // Only a change is reported: a second offer that still holds us gives no second HOLD event.
    if (held != _remoteHold) {
        _remoteHold = held;
        report(held ? CallState::HOLD : CallState::UNHOLD, Originator::remote);
    }
    pumpReinvite();
}

// The remote description and hold state change at once, while the media layer gets the answer
// later through its queue. The report may change the call, so the caller has to look at the phase
// again.
void SipCall::remoteAnswerOfReinvite(const QString &description)
{
    const sdp::Info info = sdp::read(description);
    _remoteSdp = description;
    _remoteInfo = info;
    const auto self = shared_from_this();
    queueMedia([self, description] { return self->opSetRemoteAnswer(description); });
    const bool held = sdp::holdsUs(info.direction);
    if (held != _remoteHold) {
        _remoteHold = held;
        report(held ? CallState::HOLD : CallState::UNHOLD, Originator::remote);
    }
}

void SipCall::takeInfo(ServerTransaction *t)
{
    const Message &req = t->request();
    log(QStringLiteral("sip: call %1: INFO %2 (%3 octets)").arg(_callId, req.contentType).arg(req.body.size()));
    // An INFO without a body asks nothing of us (RFC 6086 4.2.2).
    if (req.body.isEmpty()) {
        answerSimple(t, 200, QStringLiteral("OK"));
        return;
    }
    // An unknown type is refused with the list of types we do take, so the peer can choose
    // another.
    if (!infodtmf::isDigitType(req.contentType)) {
        Message r = t->makeResponse(415, QStringLiteral("Unsupported Media Type"), _localTag);
        r.addHeader(QStringLiteral("Accept"), QString::fromLatin1(infodtmf::acceptedTypes));
        t->respond(r);
        return;
    }
    const std::optional<int> event = infodtmf::digitEvent(req.contentType, req.body);
    if (!event) {
        answerSimple(t, 400, QStringLiteral("No DTMF Signal"));
        return;
    }
    // The 200 says the digit was understood. It goes out even when there is no media session to
    // hand the digit to.
    answerSimple(t, 200, QStringLiteral("OK"));
    // The digit reaches the call as one sent in the media would.
    if (_media)
        _media->takeTelephoneEvent(*event);
    else
        log(QStringLiteral("sip: call %1: a DTMF digit came before the media").arg(_callId));
}

void SipCall::takeNotify(ServerTransaction *t)
{
    const Message &req = t->request();
    // Parameters are cut off, so "refer;id=5" counts as "refer". The id is not compared, as
    // refer() and attendedTransfer() allow one pending transfer at a time.
    const QString event = req.header(u"Event").value_or(QString()).section(QLatin1Char(';'), 0, 0).trimmed();
    if (event.compare(u"refer", Qt::CaseInsensitive) != 0 || !_transfer.pending) {
        answerSimple(t, 481, QStringLiteral("Subscription Does Not Exist"));
        return;
    }
    answerSimple(t, 200, QStringLiteral("OK"));
    // message/sipfrag (RFC 3420): its status line says how the referred call went.
    int status = 0;
    QString reason;
    // Only the first line counts; trimmed() also takes off the CR before the line feed.
    const QString fragment = QString::fromUtf8(req.body).section(QLatin1Char('\n'), 0, 0).trimmed();
    if (fragment.startsWith(u"SIP/", Qt::CaseInsensitive)) {
        // "SIP/2.0 486 Busy Here" gives the code 486 and the reason "Busy Here", as the last
        // section() runs to the end of the line. A code that cannot be read gives 0.
        const QString code = fragment.section(QLatin1Char(' '), 1, 1);
        status = static_cast<int>(grammar::decimal(code, 699).value_or(0));
        reason = fragment.section(QLatin1Char(' '), 2);
    }
    const bool terminated =
        req.header(u"Subscription-State").value_or(QString()).trimmed().startsWith(u"terminated", Qt::CaseInsensitive);
    if (status >= 200 && status < 300) {
        // Reported before transferSucceeded(), because that one ends the call and the REFER event
        // has to come before the ENDED one.
        report(CallState::REFER, Originator::remote, status, reason);
        transferSucceeded();
        return;
    }
    // A subscription that ends without a final status counts as failed too: "100 Trying" with
    // state terminated gives "no final answer". Clearing _transfer lets a new transfer start, and
    // the call itself goes on.
    if (status >= 300 || terminated) {
        _transfer = {};
        const QString cause = status >= 300 ? QStringLiteral("Transfer failed: %1 %2").arg(status).arg(reason)
                                            : QStringLiteral("Transfer failed: no final answer");
        report(CallState::REFER, Originator::remote, status, cause);
        return;
    }
    // What is left is progress, such as 180. A body without a readable status stays at 0 and is
    // passed over in silence.
    if (status > 0)
        report(CallState::REFER, Originator::remote, status, reason);
}

// --------------------------------------------------------- requests we send

Message SipCall::newInDialogRequest(const QString &method)
{
    Message m = _dialog->makeRequest(method);
    m.vias << _manager->newVia();
    // INVITE and UPDATE may renew the peer's target for us, and a REFER must carry a Contact as
    // well; the other requests go without.
    if (method == QLatin1String("INVITE") || method == QLatin1String("REFER") || method == QLatin1String("UPDATE"))
        m.contacts << _manager->contact();
    if (!_manager->identity().userAgent.isEmpty())
        m.addHeader(QStringLiteral("User-Agent"), _manager->identity().userAgent);
    return m;
}

void SipCall::sendInDialog(const QString &method, const QList<Header> &headers, const QString &contentType,
                           const QByteArray &body, std::function<void(const Message &)> done)
{
    // Returns without a word when the manager or the dialog is missing, and done is then never
    // called.
    if (!_manager || !_dialog)
        return;
    Message m = newInDialogRequest(method);
    for (const Header &h : headers)
        m.addHeader(h.name, h.value);
    m.contentType = contentType;
    m.body = body;
    // Both callbacks hold the call weakly, so a request under way does not keep it alive. Once the
    // call is gone, done is not called.
    const std::weak_ptr<SipCall> weak = weak_from_this();
    _manager->sendRequest(
        m, _auth,
        [weak]() -> quint32 {
            // Hands out the next CSeq of the dialog and moves the counter: with localSeq at 7 it
            // gives 8 and leaves 8. It gives 0 when there is no call or dialog left.
            const auto self = weak.lock();
            return self && self->_dialog ? ++self->_dialog->localSeq : 0;
        },
        [weak, done](const Message &r) {
            const auto self = weak.lock();
            if (!self)
                return;
            CallManager::Scope scope(self->_manager, true);
            if (done)
                done(r);
        });
}

void SipCall::hold()
{
    CallManager::Scope scope(_manager);
    requireEstablished("hold");
    // Only the wish is noted here. If a re-INVITE is under way, pumpReinvite() returns at once and
    // compares the wish again later, so a hold() and unhold() made meanwhile cancel out and
    // nothing is sent.
    _wantHold = true;
    pumpReinvite();
}

void SipCall::unhold()
{
    CallManager::Scope scope(_manager);
    requireEstablished("resume");
    _wantHold = false;
    pumpReinvite();
}

// The one place that starts a re-INVITE or refresh of ours. It may be called at any time and does
// nothing unless the call is free, so whatever ends an exchange calls it again for the work that
// waited.
void SipCall::pumpReinvite()
{
    // A 2xx of ours still waiting for its ACK counts as an open exchange as well, hence the check
    // on _retransmits.
    if (_phase != Phase::confirmed || _reinviteBusy || _peerReinviteBusy || _updateBusy || !_manager ||
        _retransmits.size() > 0)
        return;
    Reinvite kind = Reinvite::none;
    // A change of hold goes before a refresh. _refreshDue stays set in that case and is looked at
    // again on a later call.
    if (_wantHold != _localHold)
        kind = _wantHold ? Reinvite::hold : Reinvite::unhold;
    else if (_refreshDue)
        kind = Reinvite::refresh;
    if (kind == Reinvite::none)
        return;
    if (kind == Reinvite::refresh) {
        _refreshDue = false;
        // An UPDATE refreshes without an offer (RFC 4028 7.4) where the
        // peer takes one; a re-INVITE offers the description last agreed,
        // so that nothing changes.
        if (_peerAllowsUpdate) {
            sendUpdateRefresh();
            return;
        }
        // The description exists already, so a refresh does not go through the media queue.
        _reinviteBusy = true;
        sendReinvite(kind, _localSdp);
        return;
    }
    // Set before the offer is made, so that no second re-INVITE of ours starts while the operation
    // waits in the queue.
    _reinviteBusy = true;
    const auto self = shared_from_this();
    queueMedia([self, kind] { return self->opReinviteOffer(kind); });
}

QCoro::Task<void> SipCall::opReinviteOffer(Reinvite kind)
{
    QString offer;
    QString error;
    try {
        const std::shared_ptr<MediaSession> media = liveMedia();
        const MediaDirection direction = sdp::offerDirection(kind == Reinvite::hold, _remoteHold);
        offer = co_await media->createOffer(direction);
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    CallManager::Scope scope(_manager, true);
    // The call may have ended while the offer was being made; it is then dropped and nothing is
    // sent.
    if (_phase != Phase::confirmed) {
        _reinviteBusy = false;
        co_return;
    }
    if (!error.isEmpty()) {
        // Status 0 means that no offer came about. reinviteRefused() then leaves the media session
        // alone and puts no code in its text.
        reinviteRefused(kind, 0, QStringLiteral("Media error: ") + error);
        co_return;
    }
    sendReinvite(kind, offer);
}

void SipCall::sendReinvite(Reinvite kind, const QString &description)
{
    Message m = newInDialogRequest(QStringLiteral("INVITE"));
    m.addHeader(QStringLiteral("Allow"), QString::fromLatin1(allowedMethods));
    m.addHeader(QStringLiteral("Supported"), QStringLiteral("timer"));
    for (const Header &h : sessionExpiresHeaders())
        m.addHeader(h.name, h.value);
    m.contentType = QStringLiteral("application/sdp");
    m.body = description.toUtf8();
    // The description travels beside the request, because it becomes _localSdp only when the peer
    // accepts it.
    sendReinviteRequest(kind, m, description, 0);
}

// The callbacks carry copies of the request and its offer: the ACK needs the CSeq, and a retry
// starts from the same message. The first takes responses, the second a transaction that failed.
void SipCall::sendReinviteRequest(Reinvite kind, const Message &request, const QString &offer, int authRounds)
{
    const std::weak_ptr<SipCall> weak = weak_from_this();
    _manager->transactions()->sendInvite(
        request,
        [weak, kind, request, offer, authRounds](const Message &r) {
            const auto self = weak.lock();
            if (!self)
                return;
            CallManager::Scope scope(self->_manager, true);
            self->onReinviteResponse(kind, request, r, offer, authRounds);
        },
        [weak, kind](int status, const QString &reason) {
            const auto self = weak.lock();
            if (!self)
                return;
            CallManager::Scope scope(self->_manager, true);
            self->onReinviteFailure(kind, status, reason);
        });
}

// While the manager exists, a final response either clears _reinviteBusy or leads to the same
// offer being sent again. A new branch must do one of the two, or hold, resume and refresh stop
// for the rest of the call.
void SipCall::onReinviteResponse(Reinvite kind, const Message &request, const Message &r, const QString &offer,
                                 int authRounds)
{
    if (r.status < 200 || !_manager)
        return;
    if (_phase == Phase::ended) {
        _reinviteBusy = false;
        if (r.status < 300 && _dialog) {
            // Answered after we hung up: ACK it, our BYE is on its way.
            Message ack = _dialog->makeRequest(QStringLiteral("ACK"), request.cseq.number);
            ack.vias << _manager->newVia();
            _manager->transactions()->sendDirect(ack);
        }
        return;
    }
    if (r.status < 300) {
        // Done before the ACK is built, so that the ACK already goes to the Contact given in this
        // 2xx.
        _dialog->refreshTarget(r);
        learnPeerAllow(r);
        // The ACK of a 2xx takes the CSeq number of its INVITE, so INVITE 5 is followed by ACK 5.
        // It is a transaction of its own and needs a new Via, and it repeats the credentials of
        // the INVITE.
        Message ack = _dialog->makeRequest(QStringLiteral("ACK"), request.cseq.number);
        ack.vias << _manager->newVia();
        for (const QString &name : {QStringLiteral("Authorization"), QStringLiteral("Proxy-Authorization")}) {
            for (const QString &value : request.headerValues(name))
                ack.addHeader(name, value);
        }
        _ack = ack;
        _manager->transactions()->sendDirect(ack);
        sessionTimerFromResponse(r);
        _reinviteBusy = false;
        _glareRetries = 0;
        // A refresh offered _localSdp itself, so there is nothing to store. Its answer is not
        // read, and media and hold state stay as they are.
        if (kind != Reinvite::refresh) {
            _localSdp = offer;
            if (sdp::carriesSdp(r)) {
                remoteAnswerOfReinvite(QString::fromUtf8(r.body));
                // remoteAnswerOfReinvite() may have reported a change of hold, and the call may
                // have ended during that report.
                if (_phase == Phase::ended)
                    return;
            }
            _localHold = kind == Reinvite::hold;
            report(_localHold ? CallState::HOLD : CallState::UNHOLD, Originator::local, r.status, r.reason);
        }
        // The wish may have changed while the request was under way. If unhold() came before the
        // hold was accepted, _wantHold is now false and _localHold true, and the resume goes out
        // from here.
        pumpReinvite();
        return;
    }
    if ((r.status == 401 || r.status == 407) && authRounds < 2) {
        const auto challenge = _manager->challengeOf(r);
        // The first challenge is always answered, a second one only when it says that the nonce
        // was stale; otherwise the credentials themselves were refused and would be again. After
        // two rounds a 401 or 407 counts as a refusal.
        if (challenge && (authRounds == 0 || challenge->stale)) {
            _auth->setChallenge(*challenge);
            Message next = request;
            // A request sent again is a new transaction, so it needs a new Via and a higher CSeq.
            // The old credentials come off first, or the message would carry two sets.
            next.vias = {_manager->newVia()};
            next.cseq.number = ++_dialog->localSeq;
            next.removeHeaders(u"Authorization");
            next.removeHeaders(u"Proxy-Authorization");
            _manager->authorize(next, *_auth);
            sendReinviteRequest(kind, next, offer, authRounds + 1);
            return;
        }
    }
    if (r.status == 491 && _glareRetries < 2) {
        // Both sides sent a re-INVITE: wait as RFC 3261 14.1 says (the owner
        // of the Call-ID waits longer) and send ours again.
        ++_glareRetries;
        const std::weak_ptr<SipCall> weak = weak_from_this();
        QTimer::singleShot(glareWait(), &_context, [weak, kind, request, offer] {
            const auto self = weak.lock();
            if (!self || self->_phase != Phase::confirmed || !self->_manager) {
                if (self)
                    self->_reinviteBusy = false;
                return;
            }
            CallManager::Scope scope(self->_manager, true);
            Message next = request;
            next.vias = {self->_manager->newVia()};
            next.cseq.number = ++self->_dialog->localSeq;
            self->sendReinviteRequest(kind, next, offer, 0);
        });
        return;
    }
    if (r.status == 408 || r.status == 481) {
        // The dialog is gone (RFC 3261 12.2.1.2).
        _reinviteBusy = false;
        // After a 481 the peer has said that it knows no such dialog. After a 408 it may still
        // have one, so it gets a BYE before the call is finished here.
        if (r.status == 408)
            sendBye();
        finish(CallState::ENDED, Originator::remote, r.status, r.reason);
        return;
    }
    if (kind == Reinvite::refresh) {
        _reinviteBusy = false;
        _glareRetries = 0;
        // A refused refresh does not end the call at once, as the session still has time until its
        // expiry. The pump then lets a waiting hold or resume through.
        refreshRefused(r);
        pumpReinvite();
        return;
    }
    reinviteRefused(kind, r.status, r.reason);
}

void SipCall::onReinviteFailure(Reinvite kind, int status, const QString &reason)
{
    if (_phase == Phase::ended) {
        _reinviteBusy = false;
        return;
    }
    // The re-INVITE timed out, so the dialog is given up as after a 408 response, but the cause is
    // reported as the system's and not the peer's.
    if (status == 408) {
        _reinviteBusy = false;
        sendBye();
        finish(CallState::ENDED, Originator::system, status, reason);
        return;
    }
    reinviteRefused(kind, status, reason);
}

void SipCall::reinviteRefused(Reinvite kind, int status, const QString &reason)
{
    _reinviteBusy = false;
    _glareRetries = 0;
    if (kind == Reinvite::refresh) {
        // The failure is put into the form of a response, so that refreshRefused() can judge it
        // like one that came from the peer.
        refreshRefused(Message::response(status, reason));
        pumpReinvite();
        return;
    }
    // Status 0 comes from opReinviteOffer(), where no offer was made; otherwise the media session
    // has to drop the one it made.
    if (_media && status != 0)
        _media->offerRefused();
    // The call stays as it was, and the event says so.
    _wantHold = _localHold;
    const QString what = kind == Reinvite::hold ? QStringLiteral("Hold refused: ") : QStringLiteral("Resume refused: ");
    const QString detail = status ? QStringLiteral("%1 %2").arg(status).arg(reason) : reason;
    // The event names the state the call is still in: a hold refused with 488 is reported as
    // UNHOLD with the cause "Hold refused: 488 Not Acceptable Here".
    report(_localHold ? CallState::HOLD : CallState::UNHOLD, Originator::local, status, what + detail);
    pumpReinvite();
}

// ----------------------------------------------------------------- transfer

void SipCall::refer(const QString &target)
{
    CallManager::Scope scope(_manager);
    requireEstablished("transfer");
    // isEstablished() also covers a call whose 2xx still waits for its ACK, which is too early for
    // a REFER.
    if (_phase != Phase::confirmed)
        throw CallError("cannot transfer: the call is not confirmed yet");
    if (_transfer.pending)
        throw CallError("cannot transfer: a transfer is under way");
    const auto uri = targetUri(target, _manager->identity().aor.host());
    if (!uri)
        throw CallError("cannot transfer: the target is not a valid SIP address");
    sendRefer(QLatin1Char('<') + uri->toString() + QLatin1Char('>'), nullptr);
}

void SipCall::attendedTransfer(const std::shared_ptr<Call> &consultCall)
{
    CallManager::Scope scope(_manager);
    requireEstablished("transfer");
    if (_phase != Phase::confirmed)
        throw CallError("cannot transfer: the call is not confirmed yet");
    if (_transfer.pending)
        throw CallError("cannot transfer: a transfer is under way");
    const auto consult = std::dynamic_pointer_cast<SipCall>(consultCall);
    // The consultation call must be a different call of the same manager, since its dialog is read
    // here and transferSucceeded() ends it later.
    if (!consult || consult.get() == this || consult->_manager != _manager)
        throw CallError("cannot transfer: the consultation call is not another call of this agent");
    if (consult->_phase != Phase::confirmed || !consult->_dialog)
        throw CallError("cannot transfer: the consultation call is not established");
    // The target matches the tags from its own side (RFC 3891 3): our
    // remote tag is its local one, the to-tag.
    const Dialog &d = *consult->_dialog;
    // With Call-ID "abc", remote tag "r1" and local tag "l1" this gives
    // "abc;to-tag=r1;from-tag=l1". It is escaped below because ";" and "=" may not stand as they
    // are in a header value inside a URI.
    const QString replaces =
        d.callId + QStringLiteral(";to-tag=") + d.remoteTag + QStringLiteral(";from-tag=") + d.localTag;
    const QString uri = d.remoteUri.uri.toAor() + QStringLiteral("?Replaces=") + escapeUriHeaderValue(replaces);
    // Checked before anything is sent, while an exception can still tell the caller.
    if (!Uri::parse(uri))
        throw CallError("cannot transfer: the consultation call's address cannot be referred to");
    // The angle brackets are needed: without them the "?Replaces=" part would not be read as
    // belonging to the URI.
    sendRefer(QLatin1Char('<') + uri + QLatin1Char('>'), consult);
}

void SipCall::sendRefer(const QString &referTo, const std::shared_ptr<SipCall> &consult)
{
    // Marked pending before the REFER leaves, so that a NOTIFY arriving ahead of its response is
    // still taken. The consultation call is held weakly and may end on its own meanwhile.
    _transfer = Transfer{true, false, consult};
    const QList<Header> headers{
        {QStringLiteral("Refer-To"), referTo},
        {QStringLiteral("Referred-By"), QLatin1Char('<') + _manager->identity().aor.toString() + QLatin1Char('>')}};
    const std::weak_ptr<SipCall> weak = weak_from_this();
    sendInDialog(QStringLiteral("REFER"), headers, {}, {}, [weak](const Message &r) {
        const auto self = weak.lock();
        // A NOTIFY may have settled the transfer already; the late response to the REFER then
        // reports nothing.
        if (!self || !self->_transfer.pending || self->_phase != Phase::confirmed)
            return;
        if (r.status < 300) {
            // Accepted means only that the peer will try. pending stays true until a final NOTIFY,
            // and a new transfer is refused until then.
            self->_transfer.accepted = true;
            self->report(CallState::REFER, Originator::local, r.status, QStringLiteral("Accepted"));
            return;
        }
        self->_transfer = {};
        self->report(CallState::REFER, Originator::local, r.status,
                     QStringLiteral("Transfer refused: %1 %2").arg(r.status).arg(r.reason));
    });
}

void SipCall::transferSucceeded()
{
    // Fetched before _transfer is cleared, as the link to the consultation call would be lost with
    // it.
    const std::shared_ptr<SipCall> consult = _transfer.consult.lock();
    _transfer = {};
    sendBye();
    finish(CallState::ENDED, Originator::local, 0, QStringLiteral("Transferred"));
    // The target replaced the consultation dialog; whatever is left of it goes.
    if (consult && !consult->isEnded())
        consult->terminate(Originator::local, QStringLiteral("Transferred"));
}

// ------------------------------------------------------ INFO, DTMF and mute

void SipCall::sendInfo(const QString &contentType, const QString &body)
{
    CallManager::Scope scope(_manager);
    requireEstablished("send INFO");
    const QString type = contentType.section(QLatin1Char('/'), 0, 0);
    const QString sub = contentType.section(QLatin1Char('/'), 1);
    // "text" leaves the subtype empty, and "a/b/c" leaves "b/c", which is no token because of the
    // slash; both are refused. So is a type with parameters.
    if (!grammar::isToken(type) || !grammar::isToken(sub))
        throw CallError("cannot send INFO: the content type is not type/subtype");
    const QString callId = _callId;
    const QPointer<CallManager> manager = _manager;
    sendInDialog(QStringLiteral("INFO"), {}, contentType, body.toUtf8(), [manager, callId](const Message &r) {
        // A refusal is only logged; the caller of sendInfo() gets no event for it.
        if (manager && r.status >= 300)
            manager->log(QStringLiteral("sip: call %1: INFO refused: %2 %3").arg(callId).arg(r.status).arg(r.reason));
    });
}

void SipCall::sendDTMF(const QString &tones)
{
    CallManager::Scope scope(_manager);
    requireEstablished("send DTMF");
    if (tones.isEmpty())
        throw CallError("cannot send DTMF: no tones");
    const QString upper = tones.toUpper();
    // All tones are checked before the first is sent or queued, so a bad one in the middle sends
    // nothing at all. Small letters pass, as they were raised above.
    for (QChar c : upper) {
        if (!QStringLiteral("0123456789*#ABCD").contains(c))
            throw CallError("cannot send DTMF: not a DTMF tone");
    }
    if (_manager->identity().dtmfMode == DtmfMode::rfc2833) {
        if (!_media)
            throw CallError("cannot send DTMF: no media session");
        _media->sendDtmf(upper, 100, 70);
        return;
    }
    // Added behind tones still waiting from an earlier call, so the order of the calls is kept.
    for (QChar c : upper)
        _infoDtmf << QString(c);
    pumpInfoDtmf();
}

// Sends one INFO at a time and the next only after its response, which keeps the digits in order:
// for "12" the INFO with 2 waits until the one with 1 is answered.
void SipCall::pumpInfoDtmf()
{
    if (_infoDtmfBusy || _infoDtmf.isEmpty() || _phase != Phase::confirmed)
        return;
    _infoDtmfBusy = true;
    const QString tone = _infoDtmf.takeFirst();
    const QByteArray body = QStringLiteral("Signal=%1\r\nDuration=100\r\n").arg(tone).toUtf8();
    const std::weak_ptr<SipCall> weak = weak_from_this();
    sendInDialog(QStringLiteral("INFO"), {}, QStringLiteral("application/dtmf-relay"), body, [weak](const Message &) {
        const auto self = weak.lock();
        if (!self)
            return;
        // The status is not looked at: a refused digit is dropped, and the rest of the queue goes
        // on.
        self->_infoDtmfBusy = false;
        self->pumpInfoDtmf();
    });
}

void SipCall::mute(bool audio, bool video)
{
    setMuted(audio, video, true);
}
void SipCall::unmute(bool audio, bool video)
{
    setMuted(audio, video, false);
}

void SipCall::setMuted(bool audio, bool video, bool muted)
{
    CallManager::Scope scope(_manager);
    if (_phase == Phase::ended)
        throw CallError(muted ? "cannot mute: the call has ended" : "cannot unmute: the call has ended");
    // With neither kind named there is nothing to do and no event, though an ended call has
    // already thrown above.
    if (!audio && !video)
        return;
    // A kind that is not named keeps its state: unmute(true, false) leaves the video as it was.
    // The flags change even when there is no media session yet.
    if (audio)
        _audioMuted = muted;
    if (video)
        _videoMuted = muted;
    if (_media)
        _media->setMuted(audio, video, muted);
    report(muted ? CallState::MUTED : CallState::UNMUTED, Originator::local, 0, {}, {}, audio, video);
}

} // namespace platform::sip
