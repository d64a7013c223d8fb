#include "platform/media/gst/gst_peer_connection.h"

#include "base/console.h"
#include "platform/media/gst/gst_runtime.h"
#include "platform/media/rtp_dtmf.h"
#include "platform/media/sdp_interop.h"
#include "platform/media/stun_servers.h"

#include <gst/rtp/rtp.h>
#include <gst/sdp/sdp.h>
#include <gst/video/video.h>
#include <gst/webrtc/webrtc.h>
#include <nice/agent.h>

#include <QRandomGenerator>
#include <QTimer>

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

namespace platform::gstmedia {

namespace {

constexpr int kOpusPayloadType = 111;
constexpr int kVp8PayloadType = 96;
constexpr int kTelephoneEventPayloadType = 101;
constexpr int kPromiseTimeoutMs = 10000;
constexpr int kHardGatheringLimitMs = 5000;
// What the jitter buffers hold back: enough for the jitter of a desktop's
// network, far below GStreamer's 200 ms, which the caller hears as delay.
constexpr guint kAudioLatencyMs = 60;
constexpr guint kVideoLatencyMs = 100;

std::atomic<int> g_connectionSerial{0};

MediaError closedError()
{
    return MediaError(QStringLiteral("InvalidStateError"), QStringLiteral("the connection is closed"));
}

// The error of a promise's reply; "" when there is none (an empty reply is a success).
QString errorOf(const std::shared_ptr<GstStructure> &reply)
{
    if (!reply)
        return {};
    GError *error = nullptr;
    if (gst_structure_has_field(reply.get(), "error") &&
        gst_structure_get(reply.get(), "error", G_TYPE_ERROR, &error, nullptr) && error) {
        const QString text = QString::fromUtf8(error->message);
        g_error_free(error);
        return text;
    }
    return {};
}

QString sdpText(const GstWebRTCSessionDescription *description)
{
    if (!description || !description->sdp)
        return {};
    gchar *text = gst_sdp_message_as_text(description->sdp);
    const QString out = QString::fromUtf8(text);
    g_free(text);
    return out;
}

struct DescriptionFree {
    void operator()(GstWebRTCSessionDescription *d) const
    {
        if (d)
            gst_webrtc_session_description_free(d);
    }
};
using DescriptionPtr = std::unique_ptr<GstWebRTCSessionDescription, DescriptionFree>;

} // namespace

// What the streaming threads may touch: the way back to the Qt thread, the
// receive-side RTP bookkeeping and counters. Immutable or atomic, or locked.
struct ConnectionShared {
    struct Guard {
        GstPeerConnection *self;
    };
    std::shared_ptr<Guard> guard; // reset (Qt thread) when the connection goes
    std::weak_ptr<Guard> weak;
    QString audioOutputFactory;

    // Payload types of what we receive, from our own description.
    enum : quint8 { unknownPt = 0, audioPt = 1, videoPt = 2, dtmfPt = 3 };
    std::array<std::atomic<quint8>, 128> ptKind{};
    std::atomic<quint64> audioIn{0};
    std::atomic<quint64> videoIn{0};
    std::atomic<quint64> dtmfIn{0};
    std::mutex dtmfLock;
    dtmf::Receiver dtmfReceiver;
    std::atomic<bool> receiveProbeAttached{false};
    // webrtcbin's connection is up (ICE and DTLS): until then its transport
    // holds what it is sent.
    std::shared_ptr<std::atomic<bool>> connected = std::make_shared<std::atomic<bool>>(false);

    template <typename F> void post(F &&f) const
    {
        postToQt([w = weak, f = std::forward<F>(f)]() mutable {
            if (auto g = w.lock(); g && g->self)
                f(g->self);
        });
    }

