#include "platform/media/gst/gst_chains.h"

#include "platform/media/gst/gst_runtime.h"

#include <atomic>

namespace platform::gstmedia {

namespace {

std::atomic<int> g_chainSerial{0};

QString chainName(const char *prefix)
{
    return QStringLiteral("%1-%2").arg(QLatin1String(prefix)).arg(++g_chainSerial);
}

// A serialized query (allocation, drain) into a connection's pipeline would
// wait for it, and it may be holding its media: fail it at once instead.
void dropSerializedQueries(GstElement *element, const char *padName)
{
    GstPad *pad = gst_element_get_static_pad(element, padName);
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM,
        [](GstPad *, GstPadProbeInfo *info, gpointer) {
            return GST_QUERY_IS_SERIALIZED(GST_PAD_PROBE_INFO_QUERY(info)) ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
        },
        nullptr, nullptr);
    gst_object_unref(pad);
}

// A track's streaming thread pushes into a bin fed straight from its tee:
// whatever the connection's side answers (a pad that is flushing while the
// connection stops, a format refused), the track and its other consumers
// carry on as if it had taken the buffer.
constexpr const char *kEventFunction = "quorvel-event-function";

GstFlowReturn shieldedChain(GstPad *pad, GstObject *parent, GstBuffer *buffer)
{
    gst_proxy_pad_chain_default(pad, parent, buffer);
    return GST_FLOW_OK;
}

GstFlowReturn shieldedChainList(GstPad *pad, GstObject *parent, GstBufferList *list)
{
    gst_proxy_pad_chain_list_default(pad, parent, list);
    return GST_FLOW_OK;
}

gboolean shieldedEvent(GstPad *pad, GstObject *parent, GstEvent *event)
{
    const auto forward = reinterpret_cast<GstPadEventFunction>(g_object_get_data(G_OBJECT(pad), kEventFunction));
    if (forward)
        forward(pad, parent, event);
    else
        gst_event_unref(event);
    return TRUE;
}

void shieldFeed(GstElement *bin)
{
    GstPad *pad = gst_element_get_static_pad(bin, "sink");
    g_object_set_data(G_OBJECT(pad), kEventFunction, reinterpret_cast<gpointer>(GST_PAD_EVENTFUNC(pad)));
    gst_pad_set_chain_function(pad, shieldedChain);
    gst_pad_set_chain_list_function(pad, shieldedChainList);
    gst_pad_set_event_function(pad, shieldedEvent);
    gst_object_unref(pad);
}

void linkAndStart(GstElement *pipeline, GstPad *pad, GstElement *bin)
{
    gst_bin_add(GST_BIN(pipeline), bin);
    gst_element_sync_state_with_parent(bin);
    GstPad *sink = gst_element_get_static_pad(bin, "sink");
    gst_pad_link(pad, sink);
    gst_object_unref(sink);
}

} // namespace

GstCaps *sendCaps(MediaKind kind, int payloadType)
{
    if (kind == MediaKind::audio)
        return gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, "audio", "encoding-name", G_TYPE_STRING,
                                   "OPUS", "payload", G_TYPE_INT, payloadType, "clock-rate", G_TYPE_INT, 48000,
                                   "encoding-params", G_TYPE_STRING, "2", nullptr);
    return gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, "video", "encoding-name", G_TYPE_STRING,
                               "VP8", "payload", G_TYPE_INT, payloadType, "clock-rate", G_TYPE_INT, 90000, nullptr);
}

void configureOpusEncoder(GstElement *encoder)
{
    gst_util_set_object_arg(G_OBJECT(encoder), "audio-type", "voice");
    g_object_set(encoder, "frame-size", 20, nullptr);
}

