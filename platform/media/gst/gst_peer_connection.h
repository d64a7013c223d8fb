#pragma once

#include "platform/media/gst/completion.h"
#include "platform/media/gst/gst_chains.h"
#include "platform/media/gst/gst_track.h"
#include "platform/media/peer_connection.h"
#include "platform/media/sdp.h"

#include <gst/gst.h>
#include <gst/webrtc/webrtc.h>

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace platform {
class StunServers;
}

namespace platform::gstmedia {

struct ConnectionShared;
struct SendControl;

// A peer connection on one webrtcbin in a pipeline of its own.
//
// webrtcbin (1.22) cannot change a transceiver's direction once negotiated,
// so only the first offer/answer goes through it (with every direction made
// sendrecv); hold and resume are offers and answers of this class alone, on
// the same ICE and DTLS session, and a held side stops its media at the
// payloader. webrtcbin also has no DTMF: telephone-events are added to the
// descriptions here, sent in place of audio packets and taken out of the
// received RTP before webrtcbin sees them.
class GstPeerConnection final : public PeerConnection {
    Q_OBJECT
public:
    GstPeerConnection(const PeerConnectionConfig &config, QString audioOutputFactory);
    ~GstPeerConnection() override;

    void addStream(std::shared_ptr<MediaStream> stream) override;
    QCoro::Task<QString> createOffer() override;
    QCoro::Task<QString> createAnswer() override;
    QCoro::Task<void> setRemoteDescription(SdpType type, QString sdp) override;
    // Only later offers roll back: the first one is webrtcbin's, and a call
    // whose first offer is refused ends.
    void rollbackLocalOffer() override;
    void rollbackRemoteOffer() override;
    QString localDescription() const override;
    QString remoteDescription() const override;

    void setLocalDirection(MediaDirection direction) override { _localDirection = direction; }
    MediaDirection localDirection() const override { return _localDirection; }
    bool remoteHold() const override { return _remoteHold; }
    bool sendingAudio() const override;

    bool canInsertDtmf() const override;
    bool insertDtmf(const QString &tones, int durationMs = 100, int gapMs = 70) override;

    std::shared_ptr<MediaStream> localStream() const override { return _local; }
    std::shared_ptr<MediaStream> remoteStream() const override { return _remote; }
    PeerConnectionState connectionState() const override { return _state; }
    MediaStats stats() const override;
    void close() override;

private:
    enum class Phase { fresh, localOffer, remoteOffer, stable };
    using Reply = std::shared_ptr<GstStructure>; // a copy of a promise's reply (may be empty)
    struct Sender {
        MediaKind kind = MediaKind::audio;
        std::weak_ptr<TeePoint> tee;
        GstElement *trackBranch = nullptr; // in the track's pipeline, when proxied
        GstPad *feed = nullptr;            // else the sender's own pad, fed from the track's tee
        bool fed = false;
        GstElement *encoder = nullptr;
        std::shared_ptr<SendControl> control;
    };
    struct Pending {
        std::function<bool()> done;
        std::function<void(std::exception_ptr)> abandon;
    };

    void buildPipeline();
    void configureIce();
    void ensurePlaying();
    [[nodiscard]] bool carriesVideo() const;
    void feed(Sender &s);
    void prepareSenders(const sdp::Description *offer);
    void addSender(const std::shared_ptr<GstTrack> &track, int payloadType);
    [[nodiscard]] Sender *sender(MediaKind kind);
    [[nodiscard]] const Sender *sender(MediaKind kind) const;

