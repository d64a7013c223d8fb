// The demo as a new user runs it: scripts/run.sh on the built tree, under
// Xvfb, on a machine without a microphone, with a private session bus. The
// client it opens is the driven client (the real program's app, platform
// layers and window), so that the test can sign in as the demo user, call
// 1000 (the user's own extension: the same client rings and answers), mute,
// hold and hang up. The demo's PBX, ports and state folder are the test's
// own, and everything run.sh starts ends with the run's process group.
#include "tests/calle2e/clientProcess.h"
#include "tests/sipsupport/kamailio_fixture.h"
#include "tests/support/test_main.h"

#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace {

// A loaded 2-core machine runs Xvfb, the simulator, Kamailio and two call legs.
constexpr int kDemoWait = 45000;

bool windowEstablished(const Json &window)
{
    const std::string state = window.value("state", "");
    return state == "ACCEPTED" || state == "CONFIRMED";
}

// The index of the first call window whose buttons hold title, or -1.
int windowIndexWith(const Json &state, const QString &title)
{
    for (int i = 0; const Json *w = e2e::window(state, i); ++i) {
        if (e2e::buttons(*w).contains(title))
            return i;
    }
    return -1;
}

bool listening(const QString &address, int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(address), quint16(port));
    return socket.waitForConnected(500);
}

} // namespace

class TestDemoRun final : public QObject {
    Q_OBJECT

    QTemporaryDir _state;
    std::unique_ptr<ClientProcess> _run;
    QString _address;
    int _pbxPort = 0;
    int _sipPort = 0;

    QString tail() const { return _run ? _run->consoleTail(80) : QString(); }

private Q_SLOTS:
    void initTestCase()
    {
        for (const char *tool :
             {"xvfb-run", "kamailio", "dbus-run-session", "gnome-keyring-daemon", "gst-device-monitor-1.0"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed (scripts/setup.sh installs it)").arg(tool)));
        }
        QProcess monitor;
        monitor.start(QStringLiteral("gst-device-monitor-1.0"), {QStringLiteral("Audio/Source")});
        if (monitor.waitForFinished(20000) && monitor.readAllStandardOutput().contains("Device found"))
            QSKIP("this machine has a microphone: the demo is tested where there is none");
    }

    void cleanupTestCase()
    {
        if (_run)
            _run->stop();
        // Nothing of the run is left: its PBX and its SIP server are gone.
        if (!_address.isEmpty()) {
            QVERIFY2(!listening(_address, _pbxPort), "the demo PBX still listens");
            QVERIFY2(!listening(_address, _sipPort), "the demo's Kamailio still listens");
        }
    }

    void callOwnExtension()
    {
        _address = sipsupport::randomLoopbackAddress();
        const QHostAddress address(_address);
        _pbxPort = sipsupport::freePort(address, false);
        _sipPort = sipsupport::freePort(address, false);
        QVERIFY(_pbxPort > 0 && _sipPort > 0 && _pbxPort != _sipPort);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM",
                                 "QUORVEL_MEDIA_TEST", "QUORVEL_CA_FILE"})
            env.remove(QString::fromLatin1(name));
        const QString build = qEnvironmentVariable("QUORVEL_BINARY_DIR");
        const QString source = qEnvironmentVariable("QUORVEL_SOURCE_DIR");
        env.insert(QStringLiteral("QUORVEL_RUN_PREBUILT"), QStringLiteral("1"));
        env.insert(QStringLiteral("QUORVEL_BUILD_DIR"), build);
        env.insert(QStringLiteral("QUORVEL_RUN_CLIENT"), build + QStringLiteral("/tests/calle2e_client"));
        env.insert(QStringLiteral("QUORVEL_RUN_STATE_DIR"), _state.path() + QStringLiteral("/run"));
        env.insert(QStringLiteral("QUORVEL_DEMO_ADDRESS"), _address);
        env.insert(QStringLiteral("QUORVEL_PBX_PORT"), QString::number(_pbxPort));
        env.insert(QStringLiteral("QUORVEL_DEMO_SIP_PORT"), QString::number(_sipPort));
        // No traffic beyond loopback: the STUN server is one where nothing answers.
        env.insert(QStringLiteral("QUORVEL_STUN_HOST"), sipsupport::randomLoopbackAddress());

