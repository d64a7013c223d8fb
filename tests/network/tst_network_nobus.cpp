// Network information, connectivity and keep-awake on a machine with no
// session bus and no system bus: everything answers, nothing hangs or fails.
#include "base/async.h"
#include "base/console.h"
#include "platform/network/system_network.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QTemporaryDir>

#include <QCoro/QCoroTask>

using namespace std::chrono_literals;

class TestNetworkWithoutBus final : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;

private Q_SLOTS:
    void initTestCase()
    {
        // Before anything in this process opens a bus.
        for (const char *name : {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY"})
            qunsetenv(name);
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + _dir.path() + "/no-system-bus").toUtf8());
    }

    void lookupEndsWithNone()
    {
        platform::SystemNetworkInfo info;
        // The time-out only keeps a fault from hanging the suite.
        const auto name = testsupport::await(withTimeout(info.getWifiName(), 10s), "the Wi-Fi name", 15s);
        QVERIFY2(name.has_value(), "the lookup did not end");
        QCOMPARE(*name, std::nullopt);
        const auto bssid = testsupport::await(withTimeout(info.getWifiBSSID(), 10s), "the Wi-Fi BSSID", 15s);
        QVERIFY(bssid.has_value());
        QCOMPARE(*bssid, std::nullopt);
        // The address comes from the interfaces themselves: none here unless
        // this machine has a Wi-Fi interface that is up.
        QVERIFY(testsupport::await(withTimeout(info.getWifiIP(), 10s), "the Wi-Fi address", 15s).has_value());
    }

    void connectivityAnswersWithoutNetworkManager()
    {
        platform::SystemConnectivity connectivity;
        QVERIFY(connectivity.backendName() != QLatin1String("networkmanager"));
        QVERIFY(testsupport::await(withTimeout(connectivity.checkConnectivity(), 10s), "the connectivity check", 15s)
                    .has_value());
    }

    void keepAwakeIsANoOp()
    {
        console::Capture capture;
        platform::SystemKeepAwake keepAwake;
        keepAwake.preventSleep();
        keepAwake.preventSleep();
        testsupport::expectQuietFor(50ms);
        QVERIFY(capture.lines().isEmpty());
    }
};

QUORVEL_TEST_MAIN(TestNetworkWithoutBus)
#include "tst_network_nobus.moc"
