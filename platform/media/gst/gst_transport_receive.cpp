#include "platform/media/gst/gst_transport_receive.h"

#include <nice/agent.h>

namespace platform::gstmedia {

namespace {

// The held buffers being sent on by this thread pass the probe.
thread_local bool t_sendingHeld = false;

// Whether a block other than the hold's own is on the pad. No call says so:
// GstPad counts its blocking probes in num_blocked, the hold's included.
bool blockedByOthers(GstPad *pad)
{
    GST_OBJECT_LOCK(pad);
    const bool blocked = pad->num_blocked > 1;
    GST_OBJECT_UNLOCK(pad);
    return blocked;
}

GstPad *peerOf(GstElement *element, const char *padName)
{
    GstPad *pad = gst_element_get_static_pad(element, padName);
    if (!pad)
        return nullptr;
    GstPad *peer = gst_pad_get_peer(pad);
    gst_object_unref(pad);
    return peer;
}

using SharedHold = std::shared_ptr<BlockedPadHold>;

void onIceComponentState(NiceAgent *, guint, guint, guint state, gpointer data)
{
    // After webrtcbin's own handlers, which lift the block on this change.
    if (state == NICE_COMPONENT_STATE_CONNECTED || state == NICE_COMPONENT_STATE_READY)
        (*static_cast<SharedHold *>(data))->release();
}

bool relink(GstPad *from, GstElement *queue, GstPad *to, bool throughQueue)
{
    GstPad *queueSink = gst_element_get_static_pad(queue, "sink");
    GstPad *queueSrc = gst_element_get_static_pad(queue, "src");
    bool linked = false;
    if (throughQueue) {
        gst_pad_unlink(from, to);
        linked = GST_PAD_LINK_SUCCESSFUL(gst_pad_link(from, queueSink)) &&
                 GST_PAD_LINK_SUCCESSFUL(gst_pad_link(queueSrc, to));
    } else {
        gst_pad_unlink(from, queueSink);
        gst_pad_unlink(queueSrc, to);
        linked = GST_PAD_LINK_SUCCESSFUL(gst_pad_link(from, to));
    }
    gst_object_unref(queueSink);
    gst_object_unref(queueSrc);
    return linked;
}

} // namespace

BlockedPadHold::BlockedPadHold(GstPad *pad) : _pad(GST_PAD(gst_object_ref(pad))) {}

BlockedPadHold::~BlockedPadHold()
{
    for (GstMiniObject *o : _held)
        gst_mini_object_unref(o);
    gst_object_unref(_pad);
}

std::shared_ptr<BlockedPadHold> BlockedPadHold::install(GstPad *pad)
{
    std::shared_ptr<BlockedPadHold> hold(new BlockedPadHold(pad));
    // A blocking probe itself, so that it is asked in the same pass as a
    // block's: a non-blocking one would only be asked once the block is gone.
    gst_pad_add_probe(
        pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BLOCK | GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
        onData, new SharedHold(hold), [](gpointer p) { delete static_cast<SharedHold *>(p); });
    return hold;
}

std::size_t BlockedPadHold::held()
{
    std::lock_guard guard(_lock);
    return _held.size();
}

void BlockedPadHold::release()
{
    std::lock_guard sending(_sending);
    sendHeld();
}

void BlockedPadHold::sendHeld()
{
    std::vector<GstMiniObject *> out;
    {
        std::lock_guard guard(_lock);
        if (_held.empty() || blockedByOthers(_pad))
            return;
        out.swap(_held);
    }
    t_sendingHeld = true;
    for (GstMiniObject *o : out) {
        if (GST_IS_BUFFER_LIST(o))
            gst_pad_push_list(_pad, GST_BUFFER_LIST_CAST(o));
        else
            gst_pad_push(_pad, GST_BUFFER_CAST(o));
    }
    t_sendingHeld = false;
}

GstPadProbeReturn BlockedPadHold::onData(GstPad *pad, GstPadProbeInfo *info, gpointer data)
{
    // PASS, not OK, for what goes on: the pad would otherwise wait for the
    // hold's own block to go, and a block put on after the check lets this
    // buffer through rather than stopping the thread that pushes it.
    if (t_sendingHeld)
        return GST_PAD_PROBE_PASS;
    BlockedPadHold &hold = **static_cast<SharedHold *>(data);
    if (blockedByOthers(pad)) {
        std::lock_guard guard(hold._lock);
        if (hold._held.size() >= kMaxHeld) {
            gst_mini_object_unref(hold._held.front());
            hold._held.erase(hold._held.begin());
        }
        hold._held.push_back(gst_mini_object_ref(GST_MINI_OBJECT_CAST(GST_PAD_PROBE_INFO_DATA(info))));
        return GST_PAD_PROBE_DROP; // drops our caller's reference; ours is held
    }
    std::lock_guard sending(hold._sending);
    hold.sendHeld();
    return GST_PAD_PROBE_PASS;
}

void bypassReceiveQueue(GstElement *queue)
{
    GstPad *upstream = peerOf(queue, "sink"); // the capsfilter's source pad
    GstPad *decoder = peerOf(queue, "src");   // dtlssrtpdec's sink pad
    GstElement *filter = upstream ? gst_pad_get_parent_element(upstream) : nullptr;
    GstPad *sourcePad = filter ? peerOf(filter, "sink") : nullptr;
    GstElement *nicesrc = sourcePad ? gst_pad_get_parent_element(sourcePad) : nullptr;
    NiceAgent *agent = nullptr;
    if (nicesrc && g_object_class_find_property(G_OBJECT_GET_CLASS(nicesrc), "agent"))
        g_object_get(nicesrc, "agent", &agent, nullptr);
    if (agent && decoder) {
        if (relink(upstream, queue, decoder, false)) {
            gst_element_set_locked_state(queue, TRUE); // never started: no thread
            const std::shared_ptr<BlockedPadHold> hold = BlockedPadHold::install(upstream);
            // As the queue did: a serialized query would wait for the
            // streaming threads further down.
            gst_pad_add_probe(
                upstream, GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM,
                [](GstPad *, GstPadProbeInfo *info, gpointer) {
                    const guint type = guint(GST_QUERY_TYPE(GST_PAD_PROBE_INFO_QUERY(info)));
                    return (type & guint(GST_QUERY_TYPE_SERIALIZED)) != 0 ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
                },
                nullptr, nullptr);
            g_signal_connect_data(
                agent, "component-state-changed", G_CALLBACK(onIceComponentState), new SharedHold(hold),
                [](gpointer p, GClosure *) { delete static_cast<SharedHold *>(p); }, G_CONNECT_AFTER);
        } else {
            relink(upstream, queue, decoder, true); // as webrtcbin made it
        }
    }
    if (agent)
        g_object_unref(agent);
    for (GstObject *o : {GST_OBJECT_CAST(nicesrc), GST_OBJECT_CAST(sourcePad), GST_OBJECT_CAST(filter),
                         GST_OBJECT_CAST(decoder), GST_OBJECT_CAST(upstream)})
        if (o)
            gst_object_unref(o);
}

} // namespace platform::gstmedia