    // From any thread to the connection, if it is still there.
    void iceCandidate(int mline, const QString &c) const
    {
        post([mline, c](GstPeerConnection *self) { self->onIceCandidate(mline, c); });
    }
    void gatheringComplete() const
    {
        post([](GstPeerConnection *self) { self->onGatheringComplete(); });
    }
    void connectionState(int state) const
    {
        post([state](GstPeerConnection *self) { self->onConnectionState(state); });
    }
    void telephoneEvent(int event) const
    {
        post([event](GstPeerConnection *self) { self->onTelephoneEvent(event); });
    }
    void remoteTrack(MediaKind kind, GstElement *tee, GstElement *control) const
    {
        post([kind, tee = sharedRef(tee), control = sharedRef(control)](GstPeerConnection *self) {
            self->onRemoteTrack(kind, tee.get(), control.get());
        });
    }
};

struct SendControl {
    SendControl(MediaKind k, std::shared_ptr<std::atomic<bool>> up) : kind(k), connected(std::move(up)) {}
    const MediaKind kind;
    // Nothing goes to webrtcbin before its connection is up, where it would
    // wait (a track feeding this pipeline itself would wait with it).
    const std::shared_ptr<std::atomic<bool>> connected;
    // Closed until a negotiation says this side sends: ICE and DTLS may
    // complete before the answer's directions are applied here.
    std::atomic<bool> sending{false};
    std::atomic<quint64> packets{0};
    std::atomic<quint64> dtmfPackets{0};
    std::mutex lock;
    dtmf::Sender dtmf;
    int dtmfPt = -1;
    quint32 lastTimestamp = 0;
    bool haveTimestamp = false;
};

namespace {

// --- outgoing RTP: hold gate and telephone-events ---------------------------

GstBuffer *telephoneEventBuffer(GstBuffer *audio, int payloadType, const dtmf::Sender::Packet &packet)
{
    GstRTPBuffer in = GST_RTP_BUFFER_INIT;
    if (!gst_rtp_buffer_map(audio, GST_MAP_READ, &in))
        return nullptr;
    const guint32 ssrc = gst_rtp_buffer_get_ssrc(&in);
    const guint16 seq = gst_rtp_buffer_get_seq(&in);
    gst_rtp_buffer_unmap(&in);
    GstBuffer *out = gst_rtp_buffer_new_allocate(guint(packet.payload.size()), 0, 0);
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    gst_rtp_buffer_map(out, GST_MAP_WRITE, &rtp);
    gst_rtp_buffer_set_ssrc(&rtp, ssrc);
    gst_rtp_buffer_set_seq(&rtp, seq);
    gst_rtp_buffer_set_timestamp(&rtp, packet.timestamp);
    gst_rtp_buffer_set_payload_type(&rtp, guint8(payloadType));
    gst_rtp_buffer_set_marker(&rtp, packet.marker);
    std::memcpy(gst_rtp_buffer_get_payload(&rtp), packet.payload.constData(), size_t(packet.payload.size()));
    gst_rtp_buffer_unmap(&rtp);
    GST_BUFFER_PTS(out) = GST_BUFFER_PTS(audio);
    GST_BUFFER_DTS(out) = GST_BUFFER_DTS(audio);
    GST_BUFFER_DURATION(out) = GST_BUFFER_DURATION(audio);
    return out;
}

GstPadProbeReturn onSendRtp(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    SendControl &c = **static_cast<std::shared_ptr<SendControl> *>(data);
    if (!c.sending.load() || !c.connected->load())
        return GST_PAD_PROBE_DROP;
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
        c.packets += gst_buffer_list_length(GST_PAD_PROBE_INFO_BUFFER_LIST(info));
        return GST_PAD_PROBE_OK;
    }
    ++c.packets;
    if (c.kind != MediaKind::audio)
        return GST_PAD_PROBE_OK;
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    if (!gst_rtp_buffer_map(buffer, GST_MAP_READ, &rtp))
        return GST_PAD_PROBE_OK;
    const quint32 timestamp = gst_rtp_buffer_get_timestamp(&rtp);
    gst_rtp_buffer_unmap(&rtp);

    std::lock_guard guard(c.lock);
    quint32 duration = c.haveTimestamp ? timestamp - c.lastTimestamp : 960;
    if (duration == 0 || duration > 48000)
        duration = 960;
    c.lastTimestamp = timestamp;
    c.haveTimestamp = true;
    if (c.dtmfPt < 0 || c.dtmf.idle())
        return GST_PAD_PROBE_OK;
    const dtmf::Sender::Packet packet = c.dtmf.process(timestamp, duration);
    if (!packet.replace)
        return GST_PAD_PROBE_OK;
    GstBuffer *event = telephoneEventBuffer(buffer, c.dtmfPt, packet);
    if (!event)
        return GST_PAD_PROBE_OK;
    gst_buffer_unref(buffer);
    GST_PAD_PROBE_INFO_DATA(info) = event;
    ++c.dtmfPackets;
    return GST_PAD_PROBE_OK;
}

// --- incoming RTP (decrypted, before webrtcbin's rtpbin) --------------------

// True when the buffer is a telephone-event and is to be taken out.
bool inspectReceived(ConnectionShared &shared, GstBuffer *buffer)
{
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    if (!gst_rtp_buffer_map(buffer, GST_MAP_READ, &rtp))
        return false;
    const quint8 pt = gst_rtp_buffer_get_payload_type(&rtp);
    const quint8 kind = shared.ptKind[pt & 0x7f].load();
    bool drop = false;
    if (kind == ConnectionShared::dtmfPt) {
        drop = true;
        ++shared.dtmfIn;
        const quint32 ts = gst_rtp_buffer_get_timestamp(&rtp);
        std::optional<int> event;
        {
            std::lock_guard guard(shared.dtmfLock);
            event = shared.dtmfReceiver.feed(ts, static_cast<const uchar *>(gst_rtp_buffer_get_payload(&rtp)),
                                             gst_rtp_buffer_get_payload_len(&rtp));
        }
        if (event)
            shared.telephoneEvent(*event);
    } else if (kind == ConnectionShared::videoPt) {
        ++shared.videoIn;
    } else {
        ++shared.audioIn;
    }
    gst_rtp_buffer_unmap(&rtp);
    return drop;
}

GstPadProbeReturn onReceiveRtp(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    ConnectionShared &shared = **static_cast<std::shared_ptr<ConnectionShared> *>(data);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
        GstBufferList *list = gst_buffer_list_make_writable(GST_PAD_PROBE_INFO_BUFFER_LIST(info));
        GST_PAD_PROBE_INFO_DATA(info) = list;
        for (guint i = gst_buffer_list_length(list); i > 0; --i)
            if (inspectReceived(shared, gst_buffer_list_get(list, i - 1)))
                gst_buffer_list_remove(list, i - 1, 1);
        return gst_buffer_list_length(list) == 0 ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
    }
    return inspectReceived(shared, GST_PAD_PROBE_INFO_BUFFER(info)) ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
}

