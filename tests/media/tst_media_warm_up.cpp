// The warm-up ahead of a process's first call: it runs once however often
// the devices are prepared, on a thread of its own, and a call begun while
// it surely still runs waits for it and works.
#include "platform/media/gst/gst_warm_up.h"
#include "tests/media/media_test_util.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QScopeGuard>

#include <future>
#include <thread>

using namespace std::chrono_literals;

using namespace platform;
using namespace mediatest;

class TestMediaWarmUp final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void callMadeDuringTheWarmUpWorks()
    {
        // The warm-up is held at its first step until the call has begun, so
        // that the call surely starts while it runs; a helper thread lets it
        // go (the call waits for it on the Qt thread).
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        gstmedia::setWarmUpFirstStepForTests([released] { released.wait(); });
        const auto cleared = qScopeGuard([] { gstmedia::setWarmUpFirstStepForTests({}); });

        // Nothing in this process has started GStreamer yet.
        gstmedia::GstMediaDevices devices(testOptions());
        QCOMPARE(gstmedia::warmUpsStarted(), 0);
        devices.prepare();
        devices.prepare();
        gstmedia::GstMediaDevices other(testOptions());
        other.prepare();
        QCOMPARE(gstmedia::warmUpsStarted(), 1);
        // prepare() came back with the warm-up still held: it did not run here.
        QVERIFY2(gstmedia::warmUpRunning(), "the warm-up ran within prepare()");
        QTRY_VERIFY2(gstmedia::warmUpThread() != std::thread::id(), "the warm-up never began");
        QVERIFY2(gstmedia::warmUpThread() != std::this_thread::get_id(), "the warm-up ran on the Qt thread");

        std::thread releaser([&release] {
            std::this_thread::sleep_for(300ms);
            release.set_value();
        });
        const auto joined = qScopeGuard([&releaser] { releaser.join(); });
        QVERIFY(gstmedia::warmUpRunning());
        Call call = testsupport::await(connectCall(devices, false, 440, 660), "connectCall", 30s);
        QVERIFY(!gstmedia::warmUpRunning());
        RemoteTone atCaller(call.caller.get());
        RemoteTone atCallee(call.callee.get());
        QVERIFY2(atCallee.hears(440, 15, 20000), qPrintable(QString::number(atCallee.meter().peak().frequency)));
        QVERIFY2(atCaller.hears(660, 15, 20000), qPrintable(QString::number(atCaller.meter().peak().frequency)));

        // Preparing again after it ended starts nothing.
        devices.prepare();
        QCOMPARE(gstmedia::warmUpsStarted(), 1);
        QVERIFY(!gstmedia::warmUpRunning());
        call.caller->close();
        call.callee->close();
        call.callerMedia->dispose();
        call.calleeMedia->dispose();
    }
};

QUORVEL_TEST_MAIN(TestMediaWarmUp)
#include "tst_media_warm_up.moc"
