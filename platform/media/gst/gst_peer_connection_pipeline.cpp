#include "platform/media/gst/gst_peer_connection_shared.h"

#include "platform/media/dtls_handshake.h"
#include "platform/media/gst/gst_transport_receive.h"

#include <nice/agent.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace platform::gstmedia {

namespace {

// What the jitter buffers hold back: enough for the jitter of a desktop's
// network, far below GStreamer's 200 ms, which the caller hears as delay.
constexpr guint kAudioLatencyMs = 60;
constexpr guint kVideoLatencyMs = 100;

std::atomic<int> g_connectionSerial{0};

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
    bool up = state == GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED;
    // Every handshake has shown its certificate by now: a connection with
    // none, or with one not checked, carries nothing.
    if (up && shared->peerCertificate.verdict() != PeerCertificateCheck::Verdict::accepted)
        shared->refusePeer();
    shared->connected->store(up && !shared->peerRefused.load());
    shared->connectionState(int(state));
}

// The certificate the peer presented, as its DTLS transport's
// "remote-certificate" gives it later: the notice comes from inside the
// handshake, before its keys reach SRTP, so a refusal here comes before any
// media of the session.
void onPeerPemSignal(GstElement *dtlssrtpdec, GParamSpec *, gpointer data)
{
    const auto &shared = *static_cast<SharedData *>(data);
    gchar *pem = nullptr;
    g_object_get(dtlssrtpdec, "peer-pem", &pem, nullptr);
    const QByteArray text(pem ? pem : "");
    g_free(pem);
    if (shared->peerCertificate.present(text) == PeerCertificateCheck::Verdict::refused)
        shared->refusePeer();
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

// What leaves a transport for the network passes the DTLS handshake joiner
// (dtls_handshake.h), so that a handshake message is cut only to fit a
// datagram.
struct OutgoingDtls {
    std::mutex lock;
    dtls::HandshakeJoiner joiner;
};

thread_local bool t_sendingJoined = false;

GstPadProbeReturn onTransportSend(GstPad *pad, GstPadProbeInfo *info, gpointer data)
{
    if (t_sendingJoined || !(GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER))
        return GST_PAD_PROBE_OK;
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    // DTLS records start with a content type of 20 to 63; RTP and RTCP with 128 to 191.
    guint8 first = 0;
    if (gst_buffer_extract(buffer, 0, &first, 1) != 1 || first < 20 || first > 63)
        return GST_PAD_PROBE_OK;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return GST_PAD_PROBE_OK;
    const QByteArray datagram(reinterpret_cast<const char *>(map.data), qsizetype(map.size));
    gst_buffer_unmap(buffer, &map);
    auto &state = **static_cast<std::shared_ptr<OutgoingDtls> *>(data);
    std::optional<QList<QByteArray>> out;
    {
        std::lock_guard guard(state.lock);
        out = state.joiner.feed(datagram);
    }
    if (!out)
        return GST_PAD_PROBE_OK;
    auto toBuffer = [buffer](const QByteArray &bytes) {
        GstBuffer *b = gst_buffer_new_memdup(bytes.constData(), gsize(bytes.size()));
        gst_buffer_copy_into(b, buffer, GST_BUFFER_COPY_METADATA, 0, -1);
        return b;
    };
    if (out->isEmpty())
        return GST_PAD_PROBE_DROP; // held until the message is whole
    // All but the last go ahead of it, through this pad (its probe let
    // them pass); the last takes the buffer's place.
    t_sendingJoined = true;
    for (qsizetype i = 0; i + 1 < out->size(); ++i)
        gst_pad_chain(pad, toBuffer(out->at(i)));
    t_sendingJoined = false;
    GST_PAD_PROBE_INFO_DATA(info) = toBuffer(out->last());
    gst_buffer_unref(buffer);
    return GST_PAD_PROBE_OK;
}

void joinOutgoingHandshakes(GstElement *nicesink)
{
    GstPad *sink = gst_element_get_static_pad(nicesink, "sink");
    if (!sink)
        return;
    gst_pad_add_probe(sink, GST_PAD_PROBE_TYPE_BUFFER, onTransportSend,
                      new std::shared_ptr<OutgoingDtls>(std::make_shared<OutgoingDtls>()),
                      [](gpointer p) { delete static_cast<std::shared_ptr<OutgoingDtls> *>(p); });
    gst_object_unref(sink);
}

// webrtcbin puts a clocksync before each outgoing stream's RTP session,
// which holds every buffer until the clock reaches its time plus the
// source's latency. Our sources are live, so their buffers come in real time
// already: the wait would only cost a sleep and a wake-up per packet and
// hold back what we send by the source's latency (40 ms for audio). The
// queue of its transport receive bin is taken out of the path
// (bypassReceiveQueue).
void onDeepElementAdded(GstBin *, GstBin *, GstElement *element, gpointer data)
{
    GstElementFactory *factory = gst_element_get_factory(element);
    if (!factory)
        return;
    const auto &shared = *static_cast<SharedData *>(data);
    if (std::strcmp(GST_OBJECT_NAME(factory), "clocksync") == 0) {
        g_object_set(element, "sync", FALSE, nullptr);
    } else if (std::strcmp(GST_OBJECT_NAME(factory), "queue") == 0 && GST_OBJECT_PARENT(element) &&
               std::strcmp(G_OBJECT_TYPE_NAME(GST_OBJECT_PARENT(element)), "TransportReceiveBin") == 0) {
        bypassReceiveQueue(element);
    } else if (std::strcmp(GST_OBJECT_NAME(factory), "nicesink") == 0) {
        joinOutgoingHandshakes(element);
    } else if (std::strcmp(GST_OBJECT_NAME(factory), "dtlssrtpdec") == 0) {
        // Before the transport starts: its encoder takes the decoder's
        // connection, and so the certificate, when it gets ready.
        if (!shared->dtlsPem.isEmpty())
            g_object_set(element, "pem", shared->dtlsPem.constData(), nullptr);
        g_signal_connect_data(element, "notify::peer-pem", G_CALLBACK(onPeerPemSignal), new SharedData(shared),
                              deleteShared, GConnectFlags(0));
    }
}

// webrtcbin gives each RTP session a retransmission sender and receiver,
// a RED decoder and a FEC decoder whether or not they were negotiated, and
// each packet passes through them. Our descriptions never offer or accept
// retransmission, RED or FEC (the transceivers' codec preferences hold only
// the codecs), so the session gets none: its RTP session asks for them, and
// with webrtcbin's handlers blocked nothing answers.
void leaveOutUnusedAuxElements(GstElement *webrtc)
{
    GstElement *rtpbin = gst_bin_get_by_name(GST_BIN(webrtc), "rtpbin");
    if (!rtpbin)
        return;
    for (const char *name : {"request-aux-sender", "request-aux-receiver", "request-fec-decoder-full"}) {
        if (const guint id = g_signal_lookup(name, G_OBJECT_TYPE(rtpbin)))
            g_signal_handlers_block_matched(rtpbin, GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA), id, 0,
                                            nullptr, nullptr, webrtc);
    }
    gst_object_unref(rtpbin);
}

} // namespace

// --- the pipeline -------------------------------------------------------------

void GstPeerConnection::buildPipeline()
{
    const int serial = ++g_connectionSerial;
    _pipeline = newPipeline(QStringLiteral("quorvel-call-%1").arg(serial));
    _webrtc = makeElement("webrtcbin");
    gst_util_set_object_arg(G_OBJECT(_webrtc), "bundle-policy", "max-bundle");
    g_signal_connect_data(_pipeline, "deep-element-added", G_CALLBACK(onDeepElementAdded), new SharedData(_shared),
                          deleteShared, GConnectFlags(0));
    gst_bin_add(GST_BIN(_pipeline), _webrtc);
    leaveOutUnusedAuxElements(_webrtc);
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
            _niceAgent = G_OBJECT(agent); // our reference, let go of in teardown()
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

} // namespace platform::gstmedia
