#pragma once

#include "platform/sip/dialog.h"
#include "platform/sip/digest.h"
#include "platform/sip/message.h"
#include "platform/sip/sdp_info.h"
#include "platform/sip/user_agent.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

// One call: an INVITE dialog either way (RFC 3261 13-15), its media session
// through the media layer (RFC 3264 offer/answer), hold and resume by
// re-INVITE (the peer's by UPDATE too, RFC 3311), session refreshes
// (RFC 4028) by re-INVITE or UPDATE when the peer asks for them,
// transfer by REFER with its NOTIFYs (RFC 3515, RFC 3420), attended transfer
// with Replaces (RFC 3891), INFO (RFC 6086) and DTMF.
namespace platform::sip {

class CallManager;
class ServerTransaction;

class SipCall final : public Call, public std::enable_shared_from_this<SipCall> {
public:
    SipCall(CallManager *manager, Direction direction);
    ~SipCall() override;

    // ------------------------------------------------------------- Call
    QString id() const override { return _callId; }
    Direction direction() const override { return _direction; }
    QString remoteIdentity() const override;
    QString remoteDisplayName() const override;
    bool remoteHasVideo() const override { return _remoteInfo.hasVideo; }
    CallState state() const override { return _state; }
    bool isEstablished() const override { return _phase == Phase::confirmed || _phase == Phase::waitingAck; }
    bool isEnded() const override { return _phase == Phase::ended; }
    bool isOnHold() const override { return _localHold; }
    MediaStreamPtr localStream() const override { return _localStream; }
    MediaStreamPtr remoteStream() const override { return _remoteStream; }

    void answer(bool voiceOnly, MediaStreamPtr localStream) override;
    void hangup() override;
    void sendDTMF(const QString &tones) override;
    void mute(bool audio, bool video) override;
    void unmute(bool audio, bool video) override;
    void hold() override;
    void unhold() override;
    void refer(const QString &target) override;
    void notifyTransfer(int status, const QString &reason) override;
    void attendedTransfer(const std::shared_ptr<Call> &consult) override;
    void sendInfo(const QString &contentType, const QString &body) override;

    // -------------------------------------------------- for the manager
    void startOutgoing(const Uri &target, bool voiceOnly, MediaStreamPtr localStream);
    // False (the INVITE answered with an error, nothing reported) when the
    // INVITE cannot start a call.
    bool startIncoming(ServerTransaction *invite);
    // The request is a retransmission or a merged copy of our INVITE.
    [[nodiscard]] bool isSameInvite(const Message &invite) const;
    [[nodiscard]] bool ownsInviteTransaction(const ServerTransaction *t) const;
    [[nodiscard]] QString inviteBranch() const { return _invite.vias.value(0).branch(); }
    [[nodiscard]] bool matchesRequest(const Message &request) const;
    [[nodiscard]] bool matchesResponse(const Message &response) const;
    void takeRequest(ServerTransaction *t);
    void takeCancel(ServerTransaction *cancel);
    void takeAck(const Message &ack);
    void takeStray2xx(const Message &response);
    // Ends the call whatever its state, as hangup() does, with this cause.
    void terminate(Originator originator, const QString &cause);
    [[nodiscard]] const std::optional<Dialog> &dialog() const { return _dialog; }

private:
    enum class Phase {
        initiating, // outgoing: the offer is being made
        inviting,   // outgoing: INVITE sent, no provisional answer yet
        early,      // outgoing: a provisional answer came
        ringing,    // incoming: waiting for answer()
        answering,  // incoming: the answer is being made
        waitingAck, // incoming: our 2xx waits for its ACK
        confirmed,
        ended,
    };
    enum class Reinvite { none, hold, unhold, refresh };

    struct Retransmit {
        quint32 cseq = 0;
        QByteArray bytes;
        QTimer *timer = nullptr;
        std::chrono::milliseconds interval{0};
        std::chrono::milliseconds elapsed{0};
    };

    struct Transfer {
        bool pending = false;           // REFER sent, no final NOTIFY yet
        bool accepted = false;          // the REFER was answered 2xx
        std::weak_ptr<SipCall> consult; // attended: the call being replaced
    };

    // ---- events and phases
    void report(CallState state, Originator originator, int status = 0, const QString &cause = {},
                MediaStreamPtr stream = {}, bool audio = false, bool video = false);
    void finish(CallState state, Originator originator, int status, const QString &cause);
    [[nodiscard]] bool alive() const;
    void log(const QString &line) const;
    void requireEstablished(const char *what) const;

