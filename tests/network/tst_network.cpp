// Network information and keep-awake against private buses: a fake
// NetworkManager on the "system" bus and a fake screen saver on the session bus.
#include "base/console.h"
#include "fake_dbus_services.h"
#include "platform/network/system_network.h"
#include "tests/support/private_bus.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QCoro/QCoroTask>

using namespace std::chrono_literals;

namespace {

const QString kDevice = QStringLiteral("org.freedesktop.NetworkManager.Device");
const QString kWireless = QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless");
const QString kAccessPoint = QStringLiteral("org.freedesktop.NetworkManager.AccessPoint");

QString devicePath(int n)
{
    return FakeNetworkManager::root() + QStringLiteral("/Devices/") + QString::number(n);
}
QString apPath(int n)
{
    return FakeNetworkManager::root() + QStringLiteral("/AccessPoint/") + QString::number(n);
}

void addDevice(FakeNetworkManager &nm, int n, uint type, uint state, const QString &interface, int accessPoint = 0)
{
    nm.devices << QDBusObjectPath(devicePath(n));
    nm.objects[devicePath(n)][kDevice] = {{QStringLiteral("DeviceType"), type},
                                          {QStringLiteral("State"), state},
                                          {QStringLiteral("Interface"), interface}};
    if (type == 2) {
        const QString ap = accessPoint ? apPath(accessPoint) : QStringLiteral("/");
        nm.objects[devicePath(n)][kWireless] = {
            {QStringLiteral("ActiveAccessPoint"), QVariant::fromValue(QDBusObjectPath(ap))}};
    }
}

void addAccessPoint(FakeNetworkManager &nm, int n, const QByteArray &ssid, const QString &bssid)
{
    nm.objects[apPath(n)][kAccessPoint] = {{QStringLiteral("Ssid"), ssid}, {QStringLiteral("HwAddress"), bssid}};
}

struct Lookup {
    std::optional<QString> name, bssid, ip;
    bool refused = false;
};

QCoro::Task<Lookup> lookUp(platform::NetworkInfo &info)
{
    Lookup result;
    try {
        result.name = co_await info.getWifiName();
        result.bssid = co_await info.getWifiBSSID();
        result.ip = co_await info.getWifiIP();
    } catch (const platform::NetworkInfoError &) {
        result.refused = true;
    }
    co_return result;
}

std::optional<QString> opt(const QString &text)
{
    return text.isNull() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

using Reachability = QNetworkInformation::Reachability;
using Medium = QNetworkInformation::TransportMedium;
using platform::ConnectivityResult;

class TestNetwork final : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::PrivateBus> _session, _system;

private Q_SLOTS:
    void initTestCase()
    {
        if (!testsupport::PrivateBus::busInstalled())
            return;
        _session = std::make_unique<testsupport::PrivateBus>();
        _system = std::make_unique<testsupport::PrivateBus>();
        QVERIFY2(_session->start(), qPrintable(_session->error()));
        QVERIFY2(_system->start(), qPrintable(_system->error()));
        // Before anything in this process opens the session or system bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", _session->address().toUtf8());
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", _system->address().toUtf8());
    }

    void cleanupTestCase()
    {
        _session.reset();
        _system.reset();
    }

    void connectivityMapping_data()
    {
        QTest::addColumn<Reachability>("reachability");
        QTest::addColumn<Medium>("medium");
        QTest::addColumn<ConnectivityResult>("expected");
        QTest::newRow("disconnected wifi") << Reachability::Disconnected << Medium::WiFi << ConnectivityResult::none;
        QTest::newRow("disconnected unknown")
            << Reachability::Disconnected << Medium::Unknown << ConnectivityResult::none;
        QTest::newRow("unknown is not none") << Reachability::Unknown << Medium::Unknown << ConnectivityResult::other;
        QTest::newRow("unknown reachability, wifi")
            << Reachability::Unknown << Medium::WiFi << ConnectivityResult::wifi;
        QTest::newRow("online wifi") << Reachability::Online << Medium::WiFi << ConnectivityResult::wifi;
        QTest::newRow("site ethernet") << Reachability::Site << Medium::Ethernet << ConnectivityResult::ethernet;
        QTest::newRow("local cellular") << Reachability::Local << Medium::Cellular << ConnectivityResult::mobile;
        QTest::newRow("online bluetooth") << Reachability::Online << Medium::Bluetooth << ConnectivityResult::other;
        QTest::newRow("online, medium unknown") << Reachability::Online << Medium::Unknown << ConnectivityResult::other;
    }
    void connectivityMapping()
    {
        QFETCH(Reachability, reachability);
        QFETCH(Medium, medium);
        QFETCH(ConnectivityResult, expected);
        QCOMPARE(platform::connectivityFrom(reachability, medium), expected);
    }

    void wifiFromNetworkManager_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("bssid");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<bool>("checkIp");
        QTest::addColumn<bool>("refused");
        // The Wi-Fi interface is "lo" where the row needs an address that every machine has.
        QTest::newRow("connected") << "connected"
                                   << "office"
                                   << "AA:BB:CC:DD:EE:FF"
                                   << "127.0.0.1" << true << false;
        QTest::newRow("active device after an idle one") << "second"
                                                         << "lab"
                                                         << "11:22:33:44:55:66"
                                                         << "127.0.0.1" << true << false;
        QTest::newRow("wifi not connected") << "idle" << QString() << QString() << QString() << true << false;
        QTest::newRow("hidden network") << "hidden" << QString() << "AA:BB:CC:DD:EE:01"
                                        << "127.0.0.1" << true << false;
        QTest::newRow("ethernet only") << "ethernet" << QString() << QString() << QString() << true << false;
        QTest::newRow("no NetworkManager") << "absent" << QString() << QString() << QString() << false << false;
        QTest::newRow("refused") << "refused" << QString() << QString() << QString() << false << true;
    }
    void wifiFromNetworkManager()
    {
        if (!_system)
            QSKIP("dbus-daemon is not installed (scripts/setup.sh installs it)");
        QFETCH(QString, setup);
        QFETCH(QString, name);
        QFETCH(QString, bssid);
        QFETCH(QString, ip);
        QFETCH(bool, checkIp);
        QFETCH(bool, refused);

        FakeNetworkManager nm;
        addDevice(nm, 1, 1, 100, QStringLiteral("quorvel-eth0"));
        if (setup == QLatin1String("connected")) {
            addDevice(nm, 2, 2, 100, QStringLiteral("lo"), 7);
            addAccessPoint(nm, 7, "office", QStringLiteral("AA:BB:CC:DD:EE:FF"));
        } else if (setup == QLatin1String("second")) {
            addDevice(nm, 2, 2, 30, QStringLiteral("quorvel-idle0"));
            addDevice(nm, 3, 2, 100, QStringLiteral("lo"), 8);
            addAccessPoint(nm, 8, "lab", QStringLiteral("11:22:33:44:55:66"));
        } else if (setup == QLatin1String("idle")) {
            addDevice(nm, 2, 2, 30, QStringLiteral("quorvel-idle0"));
        } else if (setup == QLatin1String("hidden")) {
            addDevice(nm, 2, 2, 100, QStringLiteral("lo"), 9);
            addAccessPoint(nm, 9, QByteArray(), QStringLiteral("AA:BB:CC:DD:EE:01"));
        } else if (setup == QLatin1String("refused")) {
            nm.refuseAt = FakeNetworkManager::root();
        }
        const QString connectionName = QStringLiteral("fake-nm-") + QString::fromLatin1(QTest::currentDataTag());
        QDBusConnection service = _system->connect(connectionName);
        if (setup != QLatin1String("absent")) {
            QVERIFY(service.registerVirtualObject(FakeNetworkManager::root(), &nm, QDBusConnection::SubPath));
            QVERIFY(service.registerService(QStringLiteral("org.freedesktop.NetworkManager")));
        }

        platform::SystemNetworkInfo info;
        const Lookup found = testsupport::await(lookUp(info), "the Wi-Fi lookup over the fake bus");
        QDBusConnection::disconnectFromBus(connectionName);

        QCOMPARE(found.refused, refused);
        if (refused)
            return;
        QCOMPARE(found.name, opt(name));
        QCOMPARE(found.bssid, opt(bssid));
        if (checkIp)
            QCOMPARE(found.ip, opt(ip));
    }