    Completion<Reply> emitWithPromise(const char *signal, GstWebRTCSessionDescription *description);
    [[nodiscard]] QCoro::Task<QString> negotiateLocal(bool offer);
    [[nodiscard]] QCoro::Task<void> decideStun();
    void useStun();
    [[nodiscard]] QCoro::Task<void> gatherCandidates();
    void maybeEndGathering();
    // The STUN server has answered each component that has a host candidate.
    [[nodiscard]] bool reflexiveForEveryComponent() const;
    // Every host candidate that ICE made has reached us (they come through
    // webrtcbin's threads, at times after the first server-reflexive one).
    [[nodiscard]] bool allHostCandidatesIn() const;
    void onStunChanged();
    [[nodiscard]] QCoro::Task<void> applyRemote(const sdp::Description &description, SdpType type);
    sdp::Description finishLocal(const QString &text, bool offer);
    // telephone-event formats: both rates in an offer, the offer's in an answer.
    void addTelephoneEvents(sdp::Media &m, bool offer) const;
    // Our own origin line (RFC 3264 5, 8): the agreed description's when
    // nothing else changed, else the next version.
    void stampOrigin(sdp::Description &d, const sdp::Description *agreed);
    MediaDirection wantedDirection(MediaKind kind, std::optional<MediaDirection> offered) const;
    void applyNegotiation();
    void requireOpen() const;
    void teardown();
    // The pipeline and everything of it: senders, remote tracks, pending work.
    void releaseSession();
    // webrtcbin (1.22) negotiates a session once: a peer's ICE restart
    // gets a new one, with the same capture, origin and remote stream, and
    // a new ICE agent and DTLS certificate (RFC 8842 5).
    void restartSession();
    // A peer's ICE restart on the session as it is (its DTLS association
    // stays, RFC 8839 4.4.1.1.1): ICE's stream restarted with the offer's
    // credentials and candidates; our credentials out (new ones, or ours
    // as they are when the peer has already checked us from an address of
    // its offer). False where that cannot be (more than one transport).
    bool restartIceInPlace(const sdp::Description &offer, QString *ufrag, QString *pwd);

    // Qt-thread ends of the streaming-thread callbacks.
    void onIceCandidate(int mline, const QString &candidate);
    void onGatheringComplete();
    void onConnectionState(int state);
    void onPeerCertificateRefused();
    void onRemoteTrack(MediaKind kind, GstElement *tee, GstElement *control);
    void onTelephoneEvent(int event);

    friend struct ConnectionShared;

    PeerConnectionConfig _config;
    std::shared_ptr<ConnectionShared> _shared;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    GstElement *_pipeline = nullptr;
    GstElement *_webrtc = nullptr;
    GObject *_niceAgent = nullptr; // webrtcbin's ICE agent
    bool _playing = false;
    bool _closed = false;

    std::shared_ptr<MediaStream> _local;
    std::shared_ptr<MediaStream> _remote;
    QList<std::shared_ptr<GstTrack>> _remoteTracks;
    std::vector<Sender> _senders;

    Phase _phase = Phase::fresh;
    bool _negotiated = false; // the first offer/answer is done
    sdp::Description _localDesc;
    sdp::Description _remoteDesc;
    sdp::Description _pendingLocal;  // our re-offer awaiting its answer
    sdp::Description _pendingRemote; // the peer's offer awaiting our answer
    bool _haveLocal = false;
    bool _haveRemote = false;
    QString _dtlsRole; // "active" or "passive" once negotiated
    MediaDirection _localDirection = MediaDirection::sendrecv;
    bool _remoteHold = false;
    bool _iceRestartPending = false; // the peer's pending offer restarts ICE on this session

    QString _stunUrl; // the STUN server of the settings, "" for none
    std::shared_ptr<StunServers> _stun;
    Completion<bool> _stunKnown; // its name has resolved, or not
    bool _stunInUse = false;     // ICE was given its address
    bool _stunGaveUp = false;    // it refused or fell silent: nothing more will come of it
    bool _haveReflexive = false;
    // (section index, ICE component) of the host and the server-reflexive
    // candidates gathered so far.
    QSet<std::pair<int, int>> _hostComponents;
    QSet<std::pair<int, int>> _reflexiveComponents;

    QList<std::pair<int, QString>> _candidates; // by the index of their section
    QString _originId;
    quint64 _originVersion = 0;
    bool _gatheringComplete = false;
    bool _gatherDeadlinePassed = false;
    Completion<bool> _gathered;

    PeerConnectionState _state = PeerConnectionState::created;
    MediaStats _earlier; // what the senders of sessions before this one sent
    std::vector<Pending> _pending;
};

} // namespace platform::gstmedia