    // ---- media: one operation at a time, in order
    void queueMedia(std::function<QCoro::Task<void>()> op);
    static QCoro::Task<void> runMediaQueue(std::shared_ptr<SipCall> self);
    void ensureMedia(bool video);
    void closeMedia();
    // The session, held for an operation's whole time; throws without one.
    [[nodiscard]] std::shared_ptr<MediaSession> liveMedia() const;
    QCoro::Task<void> opFirstOffer();
    QCoro::Task<void> opAnswer();
    QCoro::Task<void> opSetRemoteAnswer(QString description);
    // Answers the peer's re-INVITE or UPDATE; a re-INVITE with no offer in
    // it gets ours in the 2xx.
    QCoro::Task<void> opAnswerReinvite(QPointer<ServerTransaction> t, QString offer);
    QCoro::Task<void> opReinviteOffer(Reinvite kind);

    // ---- outgoing INVITE
    void sendInvite();
    void onInviteResponse(const Message &response);
    void onInviteFailure(int status, const QString &reason);
    // A 3xx: the INVITE goes again to the first Contact of it that a dialled
    // target could be and that this call has not tried; false when none.
    bool followRedirect(const Message &response);
    void onInvite2xx(const Message &response);
    void sendCancel();
    void sendAck(const Message &invite2xx, quint32 cseq);
    void applyRemoteAnswer(const QString &description, bool replaceEarly);

    // ---- incoming INVITE
    void send2xx(ServerTransaction *t, const QString &description, bool initial);
    void startRetransmit(const Message &response);
    void stopRetransmit(quint32 cseq);
    void onRetransmitTimer();
    void reject(int status, const QString &reason);
    // The INVITE's Expires ran out before it was answered (RFC 3261 13.3.1).
    void inviteExpired();

    // ---- in-dialog requests
    void sendBye();
    void sendInDialog(const QString &method, const QList<Header> &headers, const QString &contentType,
                      const QByteArray &body, std::function<void(const Message &)> done);
    [[nodiscard]] Message newInDialogRequest(const QString &method);
    void takeBye(ServerTransaction *t);
    // A REFER from the peer: taken with takeTransfers, else refused 405.
    void takeRefer(ServerTransaction *t);
    void takeReinvite(ServerTransaction *t);
    // Answers a re-INVITE or UPDATE whose body is no session description
    // (415) or whose Contact cannot be a target; true when it did.
    bool refusedBodyOrTarget(ServerTransaction *t);
    // The offer of the peer's re-INVITE or UPDATE (the request has a body).
    void takePeerOffer(ServerTransaction *t);
    // 500 with Retry-After: another offer is being answered (RFC 3261 14.2,
    // RFC 3311 5.2).
    void refuseForNow(ServerTransaction *t);
    void takeUpdate(ServerTransaction *t);
    // Whether the peer takes UPDATE, from the Allow of a message it sent.
    void learnPeerAllow(const Message &m);
    void takeNotify(ServerTransaction *t);
    // DTMF by INFO is taken (application/dtmf-relay, application/dtmf).
    void takeInfo(ServerTransaction *t);
    void answerSimple(ServerTransaction *t, int status, const QString &reason);
    // 488 with a Warning that says why (warn-code 300-399).
    void refuseOffer(ServerTransaction *t, int warnCode, const QString &why);

    // ---- re-INVITE from us
    void pumpReinvite();
    void sendReinvite(Reinvite kind, const QString &description);
    void sendReinviteRequest(Reinvite kind, const Message &request, const QString &offer, int authRounds);
    void onReinviteResponse(Reinvite kind, const Message &request, const Message &response, const QString &offer,
                            int authRounds);
    void onReinviteFailure(Reinvite kind, int status, const QString &reason);
    void reinviteRefused(Reinvite kind, int status, const QString &reason);
    void remoteAnswerOfReinvite(const QString &description);

    // ---- session refresh by UPDATE from us (RFC 3311, RFC 4028 7.4)
    void sendUpdateRefresh();
    void onUpdateRefreshResponse(const Message &response);