    void keepAwakeInhibitsOncePerRequest()
    {
        if (!_session)
            QSKIP("dbus-daemon is not installed (scripts/setup.sh installs it)");
        FakeScreenSaver saver;
        QDBusConnection service = _session->connect(QStringLiteral("fake-screensaver"));
        QVERIFY(service.registerVirtualObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver));
        QVERIFY(service.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));

        {
            platform::SystemKeepAwake keepAwake;
            keepAwake.preventSleep();
            QTRY_COMPARE(saver.inhibits, 1);
            keepAwake.preventSleep();
            keepAwake.preventSleep();
            QTRY_COMPARE(saver.inhibits, 3);
        }
        // Not even the end of the keep-awake object gives the inhibit back.
        testsupport::expectQuietFor(100ms);
        QCOMPARE(saver.inhibits, 3);
        QCOMPARE(saver.uninhibits, 0);
        QCOMPARE(saver.applications, QStringList(3, QStringLiteral("Quorvel")));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-screensaver"));
    }

    void keepAwakeWithoutScreenSaverIsQuiet()
    {
        if (!_session)
            QSKIP("dbus-daemon is not installed (scripts/setup.sh installs it)");
        // A session bus with nobody serving the screen saver: the request goes nowhere, and nothing fails.
        console::Capture capture;
        platform::SystemKeepAwake keepAwake;
        keepAwake.preventSleep();
        testsupport::expectQuietFor(100ms);
        QVERIFY(capture.lines().isEmpty());
    }
};

QUORVEL_TEST_MAIN(TestNetwork)
#include "tst_network.moc"