void attachReceiveProbes(GstElement *webrtc, const std::shared_ptr<ConnectionShared> &shared)
{
    GstElement *rtpbin = gst_bin_get_by_name(GST_BIN(webrtc), "rtpbin");
    if (!rtpbin)
        return;
    GstIterator *it = gst_element_iterate_sink_pads(rtpbin);
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        auto *pad = GST_PAD(g_value_get_object(&item));
        if (g_str_has_prefix(GST_PAD_NAME(pad), "recv_rtp_sink_") &&
            !g_object_get_data(G_OBJECT(pad), "quorvel-probe")) {
            g_object_set_data(G_OBJECT(pad), "quorvel-probe", GINT_TO_POINTER(1));
            gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                              onReceiveRtp, new std::shared_ptr<ConnectionShared>(shared),
                              [](gpointer p) { delete static_cast<std::shared_ptr<ConnectionShared> *>(p); });
            shared->receiveProbeAttached = true;
        }
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    gst_object_unref(rtpbin);
}

// --- webrtcbin signals (streaming and ICE threads) -------------------------

using SharedData = std::shared_ptr<ConnectionShared>;

void deleteShared(gpointer p, GClosure *)
{
    delete static_cast<SharedData *>(p);
}

void onIceCandidateSignal(GstElement *, guint mline, gchar *candidate, gpointer data)
{
    const auto &shared = *static_cast<SharedData *>(data);
    const QString text = QString::fromUtf8(candidate ? candidate : "");
    if (text.isEmpty())
        return; // end of candidates: the gathering state says so too
    shared->iceCandidate(int(mline), text);
}

void onGatheringStateSignal(GstElement *webrtc, GParamSpec *, gpointer data)
{
    const auto &shared = *static_cast<SharedData *>(data);
    GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
    g_object_get(webrtc, "ice-gathering-state", &state, nullptr);
    if (state == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE)
        shared->gatheringComplete();
}

void onConnectionStateSignal(GstElement *webrtc, GParamSpec *, gpointer data)
{
    const auto &shared = *static_cast<SharedData *>(data);
    GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    g_object_get(webrtc, "connection-state", &state, nullptr);
    shared->connected->store(state == GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED);
    shared->connectionState(int(state));
}

void onPadAddedSignal(GstElement *webrtc, GstPad *pad, gpointer data)
{
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    const auto &shared = *static_cast<SharedData *>(data);
    GstElement *pipeline = GST_ELEMENT(gst_element_get_parent(webrtc));
    if (!pipeline)
        return;
    const std::optional<ReceiveChain> chain = buildReceiveChain(pipeline, pad, shared->audioOutputFactory);
    gst_object_unref(pipeline);
    if (!chain)
        return;
    shared->remoteTrack(chain->kind, chain->tee, chain->control);
    gst_object_unref(chain->tee);
    gst_object_unref(chain->control);
}

void onPromiseReplied(GstPromise *promise, gpointer data)
{
    using ReplyCompletion = Completion<std::shared_ptr<GstStructure>>;
    const ReplyCompletion done = *static_cast<ReplyCompletion *>(data);
    const bool replied = gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED;
    const GstStructure *reply = replied ? gst_promise_get_reply(promise) : nullptr;
    std::shared_ptr<GstStructure> copy(reply ? gst_structure_copy(reply) : nullptr, [](GstStructure *s) {
        if (s)
            gst_structure_free(s);
    });
    postToQt([done, copy, replied] {
        if (!replied)
            done.reject(MediaError(QStringLiteral("OperationError"), QStringLiteral("webrtcbin gave no answer")));
        else
            done.resolve(copy);
    });
}

// webrtcbin puts a clocksync before each outgoing stream's RTP session,
// which holds every buffer until the clock reaches its time plus the
// source's latency. Our sources are live, so their buffers come in real time
// already: the wait would only cost a sleep and a wake-up per packet and
// hold back what we send by the source's latency (40 ms for audio).
void onDeepElementAdded(GstBin *, GstBin *, GstElement *element, gpointer)
{
    GstElementFactory *factory = gst_element_get_factory(element);
    if (factory && std::strcmp(GST_OBJECT_NAME(factory), "clocksync") == 0)
        g_object_set(element, "sync", FALSE, nullptr);
}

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

void GstPeerConnection::buildPipeline()
{
    const int serial = ++g_connectionSerial;
    _pipeline = newPipeline(QStringLiteral("quorvel-call-%1").arg(serial));
    _webrtc = makeElement("webrtcbin");
    gst_util_set_object_arg(G_OBJECT(_webrtc), "bundle-policy", "max-bundle");
    g_signal_connect(_pipeline, "deep-element-added", G_CALLBACK(onDeepElementAdded), nullptr);
    gst_bin_add(GST_BIN(_pipeline), _webrtc);
    configureIce();

    auto connect = [this](const char *signal, GCallback callback) {
        g_signal_connect_data(_webrtc, signal, callback, new SharedData(_shared), deleteShared, GConnectFlags(0));
    };
    connect("on-ice-candidate", G_CALLBACK(onIceCandidateSignal));
    connect("notify::ice-gathering-state", G_CALLBACK(onGatheringStateSignal));
    connect("notify::connection-state", G_CALLBACK(onConnectionStateSignal));
    connect("pad-added", G_CALLBACK(onPadAddedSignal));
}

void GstPeerConnection::configureIce()
{
    GObject *ice = nullptr;
    g_object_get(_webrtc, "ice-agent", &ice, nullptr);
    if (!ice)
        return;
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent")) {
        NiceAgent *agent = nullptr;
        g_object_get(ice, "agent", &agent, nullptr);
        if (agent) {
            // TCP candidates only lengthen the checks between two desktop
            // peers, and UPnP port mapping opens listeners of its own on the
            // local network for nothing a STUN server does not already give.
            g_object_set(agent, "ice-tcp", FALSE, "upnp", FALSE, nullptr);
            for (const QString &address : _config.localAddresses) {
                NiceAddress a;
                nice_address_init(&a);
                if (nice_address_set_from_string(&a, address.toUtf8().constData()))
                    nice_agent_add_local_address(agent, &a);
            }
            g_object_unref(agent);
        }
    }
    g_object_unref(ice);
}

