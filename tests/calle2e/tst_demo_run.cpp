// The demo as a new user runs it: scripts/run.sh on the built tree, under
// Xvfb, on a machine without a microphone, with a private session bus. The
// client it opens is the driven client (the real program's app, platform
// layers and window), so that the test can sign in as the demo user, call
// 1000 (the user's own extension: the same client rings and answers), mute,
// hold and hang up; call Alice's 1001 (the answering extension) and find the
// call in the records; chat with Alice; save a new last name and find it
// after signing in again; check in to the hotel room and out; and see the App
// tab's page over HTTPS in the same window. The rows share one run, in order.
// The demo's PBXs, ports and state folder are the test's own, and everything
// run.sh starts ends with the run's process group.
#include "tests/calle2e/clientProcess.h"
#include "tests/sipsupport/kamailio_fixture.h"
#include "tests/support/test_main.h"

#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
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

bool shows(const Json &state, const QString &text)
{
    for (const Json &t : state.value("texts", Json::array()))
        if (t.is_string() && QString::fromStdString(t.get<std::string>()).contains(text))
            return true;
    return false;
}

bool hasAccount(const Json &state, const QString &exten)
{
    for (const Json &a : state.value("accounts", Json::array()))
        if (a.value("exten", "") == exten.toStdString())
            return true;
    return false;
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
    QString _rooms;
    int _pbxPort = 0;
    int _sipPort = 0;

    QString tail() const { return _run ? _run->consoleTail(80) : QString(); }

    // Waits until the state holds done; the failure names what was awaited.
    bool until(const std::function<bool(const Json &)> &done, const char *what)
    {
        Json last;
        if (_run->waitFor(done, kDemoWait, &last))
            return true;
        qWarning("%s: %s\n%s", what, last.dump().c_str(), qPrintable(tail()));
        return false;
    }
    bool command(const QString &line)
    {
        const Json answer = _run->command(line, kDemoWait);
        if (answer.value("ok", false))
            return true;
        qWarning("%s: %s\n%s", qPrintable(line), answer.dump().c_str(), qPrintable(tail()));
        return false;
    }
    bool showing(const QString &text)
    {
        return until([&](const Json &s) { return shows(s, text); }, qPrintable(QStringLiteral("shows ") + text));
    }
    bool signIn()
    {
        return command(QStringLiteral("login demo demo-password")) &&
               until([](const Json &s) { return e2e::registered(s, QStringLiteral("1000")); }, "1000 registered") &&
               until([](const Json &s) { return s["tiles"].contains("1001"); }, "the directory");
    }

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

    // A row that failed leaves no call window over the next one.
    void init()
    {
        if (!_run || !_run->isRunning())
            return;
        const Json state = _run->state();
        for (int i = int(state.value("windows", Json::array()).size()) - 1; i >= 0; --i)
            _run->command(QStringLiteral("press hangup %1").arg(i));
        (void)_run->waitFor([](const Json &s) { return s["windows"].empty(); }, kDemoWait);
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
        do
            _rooms = sipsupport::randomLoopbackAddress();
        while (_rooms == _address);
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
        env.insert(QStringLiteral("QUORVEL_DEMO_ROOMS_ADDRESS"), _rooms);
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
        // The directory may have been read before our registration reached
        // the PBX: a tap calls 1000 once the directory has it reachable.
        QVERIFY2(_run->waitFor(
                     [](const Json &s) {
                         const Json &r = s["reachable"];
                         return std::find(r.begin(), r.end(), Json("1000")) != r.end();
                     },
                     kDemoWait, &last),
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

    // Alice's answering extension picks up after a ring and plays its tone;
    // the call is then listed under Recent with its duration.
    void callAlice()
    {
        QVERIFY(_run);
        QVERIFY(until([](const Json &s) { return s["tiles"].contains("1001"); }, "Alice's tile"));
        QVERIFY(command(QStringLiteral("tap 1001")));
        QVERIFY(until(
            [](const Json &s) {
                const Json *w = e2e::window(s, 0);
                if (!w || !windowEstablished(*w))
                    return false;
                const Json tone = w->value("media", Json::object()).value("tone", Json::object());
                return std::abs(tone.value("hz", 0.0) - 660.0) < 20 && tone.value("share", 0.0) > 0.3;
            },
            "Alice's tone"));
        QTest::qWait(1500);
        QVERIFY(command(QStringLiteral("press hangup 0")));
        QVERIFY(until([](const Json &s) { return s["windows"].empty(); }, "the call ended"));
        QVERIFY(command(QStringLiteral("click Calls")));
        const QRegularExpression duration(QStringLiteral("^\\d+sec$"));
        const auto listed = [&](const Json &s) {
            bool seconds = false;
            for (const Json &t : s.value("texts", Json::array()))
                seconds = seconds || duration.match(QString::fromStdString(t.get<std::string>())).hasMatch();
            return shows(s, QStringLiteral("Alice")) && seconds;
        };
        // The app reloads the records at the call's end, which may come a
        // moment before the PBX has written it down: then at the next reload.
        if (!_run->waitFor(listed, 5000))
            QVERIFY(command(QStringLiteral("post main action=reload_cdr")));
        QVERIFY(until(listed, "the call under Recent"));
        QVERIFY(_run->console().contains(QStringLiteral("Answering extension 1001: answered 1000")));
    }

    // A video call: Alice's answer sends test frames as well as her tone.
    // After callAlice, whose number it dials again.
    void videoCallAlice()
    {
        QVERIFY(_run);
        // The last dialled extension (Alice's) once more, with video.
        QVERIFY(command(QStringLiteral("post home action=redial")));
        QVERIFY(until(
            [](const Json &s) {
                const Json *w = e2e::window(s, 0);
                if (!w || !windowEstablished(*w))
                    return false;
                const Json media = w->value("media", Json::object());
                return media.value("remote", Json::object()).value("frames", 0) > 5 &&
                       std::abs(media.value("tone", Json::object()).value("hz", 0.0) - 660.0) < 20;
            },
            "Alice's test frames"));
        QVERIFY(command(QStringLiteral("press hangup 0")));
        QVERIFY(until([](const Json &s) { return s["windows"].empty(); }, "the video call ended"));
    }

    // Alice's greeting waits in the inbox; a reply is stored and she answers it.
    void chatWithAlice()
    {
        QVERIFY(_run);
        QVERIFY(command(QStringLiteral("click Messages")));
        const QString greeting = QStringLiteral("Hi, I'm Alice!");
        QVERIFY(showing(greeting));
        QVERIFY(command(QStringLiteral("click inboxRow")));
        // The conversation's field, once it is open.
        QVERIFY2(
            QTest::qWaitFor(
                [&] {
                    return _run->command(QStringLiteral("fill Send a message|See you at the hotel")).value("ok", false);
                },
                kDemoWait),
            qPrintable(tail()));
        QVERIFY(command(QStringLiteral("click Send")));
        QVERIFY(showing(QStringLiteral("See you at the hotel")));
        QVERIFY(showing(QStringLiteral("Thanks, got it!")));
    }

    // A new last name is saved and shown again after signing out and in.
    void editLastName()
    {
        QVERIFY(_run);
        QVERIFY(command(QStringLiteral("click My Account")));
        QVERIFY(showing(QStringLiteral("Sample")));
        QVERIFY(command(QStringLiteral("fill Last Name|Newname")));
        QVERIFY(command(QStringLiteral("click Continue")));
        QVERIFY(showing(QStringLiteral("Update success!")));
        // The message covers the menu until it goes.
        QVERIFY(until([](const Json &s) { return !shows(s, QStringLiteral("Update success!")); }, "the message gone"));
        QVERIFY(command(QStringLiteral("click Logout")));
        QVERIFY(showing(QStringLiteral("Confirm logout?")));
        QVERIFY(command(QStringLiteral("click OK")));
        QVERIFY(until([](const Json &s) { return !s.value("signedIn", true); }, "signed out"));
        QVERIFY(signIn());
        QVERIFY(command(QStringLiteral("click My Account")));
        QVERIFY(showing(QStringLiteral("Newname")));
    }

    // The App tab draws the simulator's page over HTTPS in the program's
    // window, where it was. The window draws without OpenGL until then; the
    // page makes it anew, composed through OpenGL.
    void appTabOverHttps()
    {
        QVERIFY(_run);
        const Json before = _run->state();
        QVERIFY(before.value("winId", 0ULL) != 0);
        QCOMPARE(before.value("openGL", true), false);
        QVERIFY(command(QStringLiteral("click App")));
        Json shot;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         shot = _run->command(QStringLiteral("webshot"));
                         return shot.value("share", 0.0) > 0.5;
                     },
                     kDemoWait),
                 qPrintable(QString::fromStdString(shot.dump()) + tail()));
        QVERIFY(QString::fromStdString(shot.value("url", "")).startsWith(QStringLiteral("https://127.")));
        const Json after = _run->state();
        QCOMPARE(after.value("openGL", false), true);
        QVERIFY(after.value("geometry", Json()) == before.value("geometry", Json()));
    }
    // Check-in joins the room's PBX beside the user's own; check-out leaves
    // it and keeps the user's.
    void bookingCheckInAndOut()
    {
        QVERIFY(_run);
        QVERIFY(command(QStringLiteral("click Bookings")));
        QVERIFY(showing(QStringLiteral("Harbour Lights Hotel")));
        QVERIFY(command(QStringLiteral("click Harbour Lights Hotel")));
        QVERIFY(showing(QStringLiteral("Check in")));
        QVERIFY(command(QStringLiteral("click Check in")));
        QVERIFY(until(
            [](const Json &s) {
                return e2e::registered(s, QStringLiteral("2100")) && e2e::registered(s, QStringLiteral("1000"));
            },
            "the room's extension beside the user's"));
        // The joined PBX's extensions are shown first.
        QVERIFY(showing(QStringLiteral("2100")));
        QVERIFY(command(QStringLiteral("click Bookings")));
        QVERIFY(command(QStringLiteral("click Harbour Lights Hotel")));
        QVERIFY(showing(QStringLiteral("Check out")));
        QVERIFY(command(QStringLiteral("click Check out")));
        QVERIFY(until(
            [](const Json &s) {
                return !hasAccount(s, QStringLiteral("2100")) && e2e::registered(s, QStringLiteral("1000"));
            },
            "the room's PBX left, the user's kept"));
    }
};

QUORVEL_TEST_MAIN(TestDemoRun)
#include "tst_demo_run.moc"
