/*
 * Pad probes on the streaming threads gate and rewrite RTP on its way out, and sort and filter it
 * on its way in. Outgoing packets pass only while sending is allowed and the connection is up, and
 * an audio packet may be swapped for a telephone-event. Incoming packets are classified by payload
 * type, with telephone-events taken out before rtpbin. Negotiation steers both sides through
 * shared state, atomics and locks, and must attach the receive probes once the pads exist.
 */
#include "platform/media/gst/gst_peer_connection_shared.h"

#include <gst/rtp/rtp.h>

#include <cstring>

namespace platform::gstmedia {

namespace {

// --- outgoing RTP: hold gate and telephone-events ---------------------------

GstBuffer *telephoneEventBuffer(GstBuffer *audio, int payloadType, const dtmf::Sender::Packet &packet)
{
    GstRTPBuffer in = GST_RTP_BUFFER_INIT;
    // A null return leaves the caller's audio packet to go out unchanged.
    if (!gst_rtp_buffer_map(audio, GST_MAP_READ, &in))
        return nullptr;
    const guint32 ssrc = gst_rtp_buffer_get_ssrc(&in);
    const guint16 seq = gst_rtp_buffer_get_seq(&in);
    gst_rtp_buffer_unmap(&in);
    GstBuffer *out = gst_rtp_buffer_new_allocate(guint(packet.payload.size()), 0, 0);
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    gst_rtp_buffer_map(out, GST_MAP_WRITE, &rtp);
    gst_rtp_buffer_set_ssrc(&rtp, ssrc);
    // The event takes over the replaced packet's SSRC and sequence number, so the receiver sees
    // one unbroken stream.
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

} // namespace

TelephoneEvent telephoneEventOf(const sdp::Media &m)
{
    // Opus's own rate wins when the section has both; a negative payload type in the result means
    // it has neither.
    if (const int pt = m.payloadType(QStringLiteral("telephone-event"), kOpusClockRate); pt >= 0)
        return {pt, kOpusClockRate};
    return {m.payloadType(QStringLiteral("telephone-event"), 8000), 8000};
}

GstPadProbeReturn onSendRtp(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    SendControl &c = **static_cast<std::shared_ptr<SendControl> *>(data);
    // Packets dropped here don't advance lastTimestamp, so the first one after a hold can show a
    // very large step.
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

    // applyNegotiation changes the payload type, rate and queue under this same lock.
    std::lock_guard guard(c.lock);
    // Unsigned subtraction survives timestamp wraparound: from 4294967000 to 664 is still 960.
    quint32 duration = c.haveTimestamp ? timestamp - c.lastTimestamp : 960;
    // A repeated timestamp, a backward step or a gap above 48000 ticks counts as one 20 ms packet,
    // 960 ticks at 48 kHz.
    if (duration == 0 || duration > 48000)
        duration = 960;
    if (!c.haveTimestamp)
        c.firstTimestamp = timestamp;
    c.lastTimestamp = timestamp;
    c.haveTimestamp = true;
    if (c.dtmfPt < 0 || c.dtmf.idle())
        return GST_PAD_PROBE_OK;
    // Events at another clock than the audio's count their time in it
    // (RFC 4733 2.3.1), from where the audio started.
    const quint32 eventTime =
        c.dtmfRate == kOpusClockRate
            ? timestamp
            : c.firstTimestamp + quint32(quint64(timestamp - c.firstTimestamp) * quint64(c.dtmfRate) / kOpusClockRate);
    // At 8000 Hz, 960 audio ticks become 160. The product is taken in 64 bits so that it cannot
    // overflow.
    const quint32 eventDuration = quint32(quint64(duration) * quint64(c.dtmfRate) / kOpusClockRate);
    const dtmf::Sender::Packet packet = c.dtmf.process(eventTime, eventDuration);
    if (!packet.replace)
        return GST_PAD_PROBE_OK;
    GstBuffer *event = telephoneEventBuffer(buffer, c.dtmfPt, packet);
    if (!event)
        return GST_PAD_PROBE_OK;
    // The probe must release the buffer it replaces, and only now, since the event was built from
    // its header and times.
    gst_buffer_unref(buffer);
    GST_PAD_PROBE_INFO_DATA(info) = event;
    ++c.dtmfPackets;
    return GST_PAD_PROBE_OK;
}

namespace {

// --- incoming RTP (decrypted, before webrtcbin's rtpbin) --------------------

// True when the buffer is a telephone-event and is to be taken out.
bool inspectReceived(ConnectionShared &shared, GstBuffer *buffer)
{
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    if (!gst_rtp_buffer_map(buffer, GST_MAP_READ, &rtp))
        return false;
    const quint8 pt = gst_rtp_buffer_get_payload_type(&rtp);
    // The mask keeps the index within 0 to 127. applyNegotiation fills the table; types it doesn't
    // know are counted as audio below.
    const quint8 kind = shared.ptKind[pt & 0x7f].load();
    bool drop = false;
    if (kind == ConnectionShared::dtmfPt) {
        drop = true;
        ++shared.dtmfIn;
        const quint32 ts = gst_rtp_buffer_get_timestamp(&rtp);
        std::optional<int> event;
        {
            // The lock covers only the receiver's state and is released before the event is
            // reported.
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
    if (shared.peerRefused.load())
        return GST_PAD_PROBE_DROP;
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
        GstBufferList *list = gst_buffer_list_make_writable(GST_PAD_PROBE_INFO_BUFFER_LIST(info));
        // Making the list writable may yield a new list and consumes the old reference, so the
        // probe info must point to the result.
        GST_PAD_PROBE_INFO_DATA(info) = list;
        // Walking backwards keeps the indexes still to be visited valid after a removal.
        for (guint i = gst_buffer_list_length(list); i > 0; --i)
            if (inspectReceived(shared, gst_buffer_list_get(list, i - 1)))
                gst_buffer_list_remove(list, i - 1, 1);
        return gst_buffer_list_length(list) == 0 ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
    }
    return inspectReceived(shared, GST_PAD_PROBE_INFO_BUFFER(info)) ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
}

} // namespace

// Runs after each local or remote description is set, as pads may appear at either; the mark on a
// pad keeps it to one probe.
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
            // The probe owns its own shared_ptr, which keeps the shared state alive until the
            // probe is destroyed.
            gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                              onReceiveRtp, new std::shared_ptr<ConnectionShared>(shared),
                              [](gpointer p) { delete static_cast<std::shared_ptr<ConnectionShared> *>(p); });
            shared->receiveProbeAttached = true;
        }
        // Releases the pad reference held by the value before the next step.
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    gst_object_unref(rtpbin);
}

} // namespace platform::gstmedia
