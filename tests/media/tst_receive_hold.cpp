// What reaches a blocked pad is held, not waited for, and follows in order.
// The block here is put on as webrtcbin puts its own on the decoder's input
// until the transport may pass media.

#include "platform/media/gst/gst_runtime.h"
#include "platform/media/gst/gst_transport_receive.h"
#include "tests/support/test_main.h"

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using platform::gstmedia::BlockedPadHold;

namespace {

// webrtcbin's block: events and queries dropped, data held in the block.
GstPadProbeReturn webrtcbinBlock(GstPad *, GstPadProbeInfo *info, gpointer)
{
    return GST_IS_EVENT(info->data) || GST_IS_QUERY(info->data) ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
}

constexpr auto kBlockProbe = GstPadProbeType(GST_PAD_PROBE_TYPE_BLOCK | GST_PAD_PROBE_TYPE_DATA_DOWNSTREAM);

// A source pad linked to a sink pad that records the buffers' offsets.
struct Link {
    GstPad *src = nullptr;
    GstPad *sink = nullptr;
    std::mutex lock;
    std::vector<guint64> received;

    Link()
    {
        platform::gstmedia::ensureInitialized();
        src = gst_pad_new("src", GST_PAD_SRC);
        sink = gst_pad_new("sink", GST_PAD_SINK);
        gst_pad_set_chain_function(sink, [](GstPad *pad, GstObject *, GstBuffer *buffer) {
            auto *self = static_cast<Link *>(g_object_get_data(G_OBJECT(pad), "link"));
            {
                std::lock_guard guard(self->lock);
                self->received.push_back(GST_BUFFER_OFFSET(buffer));
            }
            gst_buffer_unref(buffer);
            return GST_FLOW_OK;
        });
        g_object_set_data(G_OBJECT(sink), "link", this);
        gst_pad_set_active(sink, TRUE);
        gst_pad_set_active(src, TRUE);
        gst_pad_link(src, sink);
        gst_pad_push_event(src, gst_event_new_stream_start("hold"));
        gst_pad_push_event(src, gst_event_new_caps(gst_caps_new_empty_simple("application/x-rtp")));
        GstSegment segment;
        gst_segment_init(&segment, GST_FORMAT_TIME);
        gst_pad_push_event(src, gst_event_new_segment(&segment));
    }
    ~Link()
    {
        gst_pad_set_active(src, FALSE);
        gst_pad_set_active(sink, FALSE);
        gst_object_unref(src);
        gst_object_unref(sink);
    }

    std::vector<guint64> got()
    {
        std::lock_guard guard(lock);
        return received;
    }
};

GstBuffer *numbered(guint64 n)
{
    GstBuffer *b = gst_buffer_new_allocate(nullptr, 12, nullptr);
    GST_BUFFER_OFFSET(b) = n;
    return b;
}

std::vector<guint64> range(guint64 first, guint64 last)
{
    std::vector<guint64> out;
    for (guint64 n = first; n <= last; ++n)
        out.push_back(n);
    return out;
}

// Runs `work` on a thread of its own, as nicesrc's would push; true when it
// returned within the bound. Work left waiting in a block on `pad` is let go
// (the pad flushes) before this returns.
bool returnsInTime(GstPad *pad, const std::function<void()> &work)
{
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread worker([&] {
        work();
        done.set_value();
    });
    const bool returned = finished.wait_for(5s) == std::future_status::ready;
    if (!returned)
        gst_pad_set_active(pad, FALSE); // flushing ends the wait in the block
    worker.join();
    return returned;
}

bool pushFromThread(GstPad *pad, guint64 first, guint64 last)
{
    return returnsInTime(pad, [pad, first, last] {
        for (guint64 n = first; n <= last; ++n)
            gst_pad_push(pad, numbered(n));
    });
}

} // namespace

class TestReceiveHold final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Held while blocked, then sent on, oldest first, ahead of the next
    // buffer or at release(); beyond the bound the oldest are let go. The
    // hold is a blocking probe itself: what it lets go must not wait for it.
    void heldWhileBlockedThenSentInOrder_data()
    {
        QTest::addColumn<int>("pushed");
        QTest::addColumn<bool>("byRelease");
        QTest::newRow("before the next buffer") << 3 << false;
        QTest::newRow("at release") << 3 << true;
        QTest::newRow("beyond the bound") << int(BlockedPadHold::kMaxHeld) + 5 << true;
    }
    void heldWhileBlockedThenSentInOrder()
    {
        QFETCH(int, pushed);
        QFETCH(bool, byRelease);
        Link link;
        const auto hold = BlockedPadHold::install(link.src);
        const gulong block = gst_pad_add_probe(link.src, kBlockProbe, webrtcbinBlock, nullptr, nullptr);

        QVERIFY2(pushFromThread(link.src, 1, guint64(pushed)), "a push waited in the block");
        QVERIFY(link.got().empty());
        const guint64 firstKept = pushed > int(BlockedPadHold::kMaxHeld) ? pushed - BlockedPadHold::kMaxHeld + 1 : 1;
        QCOMPARE(hold->held(), std::size_t(pushed - firstKept + 1));

        QVERIFY(returnsInTime(link.src, [&] { hold->release(); })); // still blocked: nothing moves
        QVERIFY(link.got().empty());

        gst_pad_remove_probe(link.src, block);
        std::vector<guint64> expected = range(firstKept, guint64(pushed));
        if (byRelease) {
            QVERIFY2(returnsInTime(link.src, [&] { hold->release(); }), "what was let go waited");
        } else {
            QVERIFY(pushFromThread(link.src, guint64(pushed) + 1, guint64(pushed) + 1));
            expected.push_back(guint64(pushed) + 1);
        }
        QCOMPARE(link.got(), expected);
        QCOMPARE(hold->held(), std::size_t(0));
    }
};

QUORVEL_TEST_MAIN(TestReceiveHold)
#include "tst_receive_hold.moc"