SendChain buildSendChain(MediaKind kind, int payloadType, const QString &name)
{
    SendChain chain;
    if (kind == MediaKind::audio) {
        // Tracks carry their audio in the encoder's format already (S16LE,
        // 48 kHz, one channel): nothing to convert.
        chain.encoder = makeElement("opusenc");
        configureOpusEncoder(chain.encoder);
        chain.payloader = makeElement("rtpopuspay");
        g_object_set(chain.payloader, "pt", guint(payloadType), nullptr);
        chain.bin = wrapInBin(name, {chain.encoder, chain.payloader});
        shieldFeed(chain.bin);
        dropSerializedQueries(chain.bin, "sink");
        return chain;
    }
    chain.proxysrc = makeElement("proxysrc");
    // Until the first answer webrtcbin holds what it is sent. The proxy's
    // own queue then drops old media instead of holding the track's thread
    // (which would keep the track from stopping).
    GstIterator *children = gst_bin_iterate_elements(GST_BIN(chain.proxysrc));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(children, &item) == GST_ITERATOR_OK) {
        GObject *child = G_OBJECT(g_value_get_object(&item));
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(child), "leaky"))
            g_object_set(child, "leaky", 2, "max-size-buffers", 0u, "max-size-bytes", 0u, "max-size-time",
                         guint64(300 * GST_MSECOND), nullptr);
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(children);
    GstElement *convert = makeElement("videoconvert");
    chain.encoder = makeElement("vp8enc");
    // Real time: no look-ahead, fast presets, a key frame at least every 2 s.
    g_object_set(chain.encoder, "deadline", gint64(1), "lag-in-frames", 0, "cpu-used", 8, "threads", 2,
                 "keyframe-max-dist", 60, "target-bitrate", 600000, "error-resilient", 1, nullptr);
    gst_util_set_object_arg(G_OBJECT(chain.encoder), "end-usage", "cbr");
    chain.payloader = makeElement("rtpvp8pay");
    g_object_set(chain.payloader, "pt", guint(payloadType), nullptr);
    gst_util_set_object_arg(G_OBJECT(chain.payloader), "picture-id-mode", "15-bit");
    chain.bin = wrapInBin(name, {chain.proxysrc, convert, chain.encoder, chain.payloader});
    return chain;
}

GstElement *buildProxyBranch(const QString &name, GstElement **proxysink)
{
    // No queue of its own: the proxy's queue on the other side is leaky, so
    // a push from the track's tee never waits for the connection.
    *proxysink = makeElement("proxysink");
    dropSerializedQueries(*proxysink, "sink");
    return wrapInBin(name, {*proxysink});
}

std::optional<ReceiveChain> buildReceiveChain(GstElement *pipeline, GstPad *pad, const QString &audioOutputFactory)
{
    QString encoding;
    if (GstCaps *caps = gst_pad_get_current_caps(pad)) {
        if (const gchar *e = gst_structure_get_string(gst_caps_get_structure(caps, 0), "encoding-name"))
            encoding = QString::fromUtf8(e).toUpper();
        gst_caps_unref(caps);
    }
    try {
        ReceiveChain chain;
        GstElement *bin = nullptr;
        chain.tee = makeTee();
        // No queues: each of webrtcbin's jitter buffers pushes from a thread
        // of its own, so decoding there holds nothing else back.
        if (encoding == QLatin1String("OPUS")) {
            chain.kind = MediaKind::audio;
            GstElement *decoder = makeElement("opusdec");
            g_object_set(decoder, "plc", TRUE, nullptr);
            chain.control = makeElement("volume");
            // Decoded to one channel: what we play and measure is mono, and
            // a peer's stereo stream would cost twice the decoding for nothing.
            // The decoder gives the tracks' format itself (S16LE, 48 kHz).
            bin = wrapInBin(chainName("quorvel-remote-audio"),
                            {makeElement("rtpopusdepay"), decoder,
                             makeCapsFilter("audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved"),
                             chain.control, chain.tee});
            // The playback branch, fed by the same tee as the renderers and
            // meters (theirs have leaky queues of their own, so a sink that
            // keeps time holds none of them up).
            GstElement *output = makeElement(audioOutputFactory.toUtf8().constData());
            if (audioOutputFactory == QLatin1String("fakesink")) {
                // Nothing is played: no format to meet.
                g_object_set(output, "sync", FALSE, "async", FALSE, nullptr);
                addAndLink(GST_BIN(bin), {output});
                gst_element_link(chain.tee, output);
            } else {
                GstElement *playConvert = makeElement("audioconvert");
                addAndLink(GST_BIN(bin), {playConvert, makeElement("audioresample"), output});
                gst_element_link(chain.tee, playConvert);
            }
        } else if (encoding == QLatin1String("VP8")) {
            chain.kind = MediaKind::video;
            chain.control = makeCapsFilter("video/x-raw,format=I420");
            bin = wrapInBin(chainName("quorvel-remote-video"), {makeElement("rtpvp8depay"), makeElement("vp8dec"),
                                                                makeElement("videoconvert"), chain.control, chain.tee});
        }
        if (bin) {
            gst_object_ref(chain.tee);
            gst_object_ref(chain.control);
            linkAndStart(pipeline, pad, bin);
            return chain;
        }
        gst_object_unref(gst_object_ref_sink(chain.tee));
    } catch (const MediaError &) {
        // A missing decoder: the media are dropped below.
    }
    GstElement *sink = makeElement("fakesink");
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    linkAndStart(pipeline, pad, sink);
    return std::nullopt;
}

} // namespace platform::gstmedia
