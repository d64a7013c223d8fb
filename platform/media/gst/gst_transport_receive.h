#pragma once

#include <gst/gst.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::gstmedia {

// What reaches a pad while it is blocked, held instead of letting the
// pushing thread wait in the block: the held buffers go on, oldest first,
// before the next one that finds the pad open, or at release(). A buffer
// that meets a block put on while it was on its way passes it.
class BlockedPadHold {
public:
    // At most this many (the oldest go first): a DTLS flight and a few packets.
    static constexpr std::size_t kMaxHeld = 64;

    // Installs the hold on `pad` (a source pad); the probe keeps the hold alive.
    static std::shared_ptr<BlockedPadHold> install(GstPad *pad);
    ~BlockedPadHold();
    BlockedPadHold(const BlockedPadHold &) = delete;
    BlockedPadHold &operator=(const BlockedPadHold &) = delete;

    // Sends on what is held, if the pad is open; from any thread.
    void release();
    [[nodiscard]] std::size_t held();

private:
    explicit BlockedPadHold(GstPad *pad);
    static GstPadProbeReturn onData(GstPad *pad, GstPadProbeInfo *info, gpointer data);
    void sendHeld(); // with _sending locked

    GstPad *_pad;        // referenced
    std::mutex _sending; // one thread at a time sends what is held, ahead of its own
    std::mutex _lock;
    std::vector<GstMiniObject *> _held;
};

// webrtcbin's transport receive bin runs nicesrc → capsfilter → queue →
// dtlssrtpdec; `queue` is that queue, as deep-element-added shows it (the
// bin's links made, nothing started). Links the capsfilter to the decoder
// straight, holds what arrives while webrtcbin blocks the decoder's input,
// and lets ICE's connected state send that on. The queue stays in its bin,
// unlinked and stopped, for webrtcbin's own settings of it. Leaves the bin
// as it is when it is not as expected.
void bypassReceiveQueue(GstElement *queue);

} // namespace platform::gstmedia