        _run = std::make_unique<ClientProcess>(QStringLiteral("demo"));
        QVERIFY(_run->startGroup(QStringLiteral("bash"), {source + QStringLiteral("/scripts/run.sh")}, env));
        Json last;
        QVERIFY2(_run->waitFor([](const Json &) { return true; }, kDemoWait, &last), qPrintable(tail()));
        QVERIFY2(_run->console().contains(QStringLiteral("No display: running under Xvfb")), qPrintable(tail()));
        QCOMPARE(_run->console().count(QStringLiteral("No microphone found")), 1);

        const Json typed = _run->command(QStringLiteral("login demo demo-password"), kDemoWait);
        QVERIFY2(typed.value("ok", false), qPrintable(QString::fromStdString(typed.dump()) + tail()));
        QVERIFY2(
            _run->waitFor([](const Json &s) { return e2e::registered(s, QStringLiteral("1000")); }, kDemoWait, &last),
            qPrintable(QString::fromStdString(last.dump()) + tail()));
        QVERIFY2(_run->waitFor([](const Json &s) { return s["tiles"].contains("1000"); }, kDemoWait, &last),
                 qPrintable(QString::fromStdString(last.dump()) + tail()));

        // 1000 calls 1000: the outgoing window, then the ringing one; Accept.
        QVERIFY(_run->command(QStringLiteral("tap 1000")).value("ok", false));
        QVERIFY2(_run->waitFor([](const Json &s) { return windowIndexWith(s, QStringLiteral("Accept")) >= 0; },
                               kDemoWait, &last),
                 qPrintable(QString::fromStdString(last.dump()) + tail()));
        const int ringing = windowIndexWith(last, QStringLiteral("Accept"));
        const Json accepted = _run->command(QStringLiteral("press Accept %1").arg(ringing));
        QVERIFY2(accepted.value("ok", false),
                 qPrintable(QString::fromStdString(accepted.dump()) + QString::fromStdString(last.dump()) + tail()));
        QVERIFY2(_run->waitFor(
                     [](const Json &s) {
                         const Json *a = e2e::window(s, 0);
                         const Json *b = e2e::window(s, 1);
                         return a && b && windowEstablished(*a) && windowEstablished(*b) && s.value("channels", 0) >= 1;
                     },
                     kDemoWait, &last),
                 qPrintable(QString::fromStdString(last.dump()) + tail()));
        const int outgoing = e2e::window(last, 0)->value("direction", "") == "OUTGOING" ? 0 : 1;

        // Mute and hold: the PBX reported the call's channel, so both go to it.
        QVERIFY(_run->command(QStringLiteral("press mute %1").arg(outgoing)).value("ok", false));
        QVERIFY2(_run->waitFor([&](const Json &s) { return e2e::window(s, outgoing)->value("audioMuted", false); },
                               kDemoWait, &last),
                 qPrintable(QString::fromStdString(last.dump()) + tail()));
        QVERIFY(_run->command(QStringLiteral("press hold %1").arg(outgoing)).value("ok", false));
        QVERIFY2(_run->waitFor([&](const Json &s) { return e2e::window(s, outgoing)->value("held", false); }, kDemoWait,
                               &last),
                 qPrintable(QString::fromStdString(last.dump()) + tail()));
        const QString pbx = QStringLiteral("PBX %1: ").arg(_address);
        QTRY_VERIFY2_WITH_TIMEOUT(_run->console().contains(pbx + QStringLiteral("AMI_MUTEAUDIO from 1000")),
                                  qPrintable(tail()), kDemoWait);
        QTRY_VERIFY2_WITH_TIMEOUT(_run->console().contains(pbx + QStringLiteral("AMI_PARK from 1000")),
                                  qPrintable(tail()), kDemoWait);

        QVERIFY(_run->command(QStringLiteral("press hangup %1").arg(outgoing)).value("ok", false));
        QVERIFY2(_run->waitFor([](const Json &s) { return s["windows"].empty(); }, kDemoWait, &last),
                 qPrintable(QString::fromStdString(last.dump()) + tail()));
    }
};

QUORVEL_TEST_MAIN(TestDemoRun)
#include "tst_demo_run.moc"
