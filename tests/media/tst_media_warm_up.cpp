// The warm-up ahead of a process's first call: it runs once however often
// the devices are prepared, off the Qt thread, and a call made while it runs
// waits for it and works.
#include "platform/media/gst/gst_warm_up.h"
#include "tests/media/media_test_util.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

using namespace std::chrono_literals;

using namespace platform;
using namespace mediatest;

class TestMediaWarmUp final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void callMadeDuringTheWarmUpWorks()
    {
        // Nothing in this process has started GStreamer yet.
        gstmedia::GstMediaDevices devices(testOptions());
        QCOMPARE(gstmedia::warmUpsStarted(), 0);
        devices.prepare();
        devices.prepare();
        gstmedia::GstMediaDevices other(testOptions());
        other.prepare();
        QCOMPARE(gstmedia::warmUpsStarted(), 1);

        // The call begins at once, the warm-up most likely still running.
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
