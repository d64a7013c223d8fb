#include "platform/media/gst/gst_peer_connection.h"

#include "base/console.h"
#include "platform/media/gst/dtls_certificate.h"
#include "platform/media/gst/gst_peer_connection_shared.h"
#include "platform/media/stun_servers.h"

#include <QRandomGenerator>

#include <utility>

// The connection's pieces: the pipeline and its senders
// (gst_peer_connection_pipeline.cpp), RTP probes (_rtp.cpp), STUN and ICE
// gathering (_ice.cpp), offers and answers (_sdp.cpp).

namespace platform::gstmedia {

namespace {

// The first STUN server: webrtcbin takes one; TURN needs credentials we do not have.
QString firstStunUrl(const QStringList &servers)
{
    for (const QString &url : servers)
        if (url.startsWith(QLatin1String("stun:")))
            return url;
    return {};
}

} // namespace

// --- construction and teardown ----------------------------------------------

GstPeerConnection::GstPeerConnection(const PeerConnectionConfig &config, QString audioOutputFactory)
    : _config(config), _shared(std::make_shared<ConnectionShared>()),
      _originId(QString::number(QRandomGenerator::global()->generate64() >> 2))
{
    _shared->guard = std::make_shared<ConnectionShared::Guard>(ConnectionShared::Guard{this});
    _shared->weak = _shared->guard;
    _shared->audioOutputFactory = std::move(audioOutputFactory);
    // A certificate of its own, as a browser's connection has: its
    // fingerprint names this call alone, and a peer's new connection (a
    // restart after a change of network) presents a new one.
    _shared->dtlsPem = newDtlsCertificatePem();
    buildPipeline();
    _stunUrl = firstStunUrl(_config.iceServers);
    if (!_stunUrl.isEmpty()) {
        _stun = _config.stunServers ? _config.stunServers : std::make_shared<StunServers>();
        connect(_stun.get(), &StunServers::changed, this, [this](const QString &url) {
            if (url == _stunUrl)
                onStunChanged();
        });
        // Looked up and asked now, while the offer or answer is being made.
        _stun->check(_stunUrl);
    }
}

GstPeerConnection::~GstPeerConnection()
{
    teardown();
}

void GstPeerConnection::close()
{
    if (_closed)
        return;
    teardown();
    _state = PeerConnectionState::closed;
    Q_EMIT connectionStateChanged(_state);
}

void GstPeerConnection::teardown()
{
    if (_closed)
        return;
    _closed = true;
    *_alive = false;
    _shared->guard.reset();
    releaseSession();
}

void GstPeerConnection::restartSession()
{
    print(QStringLiteral("media: the peer restarts ICE: the call's media session is made again"));
    // What the senders counted stays in the statistics.
    for (const Sender &s : _senders) {
        if (s.kind == MediaKind::audio) {
            _earlier.audioPacketsSent += s.control->packets.load();
            _earlier.telephoneEventPacketsSent += s.control->dtmfPackets.load();
        } else {
            _earlier.videoPacketsSent += s.control->packets.load();
        }
    }
    // Tasks and posts of the old session go nowhere.
    *_alive = false;
    _alive = std::make_shared<bool>(true);
    _shared->guard.reset();
    const QList<std::shared_ptr<GstTrack>> gone = _remoteTracks;
    releaseSession();
    if (_remote)
        for (const auto &t : gone)
            _remote->removeTrack(t);
    _shared->guard = std::make_shared<ConnectionShared::Guard>(ConnectionShared::Guard{this});
    _shared->weak = _shared->guard;
    _shared->connected->store(false);
    _shared->receiveProbeAttached = false;
    // The new session's handshake is checked against the offer that makes it.
    _shared->peerCertificate.reset();
    _shared->peerRefused = false;
    {
        std::lock_guard guard(_shared->dtmfLock);
        _shared->dtmfReceiver = {};
    }
    _playing = false;
    _phase = Phase::fresh;
    _negotiated = false;
    _pendingLocal = {};
    _pendingRemote = {};
    _stunInUse = false;
    _stunGaveUp = false;
    _haveReflexive = false;
    _hostComponents.clear();
    _reflexiveComponents.clear();
    _candidates.clear();
    _gatheringComplete = false;
    _gatherDeadlinePassed = false;
    _gathered = {};
    _shared->dtlsPem = newDtlsCertificatePem();
    if (_shared->dtlsPem.isEmpty())
        print(QStringLiteral("media: no new DTLS certificate could be made: the session keeps the old one"));
    buildPipeline();
}

void GstPeerConnection::releaseSession()
{
    // A track that pushes into our pipeline itself lets go of it first: its
    // sender closed, the push in flight ends at the sender and the track
    // goes on without us.
    for (Sender &s : _senders) {
        s.control->sending = false;
        if (auto tee = s.tee.lock(); s.fed && tee && tee->valid())
            tee->unfeed(s.feed);
    }
    // Then our pipeline, before the proxied feeds: until the first answer
    // webrtcbin holds what the senders push, and a track's feed could not be
    // stopped while it waits.
    destroyPipeline(_pipeline); // joins the streaming threads; webrtcbin goes with it
    _pipeline = nullptr;
    _webrtc = nullptr;
    if (_niceAgent)
        g_object_unref(std::exchange(_niceAgent, nullptr));
    for (Sender &s : _senders) {
        if (s.trackBranch) {
            if (auto tee = s.tee.lock(); tee && tee->valid())
                tee->detach(s.trackBranch);
            gst_object_unref(s.trackBranch);
        }
        if (s.feed)
            gst_object_unref(s.feed);
        gst_object_unref(s.encoder);
    }
    _senders.clear();
    for (const auto &t : std::as_const(_remoteTracks))
        t->connectionClosed();
    _remoteTracks.clear();
    const auto error = std::make_exception_ptr(closedError());
    for (const Pending &p : _pending)
        if (!p.done())
            p.abandon(error);
    _pending.clear();
}

void GstPeerConnection::requireOpen() const
{
    if (_closed)
        throw closedError();
}

// --- state, DTMF and statistics ----------------------------------------------

QString GstPeerConnection::localDescription() const
{
    return _haveLocal ? _localDesc.toString() : QString();
}

QString GstPeerConnection::remoteDescription() const
{
    return _haveRemote ? _remoteDesc.toString() : QString();
}

bool GstPeerConnection::sendingAudio() const
{
    const Sender *s = sender(MediaKind::audio);
    return s && s->control->sending.load();
}

bool GstPeerConnection::canInsertDtmf() const
{
    const Sender *s = sender(MediaKind::audio);
    if (_closed || !s || !s->control->sending.load())
        return false;
    std::lock_guard guard(s->control->lock);
    return s->control->dtmfPt >= 0;
}

bool GstPeerConnection::insertDtmf(const QString &tones, int durationMs, int gapMs)
{
    if (!canInsertDtmf())
        return false;
    const Sender *s = sender(MediaKind::audio);
    std::lock_guard guard(s->control->lock);
    return s->control->dtmf.enqueue(tones, durationMs, gapMs, s->control->dtmfRate);
}

MediaStats GstPeerConnection::stats() const
{
    MediaStats st = _earlier;
    st.audioPacketsReceived = _shared->audioIn.load();
    st.videoPacketsReceived = _shared->videoIn.load();
    st.telephoneEventPacketsReceived = _shared->dtmfIn.load();
    for (const Sender &s : _senders) {
        if (s.kind == MediaKind::audio) {
            st.audioPacketsSent += s.control->packets.load();
            st.telephoneEventPacketsSent += s.control->dtmfPackets.load();
        } else {
            st.videoPacketsSent += s.control->packets.load();
        }
    }
    return st;
}

// --- streaming-thread events, now on the Qt thread ----------------------------

void GstPeerConnection::onConnectionState(int state)
{
    PeerConnectionState s = _state;
    switch (state) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_NEW:
        s = PeerConnectionState::created;
        break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING:
        s = PeerConnectionState::connecting;
        break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED:
        s = PeerConnectionState::connected;
        break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED:
        s = PeerConnectionState::disconnected;
        break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED:
        s = PeerConnectionState::failed;
        break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED:
        s = PeerConnectionState::closed;
        break;
    default:
        break;
    }
    // A refused peer certificate fails the connection for good, whatever
    // webrtcbin's handshake made of it.
    const bool refused = _shared->peerRefused.load();
    if (refused)
        s = PeerConnectionState::failed;
    if (s == _state || _closed)
        return;
    _state = s;
    if (s == PeerConnectionState::failed && !refused)
        print(QStringLiteral("media: the call's connection failed (ICE or DTLS)"));
    Q_EMIT connectionStateChanged(s);
}

void GstPeerConnection::onPeerCertificateRefused()
{
    if (_closed)
        return;
    // Neither the certificate nor the fingerprints: the line says what
    // failed, not with what.
    print(QStringLiteral("media: the peer's DTLS certificate does not match the a=fingerprint of its session "
                         "description: the call's media stop"));
    if (_state == PeerConnectionState::failed)
        return;
    _state = PeerConnectionState::failed;
    Q_EMIT connectionStateChanged(_state);
}

void GstPeerConnection::onRemoteTrack(MediaKind kind, GstElement *tee, GstElement *control)
{
    if (_closed || !_pipeline)
        return;
    auto track = GstTrack::createRemote(
        kind, kind == MediaKind::audio ? QStringLiteral("remote audio") : QStringLiteral("remote video"), _pipeline,
        tee, control);
    _remoteTracks.append(track);
    const bool first = !_remote;
    if (first)
        _remote = std::make_shared<MediaStream>();
    _remote->addTrack(track);
    if (first)
        Q_EMIT remoteStreamAdded(_remote);
}

void GstPeerConnection::onTelephoneEvent(int event)
{
    if (!_closed)
        Q_EMIT telephoneEventReceived(event);
}

} // namespace platform::gstmedia