void GstPeerConnection::ensurePlaying()
{
    if (_playing)
        return;
    _playing = true;
    // Set before the first packet makes a jitter buffer (they take it then).
    g_object_set(_webrtc, "latency", carriesVideo() ? kVideoLatencyMs : kAudioLatencyMs, nullptr);
    if (gst_element_set_state(_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        throw MediaError(QStringLiteral("OperationError"), QStringLiteral("the call's media pipeline did not start"));
    for (Sender &s : _senders)
        feed(s);
}

bool GstPeerConnection::carriesVideo() const
{
    return _config.video == true || (_config.video != false && _local && !_local->getVideoTracks().isEmpty());
}

void GstPeerConnection::feed(Sender &s)
{
    // Only into a running pipeline: a stopped one would refuse the track's
    // buffers, and the track would stop.
    if (!_playing || !s.feed || s.fed)
        return;
    if (auto tee = s.tee.lock())
        s.fed = tee->feed(s.feed);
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

// --- local media -------------------------------------------------------------

void GstPeerConnection::addStream(std::shared_ptr<MediaStream> stream)
{
    if (_closed || !stream)
        return;
    _local = std::move(stream);
}

GstPeerConnection::Sender *GstPeerConnection::sender(MediaKind kind)
{
    for (Sender &s : _senders)
        if (s.kind == kind)
            return &s;
    return nullptr;
}

const GstPeerConnection::Sender *GstPeerConnection::sender(MediaKind kind) const
{
    for (const Sender &s : _senders)
        if (s.kind == kind)
            return &s;
    return nullptr;
}

void GstPeerConnection::prepareSenders(const sdp::Description *offer)
{
    if (_local) {
        for (const auto &t : _local->getTracks()) {
            auto track = std::dynamic_pointer_cast<GstTrack>(t);
            if (!track || track->readyState() != MediaStreamTrack::State::live || sender(track->kind()) ||
                (track->kind() == MediaKind::video && _config.video == false))
                continue;
            const bool audio = track->kind() == MediaKind::audio;
            int pt = audio ? kOpusPayloadType : kVp8PayloadType;
            if (offer) {
                // The answer sends with the payload types the offer chose.
                const int index = offer->indexOf(track->kindName());
                if (index < 0 || offer->media[index].rejected())
                    continue;
                pt = offer->media[index].payloadType(audio ? QStringLiteral("opus") : QStringLiteral("VP8"),
                                                     audio ? 48000 : 90000);
                if (pt < 0)
                    continue;
            }
            addSender(track, pt);
        }
    }
    if (offer)
        return;
    // Without a microphone (or camera) the offer still asks to receive.
    auto receiveOnly = [this](MediaKind kind) {
        GstCaps *caps = sendCaps(kind, kind == MediaKind::audio ? kOpusPayloadType : kVp8PayloadType);
        GstWebRTCRTPTransceiver *transceiver = nullptr;
        g_signal_emit_by_name(_webrtc, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY, caps,
                              &transceiver);
        gst_caps_unref(caps);
        if (transceiver)
            gst_object_unref(transceiver);
    };
    if (!sender(MediaKind::audio))
        receiveOnly(MediaKind::audio);
    if (_config.video == true && !sender(MediaKind::video))
        receiveOnly(MediaKind::video);
}

void GstPeerConnection::addSender(const std::shared_ptr<GstTrack> &track, int payloadType)
{
    const MediaKind kind = track->kind();
    const QString name =
        QStringLiteral("%1-send-%2").arg(QString::fromUtf8(GST_ELEMENT_NAME(_pipeline)), track->kindName());
    SendChain chain = buildSendChain(kind, payloadType, name);
    gst_bin_add(GST_BIN(_pipeline), chain.bin);

    GstPadTemplate *templ = gst_element_class_get_pad_template(GST_ELEMENT_GET_CLASS(_webrtc), "sink_%u");
    GstCaps *caps = sendCaps(kind, payloadType);
    GstPad *sink = gst_element_request_pad(_webrtc, templ, nullptr, caps);
    gst_caps_unref(caps);
    if (!sink)
        throw MediaError(QStringLiteral("OperationError"), QStringLiteral("webrtcbin refused a media stream"));
    GstWebRTCRTPTransceiver *transceiver = nullptr;
    g_object_get(sink, "transceiver", &transceiver, nullptr);
    if (transceiver) {
        // The pad's caps are not taken as preferences by webrtcbin 1.22: say them again.
        GstCaps *preferences = sendCaps(kind, payloadType);
        g_object_set(transceiver, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV, "codec-preferences",
                     preferences, nullptr);
        gst_caps_unref(preferences);
        gst_object_unref(transceiver);
    }
    GstPad *src = gst_element_get_static_pad(chain.bin, "src");
    const GstPadLinkReturn linked = gst_pad_link(src, sink);
    gst_object_unref(src);
    gst_object_unref(sink);
    if (GST_PAD_LINK_FAILED(linked))
        throw MediaError(QStringLiteral("OperationError"), QStringLiteral("cannot link the sender to webrtcbin"));

    Sender s;
    s.kind = kind;
    s.control = std::make_shared<SendControl>(kind, _shared->connected);
    GstPad *payloaded = gst_element_get_static_pad(chain.payloader, "src");
    gst_pad_add_probe(payloaded, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST), onSendRtp,
                      new std::shared_ptr<SendControl>(s.control),
                      [](gpointer p) { delete static_cast<std::shared_ptr<SendControl> *>(p); });
    gst_object_unref(payloaded);
    s.encoder = GST_ELEMENT(gst_object_ref(chain.encoder));
    gst_element_sync_state_with_parent(chain.bin);

    const std::shared_ptr<TeePoint> tee = track->teePoint();
    s.tee = tee;
    if (!chain.proxysrc) {
        // Straight from the track's tee, once this pipeline runs.
        s.feed = gst_element_get_static_pad(chain.bin, "sink");
        feed(s);
    } else {
        // The track's media cross into this pipeline through a proxy pair.
        GstElement *proxysink = nullptr;
        s.trackBranch = buildProxyBranch(name + QStringLiteral("-feed"), &proxysink);
        gst_object_ref_sink(s.trackBranch);
        g_object_set(chain.proxysrc, "proxysink", proxysink, nullptr);
        if (tee)
            tee->attach(s.trackBranch);
    }
    _senders.push_back(std::move(s));
}

// --- negotiation --------------------------------------------------------------

Completion<GstPeerConnection::Reply> GstPeerConnection::emitWithPromise(const char *signal,
                                                                        GstWebRTCSessionDescription *description)
{
    Completion<Reply> done;
    GstPromise *promise = gst_promise_new_with_change_func(
        onPromiseReplied, new Completion<Reply>(done), [](gpointer p) { delete static_cast<Completion<Reply> *>(p); });
    if (description)
        g_signal_emit_by_name(_webrtc, signal, description, promise);
    else
        g_signal_emit_by_name(_webrtc, signal, nullptr, promise);
    gst_promise_unref(promise);
    done.rejectAfter(this, kPromiseTimeoutMs,
                     MediaError(QStringLiteral("OperationError"),
                                QStringLiteral("webrtcbin did not answer \"%1\"").arg(QLatin1String(signal))));
    _pending.erase(std::remove_if(_pending.begin(), _pending.end(), [](const Pending &p) { return p.done(); }),
                   _pending.end());
    _pending.push_back({[done] { return done.done(); }, [done](std::exception_ptr e) { done.abandon(e); }});
    return done;
}

QCoro::Task<QString> GstPeerConnection::negotiateLocal(bool offer)
{
    const auto alive = _alive;
    ensurePlaying();
    const Reply created = co_await emitWithPromise(offer ? "create-offer" : "create-answer", nullptr);
    if (!*alive)
        throw closedError();
    GstWebRTCSessionDescription *raw = nullptr;
    if (!created ||
        !gst_structure_get(created.get(), offer ? "offer" : "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &raw,
                           nullptr) ||
        !raw)
        throw MediaError(QStringLiteral("OperationError"),
                         QStringLiteral("webrtcbin made no %1: %2")
                             .arg(offer ? QStringLiteral("offer") : QStringLiteral("answer"), errorOf(created)));
    const DescriptionPtr description(raw);
    const Reply set = co_await emitWithPromise("set-local-description", description.get());
    if (!*alive)
        throw closedError();
    if (const QString error = errorOf(set); !error.isEmpty())
        throw MediaError(QStringLiteral("OperationError"), error);
    attachReceiveProbes(_webrtc, _shared);
    co_await gatherCandidates();
    if (!*alive)
        throw closedError();
    GstWebRTCSessionDescription *current = nullptr;
    g_object_get(_webrtc, "local-description", &current, nullptr);
    const DescriptionPtr local(current);
    co_return sdpText(local ? local.get() : description.get());
}

QCoro::Task<void> GstPeerConnection::decideStun()
{
    // ICE takes its STUN server before the first transport is made (the
    // first sender or the peer's offer): by then the server's name has
    // resolved, or not, and ICE gets an address only when there is one.
    if (_stun && _stun->state(_stunUrl) == StunServers::State::resolving) {
        const auto alive = _alive;
        const Completion<bool> known = _stunKnown;
        _pending.push_back({[known] { return known.done(); }, [known](std::exception_ptr e) { known.abandon(e); }});
        // A resolver that does not answer holds the call no longer than gathering would.
        QTimer::singleShot(_config.iceGatheringTimeout, this, [known] { known.resolve(true); });
        co_await known;
        if (!*alive)
            throw closedError();
    }
    useStun();
}

void GstPeerConnection::useStun()
{
    if (!_stun || _stunInUse)
        return;
    const StunServers::State state = _stun->state(_stunUrl);
    const QString address = _stun->resolved(_stunUrl);
    if (address.isEmpty() || (state != StunServers::State::checking && state != StunServers::State::answers))
        return; // nothing to wait for: host candidates only
    g_object_set(_webrtc, "stun-server", (QStringLiteral("stun://") + address).toUtf8().constData(), nullptr);
    _stunInUse = true;
}

QCoro::Task<void> GstPeerConnection::gatherCandidates()
{
    if (_gatheringComplete)
        co_return;
    const Completion<bool> gathered = _gathered;
    // Host candidates come within milliseconds and, without a STUN server
    // to wait for, so does the end of gathering. A server that refuses or
    // falls silent meanwhile ends the wait (maybeEndGathering); one that
    // answered before and is silent now is given its wait once more.
    if (_stunInUse && _stun->state(_stunUrl) == StunServers::State::answers) {
        QTimer::singleShot(_stun->answerWait(), this, [this] {
            if (_gathered.done() || _gatheringComplete)
                return;
            if (!_haveReflexive)
                _stun->markSilent(_stunUrl);
            _stunGaveUp = true;
            maybeEndGathering();
        });
    }
    QTimer::singleShot(_config.iceGatheringTimeout, this, [this] {
        _gatherDeadlinePassed = true;
        maybeEndGathering();
    });
    QTimer::singleShot(std::max<int>(kHardGatheringLimitMs, int(_config.iceGatheringTimeout.count())), this,
                       [this] { _gathered.resolve(true); });
    _pending.push_back(
        {[gathered] { return gathered.done(); }, [gathered](std::exception_ptr e) { gathered.abandon(e); }});
    co_await gathered;
}

void GstPeerConnection::maybeEndGathering()
{
    if (_gathered.done())
        return;
    if (_gatheringComplete) {
        _gathered.resolve(true);
        return;
    }
    if (_candidates.isEmpty())
        return; // at least the host candidates
    if (_gatherDeadlinePassed || _stunGaveUp)
        _gathered.resolve(true);
}

void GstPeerConnection::onStunChanged()
{
    const StunServers::State state = _stun->state(_stunUrl);
    if (state != StunServers::State::resolving)
        _stunKnown.resolve(true);
    if (!_stunInUse || _stunGaveUp || (state != StunServers::State::unusable && state != StunServers::State::silent))
        return;
    // The server gives us nothing: the host candidates gathered by now are
    // all there will be (they come in one burst; a moment more lets a late
    // one of the burst in).
    QTimer::singleShot(10, this, [this] {
        _stunGaveUp = true;
        maybeEndGathering();
    });
}

void GstPeerConnection::onIceCandidate(int mline, const QString &candidate)
{
    const std::pair<int, QString> item{mline, candidate};
    if (!_candidates.contains(item))
        _candidates.append(item);
    if (candidate.contains(QLatin1String(" typ srflx")))
        _haveReflexive = true;
    maybeEndGathering();
}

void GstPeerConnection::onGatheringComplete()
{
    _gatheringComplete = true;
    maybeEndGathering();
}

MediaDirection GstPeerConnection::wantedDirection(MediaKind kind, std::optional<MediaDirection> offered) const
{
    if (kind == MediaKind::video && _config.video == false)
        return MediaDirection::inactive;
    bool sends = sender(kind) != nullptr && directionSends(_localDirection);
    bool receives = directionReceives(_localDirection);
    if (offered) {
        // An answer takes no more than the offer allows (RFC 3264 6.1).
        sends = sends && directionReceives(*offered);
        receives = receives && directionSends(*offered);
    }
    return directionOf(sends, receives);
}

sdp::Description GstPeerConnection::finishLocal(const QString &text, bool offer)
{
    sdp::Description d = sdp::Description::parse(text);
    d.removeSessionAttributes(QStringLiteral("ice-options")); // no trickle over SIP
    for (qsizetype i = 0; i < d.media.size(); ++i) {
        sdp::Media &m = d.media[i];
        if (m.rejected())
            continue;
        // Each section its own transport's candidates (a bundle's are the first section's).
        const QStringList present = m.attributes(QStringLiteral("candidate"));
        bool any = !present.isEmpty();
        for (const auto &[mline, c] : std::as_const(_candidates)) {
            const QString value = c.startsWith(QLatin1String("candidate:")) ? c.mid(10) : c;
            if (mline != i || present.contains(value))
                continue;
            m.addAttribute(QStringLiteral("candidate"), value);
            any = true;
        }
        if (any && _gatheringComplete && !m.attribute(QStringLiteral("end-of-candidates")))
            m.addAttribute(QStringLiteral("end-of-candidates"));
        const MediaKind kind = m.kind() == QLatin1String("video") ? MediaKind::video : MediaKind::audio;
        if (m.kind() == QLatin1String("audio") && m.payloadType(QStringLiteral("telephone-event"), 48000) < 0) {
            int pt = -1;
            if (offer) {
                pt = m.freeDynamicPayloadType(kTelephoneEventPayloadType);
            } else if (_pendingRemote.indexOf(QStringLiteral("audio")) >= 0) {
                const sdp::Media &theirs = _pendingRemote.media[_pendingRemote.indexOf(QStringLiteral("audio"))];
                pt = theirs.payloadType(QStringLiteral("telephone-event"), 48000);
                if (pt >= 0 && m.formats().contains(QString::number(pt)))
                    pt = -1;
            }
            if (pt >= 0)
                m.addFormat(pt, QStringLiteral("telephone-event/48000"), QStringLiteral("0-16"));
        }
        std::optional<MediaDirection> offered;
        if (!offer && i < _pendingRemote.media.size())
            offered = _pendingRemote.direction(int(i));
        m.setDirection(wantedDirection(kind, offered));
    }
    // A peer without BUNDLE or mids gets none back.
    if (!offer)
        sdp::matchOffersGrouping(d, _pendingRemote);
    sdp::putDefaultCandidates(d);
    stampOrigin(d, nullptr);
    return d;
}

void GstPeerConnection::stampOrigin(sdp::Description &d, const sdp::Description *agreed)
{
    if (agreed && sdp::sameApartFromOrigin(d, *agreed)) {
        d = *agreed;
        return;
    }
    sdp::setOrigin(d, _originId, ++_originVersion);
}

QCoro::Task<void> GstPeerConnection::applyRemote(const sdp::Description &description, SdpType type)
{
    const auto alive = _alive;
    ensurePlaying();
    sdp::Description forWebrtc = description;
    forWebrtc.normaliseDirections();
    if (type == SdpType::offer)
        sdp::addMissingMids(forWebrtc);
    else
        sdp::takeMidsOf(forWebrtc, _localDesc);
    const QByteArray text = forWebrtc.toString().toUtf8();
    GstSDPMessage *message = nullptr;
    if (gst_sdp_message_new_from_text(text.constData(), &message) != GST_SDP_OK)
        throw MediaError(QStringLiteral("InvalidAccessError"), QStringLiteral("unreadable session description"));
    const DescriptionPtr desc(gst_webrtc_session_description_new(
        type == SdpType::offer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, message));
    const Reply set = co_await emitWithPromise("set-remote-description", desc.get());
    if (!*alive)
        throw closedError();
    if (const QString error = errorOf(set); !error.isEmpty())
        throw MediaError(QStringLiteral("OperationError"), error);
    attachReceiveProbes(_webrtc, _shared);
}

namespace {

// What we take from a peer: ICE, DTLS-SRTP and Opus audio.
void validateRemote(const sdp::Description &d)
{
    if (const auto refusal = sdp::refusalOf(d))
        throw MediaError(QStringLiteral("OperationError"), refusal->text);
}

// Later offers and answers may change directions only.
void validateRenegotiation(const sdp::Description &before, const sdp::Description &now)
{
    bool same = before.media.size() == now.media.size() && before.iceUfrag() == now.iceUfrag();
    for (qsizetype i = 0; same && i < now.media.size(); ++i)
        same = before.media[i].kind() == now.media[i].kind();
    if (!same)
        throw MediaError(QStringLiteral("OperationError"),
                         QStringLiteral("a call's media cannot change after they are set up (only their direction)"));
}

} // namespace

QCoro::Task<QString> GstPeerConnection::createOffer()
{
    requireOpen();
    if (_phase == Phase::localOffer || _phase == Phase::remoteOffer)
        throw MediaError(QStringLiteral("InvalidStateError"), QStringLiteral("an offer is already pending"));
    if (_negotiated) {
        sdp::Description d = _localDesc;
        for (qsizetype i = 0; i < d.media.size(); ++i) {
            sdp::Media &m = d.media[i];
            if (m.rejected())
                continue;
            m.setAttribute(QStringLiteral("setup"), QStringLiteral("actpass"));
            const MediaKind kind = m.kind() == QLatin1String("video") ? MediaKind::video : MediaKind::audio;
            m.setDirection(wantedDirection(kind, std::nullopt));
        }
        stampOrigin(d, &_localDesc);
        _pendingLocal = d;
        _phase = Phase::localOffer;
        co_return d.toString();
    }
    const auto alive = _alive;
    _phase = Phase::localOffer;
    try {
        co_await decideStun();
        // Bundled, video would be offered on port 0 (bundle-only), which a
        // peer without BUNDLE takes as refused: each section goes on a
        // transport of its own, and a peer that bundles still answers.
        if (carriesVideo())
            gst_util_set_object_arg(G_OBJECT(_webrtc), "bundle-policy", "none");
        prepareSenders(nullptr);
        const QString text = co_await negotiateLocal(true);
        _localDesc = finishLocal(text, true);
        _haveLocal = true;
        co_return _localDesc.toString();
    } catch (...) {
        if (*alive)
            _phase = Phase::fresh;
        throw;
    }
}

QCoro::Task<QString> GstPeerConnection::createAnswer()
{
    requireOpen();
    if (_phase != Phase::remoteOffer)
        throw MediaError(QStringLiteral("InvalidStateError"), QStringLiteral("there is no offer to answer"));
    if (_negotiated) {
        sdp::Description d = _localDesc;
        for (qsizetype i = 0; i < d.media.size() && i < _pendingRemote.media.size(); ++i) {
            sdp::Media &m = d.media[i];
            if (_pendingRemote.media[i].rejected() || m.rejected()) {
                m.setPort(0);
                continue;
            }
            m.setAttribute(QStringLiteral("setup"), _dtlsRole);
            const MediaKind kind = m.kind() == QLatin1String("video") ? MediaKind::video : MediaKind::audio;
            m.setDirection(wantedDirection(kind, _pendingRemote.direction(int(i))));
        }
        stampOrigin(d, &_localDesc);
        _localDesc = d;
        _remoteDesc = _pendingRemote;
        _phase = Phase::stable;
        applyNegotiation();
        co_return d.toString();
    }
    const auto alive = _alive;
    const QString text = co_await negotiateLocal(false);
    if (!*alive)
        throw closedError();
    _localDesc = finishLocal(text, false);
    _haveLocal = true;
    _remoteDesc = _pendingRemote;
    _haveRemote = true;
    const int first = _localDesc.media.isEmpty() ? -1 : 0;
    _dtlsRole = first >= 0
                    ? _localDesc.media[first].attribute(QStringLiteral("setup")).value_or(QStringLiteral("active"))
                    : QStringLiteral("active");
    _phase = Phase::stable;
    _negotiated = true;
    applyNegotiation();
    co_return _localDesc.toString();
}

QCoro::Task<void> GstPeerConnection::setRemoteDescription(SdpType type, QString text)
{
    requireOpen();
    const sdp::Description d = sdp::Description::parse(text);
    validateRemote(d);
    const auto alive = _alive;
    if (type == SdpType::offer) {
        if (_phase == Phase::localOffer)
            throw MediaError(QStringLiteral("InvalidStateError"), QStringLiteral("both sides sent an offer"));
        if (_phase == Phase::remoteOffer)
            throw MediaError(QStringLiteral("InvalidStateError"), QStringLiteral("an offer is already pending"));
        if (_negotiated) {
            validateRenegotiation(_remoteDesc, d);
            _pendingRemote = d;
            _phase = Phase::remoteOffer;
            co_return;
        }
        _phase = Phase::remoteOffer;
        _pendingRemote = d;
        try {
            co_await decideStun();
            prepareSenders(&d);
            co_await applyRemote(d, SdpType::offer);
        } catch (...) {
            if (*alive)
                _phase = Phase::fresh;
            throw;
        }
        co_return;
    }
    if (_phase == Phase::stable && _haveRemote && d.session == _remoteDesc.session &&
        d.media.size() == _remoteDesc.media.size() && d.iceUfrag() == _remoteDesc.iceUfrag())
        co_return; // the same answer again (an early one, then the final one): nothing changes
    if (_phase != Phase::localOffer)
        throw MediaError(QStringLiteral("InvalidStateError"), QStringLiteral("no offer of ours awaits an answer"));
    if (_negotiated) {
        validateRenegotiation(_remoteDesc, d);
        _localDesc = _pendingLocal;
        _remoteDesc = d;
        _phase = Phase::stable;
        applyNegotiation();
        co_return;
    }
    co_await applyRemote(d, SdpType::answer);
    _remoteDesc = d;
    _haveRemote = true;
    const QString theirs =
        d.media.isEmpty() ? QString() : d.media[0].attribute(QStringLiteral("setup")).value_or(QString());
    _dtlsRole = theirs == QLatin1String("passive") ? QStringLiteral("active") : QStringLiteral("passive");
    _phase = Phase::stable;
    _negotiated = true;
    applyNegotiation();
}

void GstPeerConnection::rollbackLocalOffer()
{
    if (_closed || !_negotiated || _phase != Phase::localOffer)
        return;
    // The refused offer's version was seen by the peer: the next one counts
    // on from it (the count is the connection's own).
    _pendingLocal = {};
    _phase = Phase::stable;
}

void GstPeerConnection::rollbackRemoteOffer()
{
    if (_closed || !_negotiated || _phase != Phase::remoteOffer)
        return;
    // No answer was made, so our version stays; the peer's next offer is
    // checked against the description last agreed.
    _pendingRemote = {};
    _phase = Phase::stable;
}

void GstPeerConnection::applyNegotiation()
{
    // Receive-side payload types, as our own description declares them.
    for (auto &k : _shared->ptKind)
        k = ConnectionShared::unknownPt;
    int receiveDtmf = -1;
    for (const sdp::Media &m : std::as_const(_localDesc.media)) {
        const quint8 kind = m.kind() == QLatin1String("video") ? ConnectionShared::videoPt : ConnectionShared::audioPt;
        for (const QString &f : m.formats()) {
            const int pt = f.toInt();
            if (pt >= 0 && pt < 128)
                _shared->ptKind[pt] = kind;
        }
        if (m.kind() == QLatin1String("audio"))
            receiveDtmf = m.payloadType(QStringLiteral("telephone-event"), 48000);
    }
    if (receiveDtmf >= 0)
        _shared->ptKind[receiveDtmf] = ConnectionShared::dtmfPt;

    const int remoteAudio = _remoteDesc.indexOf(QStringLiteral("audio"));
    _remoteHold = remoteAudio >= 0 && !directionReceives(_remoteDesc.direction(remoteAudio));

    for (Sender &s : _senders) {
        const QString kind = mediaKindName(s.kind);
        const int local = _localDesc.indexOf(kind);
        const int remote = _remoteDesc.indexOf(kind);
        const bool sends = local >= 0 && remote >= 0 && !_localDesc.media[local].rejected() &&
                           !_remoteDesc.media[remote].rejected() && directionSends(_localDesc.direction(local)) &&
                           directionReceives(_remoteDesc.direction(remote));
        const bool was = s.control->sending.exchange(sends);
        if (s.kind == MediaKind::video && sends && !was) {
            // The peer's decoder needs a key frame to pick the picture up again.
            GstPad *pad = gst_element_get_static_pad(s.encoder, "src");
            gst_pad_send_event(pad, gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, TRUE, 0));
            gst_object_unref(pad);
        }
        if (s.kind == MediaKind::audio) {
            const int sendDtmf = remote >= 0 && receiveDtmf >= 0
                                     ? _remoteDesc.media[remote].payloadType(QStringLiteral("telephone-event"), 48000)
                                     : -1;
            std::lock_guard guard(s.control->lock);
            s.control->dtmfPt = sendDtmf;
            if (!sends)
                s.control->dtmf.clear();
        }
    }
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
    return s->control->dtmf.enqueue(tones, durationMs, gapMs, 48000);
}

MediaStats GstPeerConnection::stats() const
{
    MediaStats st;
    st.audioPacketsReceived = _shared->audioIn.load();
    st.videoPacketsReceived = _shared->videoIn.load();
    st.telephoneEventPacketsReceived = _shared->dtmfIn.load();
    for (const Sender &s : _senders) {
        if (s.kind == MediaKind::audio) {
            st.audioPacketsSent = s.control->packets.load();
            st.telephoneEventPacketsSent = s.control->dtmfPackets.load();
        } else {
            st.videoPacketsSent = s.control->packets.load();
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
    if (s == _state || _closed)
        return;
    _state = s;
    if (s == PeerConnectionState::failed)
        print(QStringLiteral("media: the call's connection failed (ICE or DTLS)"));
    Q_EMIT connectionStateChanged(s);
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
