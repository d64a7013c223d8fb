// UPDATE in a call (RFC 3311): the peer's, as a session refresh without a
// body or as an offer that may change what a re-INVITE may (the direction),
// and ours, as the session refresh of RFC 4028 7.4 where the peer takes it.
#include "platform/sip/sip_call.h"

#include "platform/sip/call_manager.h"
#include "platform/sip/transaction.h"

namespace platform::sip {

void SipCall::takeUpdate(ServerTransaction *t)
{
    const Message &req = t->request();
    // UPDATE refreshes the target (RFC 3311 5.2), as a re-INVITE does.
    if (refusedBodyOrTarget(t))
        return;
    const bool offer = !req.body.isEmpty();
    if (_phase != Phase::confirmed && _phase != Phase::waitingAck) {
        // An early dialog. Without reliable provisional responses the
        // INVITE's offer is answered in its 2xx alone, and no other offer
        // may cross it (RFC 3311 5.1): ours is out (491), or theirs waits
        // for our answer (500).
        if (offer) {
            if (_direction == Direction::outgoing)
                answerSimple(t, 491, QStringLiteral("Request Pending"));
            else
                refuseForNow(t);
            return;
        }
        // No session to refresh yet: its timer starts with the INVITE's 2xx.
        learnPeerAllow(req);
        _dialog->refreshTarget(req);
        Message r = t->makeResponse(200, QStringLiteral("OK"), _localTag);
        r.contacts << _manager->contact();
        r.addHeader(QStringLiteral("Allow"), QString::fromLatin1(allowedMethods));
        r.addHeader(QStringLiteral("Supported"), QStringLiteral("timer"));
        t->respond(r);
        return;
    }
    if (sessionIntervalTooSmall(req)) {
        refuseSessionInterval(t);
        return;
    }
    learnPeerAllow(req);
    if (!offer) {
        // A session refresh: the 2xx says the interval, the timer starts again.
        _dialog->refreshTarget(req);
        send2xx(t, {}, false);
        return;
    }
    // Glare (RFC 3311 5.2): an offer of ours awaits its answer, or one of
    // the peer's awaits ours.
    if (_reinviteBusy || _offerIn2xx) {
        answerSimple(t, 491, QStringLiteral("Request Pending"));
        return;
    }
    if (_peerReinviteBusy || _phase != Phase::confirmed) {
        refuseForNow(t);
        return;
    }
    takePeerOffer(t);
}

void SipCall::sendUpdateRefresh()
{
    _updateBusy = true;
    QList<Header> headers{{QStringLiteral("Allow"), QString::fromLatin1(allowedMethods)},
                          {QStringLiteral("Supported"), QStringLiteral("timer")}};
    headers << sessionExpiresHeaders();
    const std::weak_ptr<SipCall> weak = weak_from_this();
    sendInDialog(QStringLiteral("UPDATE"), headers, {}, {}, [weak](const Message &r) {
        if (const auto self = weak.lock())
            self->onUpdateRefreshResponse(r);
    });
}

void SipCall::onUpdateRefreshResponse(const Message &r)
{
    _updateBusy = false;
    if (_phase == Phase::ended || !_manager || !_dialog)
        return;
    if (r.status < 300) {
        _dialog->refreshTarget(r);
        learnPeerAllow(r);
        sessionTimerFromResponse(r);
        pumpReinvite();
        return;
    }
    if (r.status == 405 || r.status == 501) {
        // Its Allow promised more than it takes: re-INVITEs refresh from now on.
        log(QStringLiteral("sip: call %1: the peer refused UPDATE (%2): refreshing by re-INVITE")
                .arg(_callId)
                .arg(r.status));
        _peerAllowsUpdate = false;
        _refreshDue = true;
        pumpReinvite();
        return;
    }
    if (r.status == 408 || r.status == 481) {
        // The dialog is gone (RFC 3261 12.2.1.2).
        if (r.status == 408)
            sendBye();
        finish(CallState::ENDED, r.status == 408 ? Originator::system : Originator::remote, r.status, r.reason);
        return;
    }
    refreshRefused(r);
    pumpReinvite();
}

} // namespace platform::sip
