#pragma once

#include "platform/media/media_stream.h"
#include "platform/media/media_types.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

namespace platform {

// One call's media session (WebRTC: ICE, DTLS-SRTP, BUNDLE, rtcp-mux; Opus,
// VP8 and RFC 4733 telephone-events). Descriptions are SDP texts, complete
// with the ICE candidates gathered (no trickle), ready for a SIP body.
//
// Offerer:  addStream → createOffer → (send) → setRemoteDescription(answer)
// Answerer: addStream → setRemoteDescription(offer) → createAnswer → (send)
// Later offers and answers of the same call (re-INVITE) go the same way; they
// may change the direction of the media (hold), not the media themselves.
//
// Everything runs on the Qt thread; the tasks fail with MediaError, and with
// MediaError("InvalidStateError") once the connection is closed.
class PeerConnection : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The local media to send: its audio track and, for a video call, its
    // video track. Call before the first offer or answer.
    virtual void addStream(std::shared_ptr<MediaStream> stream) = 0;

    [[nodiscard]] virtual QCoro::Task<QString> createOffer() = 0;
    [[nodiscard]] virtual QCoro::Task<QString> createAnswer() = 0;
    [[nodiscard]] virtual QCoro::Task<void> setRemoteDescription(SdpType type, QString sdp) = 0;
    // Drops our offer that the peer refused (a re-offer answered with an
    // error): the connection stays as last agreed, and the next offer or the
    // peer's next offer starts from there. Nothing happens without such an offer.
    virtual void rollbackLocalOffer() = 0;
    // Drops the peer's offer that we refused (its re-offer answered with an
    // error, no answer made): the same, the other way round.
    virtual void rollbackRemoteOffer() = 0;

    // The last descriptions applied ("" before there is one).
    [[nodiscard]] virtual QString localDescription() const = 0;
    [[nodiscard]] virtual QString remoteDescription() const = 0;

    // What this side asks for from its next offer or answer on: sendrecv, or
    // sendonly to hold the peer (a held peer stops sending), inactive, or
    // recvonly. An answer takes no more than the offer allows; a kind of
    // media that is not sent (no track, or video left out) never sends.
    virtual void setLocalDirection(MediaDirection direction) = 0;
    [[nodiscard]] virtual MediaDirection localDirection() const = 0;
    void setLocalHold(bool hold) { setLocalDirection(hold ? MediaDirection::sendonly : MediaDirection::sendrecv); }
    [[nodiscard]] bool localHold() const { return !directionReceives(localDirection()); }
    // Whether the peer's last description asked us not to send (it holds us).
    [[nodiscard]] virtual bool remoteHold() const = 0;
    // Whether this side sends audio, after the last negotiation.
    [[nodiscard]] virtual bool sendingAudio() const = 0;

    // RFC 4733 digits ("0"-"9", "*", "#", "A"-"D"; "," pauses 2 s). False when
    // the peer took no telephone-events or the audio is not being sent.
    [[nodiscard]] virtual bool canInsertDtmf() const = 0;
    virtual bool insertDtmf(const QString &tones, int durationMs = 100, int gapMs = 70) = 0;

    [[nodiscard]] virtual std::shared_ptr<MediaStream> localStream() const = 0;
    // The peer's media; empty until its first track arrives (remoteStreamAdded).
    [[nodiscard]] virtual std::shared_ptr<MediaStream> remoteStream() const = 0;

    [[nodiscard]] virtual PeerConnectionState connectionState() const = 0;
    [[nodiscard]] virtual MediaStats stats() const = 0;

    // Ends the session and frees its media at once; idempotent. The local
    // stream is left alone (its owner stops it).
    virtual void close() = 0;

Q_SIGNALS:
    void remoteStreamAdded(const std::shared_ptr<platform::MediaStream> &stream);
    void connectionStateChanged(platform::PeerConnectionState state);
    // A telephone-event that the peer sent (RFC 4733 event code: 0-9 are the
    // digits, 10 "*", 11 "#", 12-15 "A"-"D"), once per event.
    void telephoneEventReceived(int event);
};

// The tone text of an RFC 4733 event code ("" for codes that are not tones).
QString dtmfToneName(int event);

} // namespace platform