    // ---- session timer (RFC 4028)
    // Reads Session-Expires of a request we answer and adds our answer's
    // headers to response; or of a 2xx to our INVITE (response null).
    void sessionTimerFromRequest(const Message &request, Message &response);
    void sessionTimerFromResponse(const Message &response);
    void armSessionTimer();
    // Session-Expires (and the peer's Min-SE, once it sent one) for a
    // request of ours.
    [[nodiscard]] QList<Header> sessionExpiresHeaders() const;
    // Our refresh did not succeed: sent again where the answer allows it
    // and time is left, otherwise the session ends at its expiry.
    void refreshRefused(const Message &response);
    void retryRefreshAfter(std::chrono::milliseconds wait);
    // How long to wait before an offer that met another is sent again
    // (RFC 3261 14.1).
    [[nodiscard]] std::chrono::milliseconds glareWait() const;
    // The request asks for a session interval below our Min-SE, and its
    // sender can take a 422 for it (it supports the timer; RFC 4028 9).
    [[nodiscard]] bool sessionIntervalTooSmall(const Message &request) const;
    void refuseSessionInterval(ServerTransaction *t);
    [[nodiscard]] int minSessionInterval() const;

    // ---- transfer
    void sendRefer(const QString &referTo, const std::shared_ptr<SipCall> &consult);
    void transferSucceeded();

    // ---- DTMF over INFO, mute
    void pumpInfoDtmf();
    void setMuted(bool audio, bool video, bool muted);

    QPointer<CallManager> _manager;
    Direction _direction;
    Phase _phase;
    CallState _state = CallState::NONE;
    QString _callId;
    QString _localTag;
    Uri _target;                           // outgoing: the Request-URI of our INVITE
    QList<Uri> _triedTargets;              // outgoing: every Request-URI a redirect led away from
    Message _invite;                       // ours (outgoing) or the peer's (incoming)
    QPointer<ServerTransaction> _inviteTx; // incoming, until the final response
    std::optional<Dialog> _dialog;
    std::shared_ptr<DigestAuthenticator> _auth = std::make_shared<DigestAuthenticator>();
    int _inviteAuthRounds = 0;
    bool _cancelWanted = false; // hung up before any provisional answer
    bool _gotProvisional = false;
    bool _byeOnAck = false;             // hung up while our 2xx waited for its ACK
    bool _lateOffer = false;            // the INVITE had no offer: ours goes in the 2xx
    QString _byeReason;                 // a Reason header value (RFC 3326) for our BYE
    std::optional<Message> _ack;        // the last ACK we sent for a 2xx, for its retransmissions
    std::optional<quint32> _offerIn2xx; // the peer's INVITE we answered with an offer: its ACK answers

    // media
    std::shared_ptr<MediaSession> _media;
    bool _voiceOnly = true;
    MediaStreamPtr _localStream;
    MediaStreamPtr _remoteStream;
    QString _localSdp;
    QString _remoteSdp;
    sdp::Info _remoteInfo;
    bool _remoteAnswered = false; // the peer's answer to our first offer was set
    std::deque<std::function<QCoro::Task<void>()>> _mediaOps;
    bool _mediaRunning = false;
    bool _audioMuted = false;
    bool _videoMuted = false;

    // re-INVITEs
    bool _localHold = false;
    bool _wantHold = false;
    bool _remoteHold = false;
    bool _reinviteBusy = false;     // ours is being made or under way
    bool _peerReinviteBusy = false; // the peer's is being answered
    bool _refreshDue = false;
    bool _updateBusy = false;       // our refreshing UPDATE is under way
    bool _peerAllowsUpdate = false; // the peer's last Allow listed UPDATE
    int _glareRetries = 0;
    QHash<quint32, Retransmit> _retransmits; // our 2xx by CSeq, until their ACK

    // session timer
    int _sessionInterval = 0; // seconds; 0: no timer
    bool _weRefresh = false;
    int _peerMinSe = 0;              // the Min-SE of the peer's 422, seconds
    int _refreshRetries = 0;         // since the last refresh that succeeded
    QTimer *_sessionTimer = nullptr; // our next refresh
    QTimer *_expiryTimer = nullptr;  // the session's end, unless refreshed

    Transfer _transfer;
    bool _transferAsked = false; // a REFER of the peer's taken, no final NOTIFY yet
    quint32 _transferCSeq = 0;   // that REFER's CSeq, the NOTIFYs' "id"
    QStringList _infoDtmf;
    bool _infoDtmfBusy = false;

    QObject _context; // owns the timers
};

} // namespace platform::sip
