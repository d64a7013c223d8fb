// End to end on loopback: two clients, each the real program in a process of
// its own (offscreen, test media sources with a tone of its own, a private
// session bus and keyring), signed in to the simulator as different users.
// Their joins hand out one extension each on a simulated PBX that sits on
// Kamailio's address: the extensions register at Kamailio over WSS, and the
// PBX's app WebSocket records every frame and reports scripted channels.
#include "sim/central/accounts.h"
#include "sim/central/myphone_joins.h"
#include "sim/core/simulator.h"
#include "sim/pbx/pbx_server.h"
#include "sim/pbx/pbx_websocket.h"
#include "tests/calle2e/clientProcess.h"
#include "tests/sipaccounts/kamailioPbx.h"
#include "tests/sipsupport/kamailio_fixture.h"
#include "tests/support/private_bus.h"
#include "tests/support/test_main.h"

#include <QFile>
#include <QTemporaryDir>

using namespace std::chrono_literals;

namespace {

// The extensions double as keys: the clients' tiles, the PBX frames and Kamailio's users are all
// looked up by these numbers.
const QString kAlice = QStringLiteral("1001");
const QString kBob = QStringLiteral("1002");
// The tones lie 220 Hz apart and hears() allows 25 Hz either way, so 415 to 465 and 635 to 685
// cannot overlap. A client that heard its own tone instead of the far end's would fail.
constexpr double kAliceHz = 440;
constexpr double kBobHz = 660;
// Generous: two clients, Kamailio and GStreamer share a loaded 2-core machine.
constexpr int kWait = 30000;

// The two legs of A's call as the PBX reports them, with caller and connected number swapped
// between them. The test expects mute to name this channel, and park and redirect to name the
// peer's.
const Json kOwnChannel{{"Channel", "PJSIP/1001-00000001"},
                       {"Calleridnum", "1001"},
                       {"Connectedlinenum", "1002"},
                       {"Context", "from-internal"}};
const Json kPeerChannel{{"Channel", "PJSIP/1002-00000002"},
                        {"Calleridnum", "1002"},
                        {"Connectedlinenum", "1001"},
                        {"Context", "from-internal"}};

// True when the strongest frequency is within 25 Hz of the wanted one and holds more than half of
// the share. For 440, a peak of 452 Hz with share 0.6 passes; 470 Hz, or a share of 0.4, does not.
// No window or no measured tone yet gives false, so a wait simply goes on.
bool hears(const Json &state, double hz)
{
    const Json *w = e2e::window(state);
    if (!w || !w->contains("media") || !(*w)["media"].contains("tone"))
        return false;
    const Json &tone = (*w)["media"]["tone"];
    return std::abs(tone.value("hz", 0.0) - hz) <= 25 && tone.value("share", 0.0) > 0.5;
}

// Accepts either of the two states, so a wait does not hang on which one a client shows at that
// moment. Without a window it is false.
bool established(const Json &state)
{
    const Json *w = e2e::window(state);
    return w && (w->value("state", "") == "ACCEPTED" || w->value("state", "") == "CONFIRMED");
}

// A button is named after what pressing it will do, so finding "unmute" means that the call is
// muted now. The tests read the mute, hold and camera state this way.
bool windowWith(const Json &state, const QString &button)
{
    const Json *w = e2e::window(state);
    return w && e2e::buttons(*w).contains(button);
}

// A missing window, "media" or renderer gives an empty object, so the default that the caller
// passes to value() decides the outcome.
Json renderer(const Json &state, const char *which)
{
    const Json *w = e2e::window(state);
    return w ? w->value("media", Json::object()).value(which, Json::object()) : Json::object();
}

// Needs a frame of exactly 320 x 240 that is clearly not black. Each default fails its condition,
// so an absent renderer never passes.
bool showsPattern(const Json &state, const char *which)
{
    const Json r = renderer(state, which);
    return r.value("hasFrame", false) && r.value("width", 0) == 320 && r.value("height", 0) == 240 &&
           r.value("brightness", 0) > 40;
}

} // namespace

// The slots run in the order they are declared and share one Kamailio, one simulator and two
// signed-in clients. State carries over: the redial needs the extension dialled in the first test,
// quitDuringACall ends A's process, and secretsStayOut looks at what the whole run left behind. A
// new test that needs A alive belongs before quitDuringACall.
class TestCallsE2e final : public QObject {
    Q_OBJECT

    std::unique_ptr<sipsupport::Kamailio> _kamailio;
    std::unique_ptr<sim::Simulator> _sim;
    QTemporaryDir _state;
    // Both point to objects reached through _sim's state, so they are of use only while _sim
    // exists.
    sim::PbxServer *_pbx = nullptr;
    sim::PbxWebSocket *_ws = nullptr;
    testsupport::PrivateBus _busA;
    testsupport::PrivateBus _busB;
    // Declared after the buses, so that the clients are destroyed before the buses they run on.
    std::unique_ptr<ClientProcess> _a;
    std::unique_ptr<ClientProcess> _b;

    // The frames the PBX received from an extension, of a type.
    std::vector<Json> frames(const QString &type, const QString &exten) const { return _ws->framesOfType(type, exten); }

    // Counts the SIP_RING frames of one extension whose state is exactly the given text. A frame
    // without a state counts as having an empty one.
    int ringsWithState(const QString &exten, const QString &state) const
    {
        int n = 0;
        for (const Json &f : frames(QStringLiteral("SIP_RING"), exten))
            n += qs(f.value("state", std::string())) == state ? 1 : 0;
        return n;
    }

    // Both consoles go into the failure messages, since the cause of a failed wait at one end
    // often lies at the other.
    QString tails() const { return _a->consoleTail() + QLatin1Char('\n') + _b->consoleTail(); }

    // Gives the client its own session bus, keyring, tone and trusted certificates, then starts
    // it. Two clients on one bus would share a keyring. Returns false when the bus, the keyring or
    // the process does not start.
    bool startClient(ClientProcess &client, testsupport::PrivateBus &bus, double hz, const QString &caFile)
    {
        if (!bus.start() || !bus.startKeyring())
            return false;
        // The client's environment is built on the bus's own, so the bus has to be running first.
        QProcessEnvironment env = bus.childEnvironment();
        env.insert(QStringLiteral("QUORVEL_CA_FILE"), caFile);
        env.insert(QStringLiteral("QUORVEL_MEDIA_TEST"), QStringLiteral("1"));
        env.insert(QStringLiteral("QUORVEL_MEDIA_TONE_HZ"), QString::number(hz));
        // A loopback address keeps the STUN host on this machine, so the test needs no outside
        // network.
        env.insert(QStringLiteral("QUORVEL_STUN_HOST"), sipsupport::randomLoopbackAddress());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return client.start(env);
    }

    // A failing QVERIFY2 returns from this function but not from its caller, which must check
    // QTest::currentTestFailed() before it goes on. Both %1 take the user, which gives the
    // password that initTestCase registered for that account.
    void signIn(ClientProcess &client, const QString &user, const QString &exten)
    {
        const Json typed = client.command(QStringLiteral("login %1 pw-%1-SECRET").arg(user), kWait);
        QVERIFY2(typed.value("ok", false), qPrintable(QString::fromStdString(typed.dump()) + tails()));
        // An "ok" to the command does not yet mean the extension is registered, so that is waited
        // for separately.
        Json last;
        QVERIFY2(client.waitFor([&](const Json &s) { return e2e::registered(s, exten); }, kWait, &last),
                 qPrintable(QString::fromStdString(last.dump()) + tails()));
    }

    // Waits until both ends have no call window and no media left.
    bool bothIdle()
    {
        // The clients are waited for one after the other, each with the full kWait, so this can
        // take up to twice that. A state without "pipelines" reads as -1 and so does not pass for
        // zero.
        for (ClientProcess *c : {_a.get(), _b.get()}) {
            Json last;
            if (!c->waitFor([](const Json &s) { return s["windows"].empty() && s.value("pipelines", -1) == 0; }, kWait,
                            &last)) {
                qWarning("%s",
                         qPrintable(c->name() + QStringLiteral(": ") + QString::fromStdString(last.dump()) + tails()));
                return false;
            }
        }
        return true;
    }

private Q_SLOTS:
    // Builds the setup from the servers outwards: Kamailio, the simulator, the PBX on Kamailio's
    // address, the accounts, the certificates and last the clients. Each step uses what the ones
    // before it produced, and nothing a client needs may be left until after its start.
    void initTestCase()
    {
        // A machine without these daemons skips the tests instead of failing them.
        if (!testsupport::PrivateBus::keyringInstalled())
            QSKIP("dbus-daemon or gnome-keyring-daemon is not installed (scripts/setup.sh installs them)");
        _kamailio = std::make_unique<sipsupport::Kamailio>(sipsupport::Kamailio::Options{
            .users = {{kAlice, QStringLiteral("sip-1001-SECRET")}, {kBob, QStringLiteral("sip-1002-SECRET")}}});
        QVERIFY2(_kamailio->start(), qPrintable(_kamailio->error()));

        // The simulator puts its files for the clients in the temporary folder, from which its
        // ca.pem is read below.
        _sim = std::make_unique<sim::Simulator>();
        QVERIFY(_sim->start());
        QVERIFY(_sim->configureClient(_state.path()));
        const QHostAddress address(_kamailio->address());
        // The PBX shares Kamailio's address, so it needs a port that is still free there.
        const int port = sipsupport::freePort(address, false);
        // Set in this process's own environment before the clients start, so that an environment
        // copied from it later carries the port.
        qputenv("QUORVEL_PBX_PORT", QByteArray::number(port));
        _pbx =
            _sim->state<sim::PbxServers>().add(*_sim, address, quint16(port), QStringLiteral("E-key-0123456789-SECRET"),
                                               QStringLiteral("E-iv-9876543210-SECRET"));
        QVERIFY(_pbx);
        _ws = _sim->state<sim::PbxWebSockets>().find(_pbx->host());
        QVERIFY(_ws);
        // The SIP passwords here must match those given to Kamailio above, or the extensions
        // cannot register.
        _pbx->accountsOfUser[QStringLiteral("alice")] = {
            siptest::kamailioAccount(*_kamailio, kAlice, QStringLiteral("sip-1001-SECRET"), QStringLiteral("Alice"))};
        _pbx->accountsOfUser[QStringLiteral("bob")] = {
            siptest::kamailioAccount(*_kamailio, kBob, QStringLiteral("sip-1002-SECRET"), QStringLiteral("Bob"))};
        _pbx->extensions = {Json{{"number", ss(kAlice)}, {"name", "Alice"}, {"status", "Reachable"}},
                            Json{{"number", ss(kBob)}, {"name", "Bob"}, {"status", "Reachable"}}};
        auto &accounts = _sim->state<sim::CentralAccounts>();
        accounts.defaultJoinHostname = _pbx->host();
        // Each user gets a central account and one approved join, keyed by the PBX's host name.
        // Both joins lead to the same PBX, which then hands out a different extension to each
        // user.
        for (const QString &user : {QStringLiteral("alice"), QStringLiteral("bob")}) {
            accounts.addAccount(user, QStringLiteral("pw-%1-SECRET").arg(user), user + QStringLiteral("@example.test"));
            _sim->state<sim::MyPhoneJoins>().joins[user] =
                Json{{ss(_pbx->host()), {{"id", "join-1"}, {"hostname", ss(_pbx->host())}, {"status", "APPROVED"}}}};
        }
        // The clients trust both the simulator's CA and Kamailio's.
        const QString caFile = _state.filePath(QStringLiteral("all-ca.pem"));
        QFile all(caFile);
        QVERIFY(all.open(QIODevice::WriteOnly));
        for (const QString &part : {_state.filePath(QStringLiteral("ca.pem")), _kamailio->caFile()}) {
            QFile f(part);
            QVERIFY(f.open(QIODevice::ReadOnly));
            // The added newline keeps the end line of one certificate apart from the begin line of
            // the next when a file does not end in one.
            all.write(f.readAll() + '\n');
        }
        // Closing writes out what is still buffered; the clients started below must find the whole
        // bundle.
        all.close();

        _a = std::make_unique<ClientProcess>(QStringLiteral("A"));
        _b = std::make_unique<ClientProcess>(QStringLiteral("B"));
        // The same program twice, told apart by bus, tone and user.
        QVERIFY2(startClient(*_a, _busA, kAliceHz, caFile), qPrintable(_busA.error()));
        QVERIFY2(startClient(*_b, _busB, kBobHz, caFile), qPrintable(_busB.error()));
        signIn(*_a, QStringLiteral("alice"), kAlice);
        if (QTest::currentTestFailed())
            return;
        signIn(*_b, QStringLiteral("bob"), kBob);
        if (QTest::currentTestFailed())
            return;
        // Registration goes through Kamailio and says nothing about the PBX's WebSocket. The tests
        // send and count frames on it, so both connections must be open before the first one runs.
        QVERIFY(QTest::qWaitFor([&] { return _ws->openConnections() == 2; }, kWait));
    }

    void cleanupTestCase()
    {
        // The clients are null if initTestCase ended before it created them. They are stopped
        // before Kamailio, so that their registrar outlives them. After secretsStayOut this is a
        // second stop, on processes that have already ended.
        if (_a)
            _a->stop();
        if (_b)
            _b->stop();
        _kamailio.reset();
    }

    // One call taken through its whole life: dialling, tones both ways, mute, hold, resume, keypad
    // and hangup. Mute and hold go to the PBX as WebSocket frames, so they are checked in the
    // frames it recorded as well as in A's window.
    void audioCallWithPbxControls()
    {
        // A taps B's tile; B rings.
        Json last;
        // The tile has to be there before it can be tapped.
        QVERIFY2(_a->waitFor([](const Json &s) { return s["tiles"].contains("1002"); }, kWait, &last),
                 last.dump().c_str());
        QVERIFY(_a->command(QStringLiteral("tap 1002")).value("ok", false));
        QVERIFY2(_b->waitFor([](const Json &s) { return windowWith(s, QStringLiteral("Accept")); }, kWait, &last),
                 qPrintable(QString::fromStdString(last.dump()) + tails()));
        QVERIFY(_b->command(QStringLiteral("press Accept")).value("ok", false));

        // Each end hears the other's tone.
        QVERIFY2(_a->waitFor([](const Json &s) { return established(s) && hears(s, kBobHz); }, kWait, &last),
                 qPrintable(QString::fromStdString(last.dump()) + tails()));
        QVERIFY2(_b->waitFor([](const Json &s) { return established(s) && hears(s, kAliceHz); }, kWait, &last),
                 qPrintable(QString::fromStdString(last.dump()) + tails()));
        // Each window reported its opening once.
        const QString opening = QStringLiteral("CallScreenWidget initState()");
        // Counted without a further wait, since both windows are known to be open by now. Exactly
        // one is wanted, so a repeated report fails as well.
        QCOMPARE(ringsWithState(kAlice, opening), 1);
        QCOMPARE(ringsWithState(kBob, opening), 1);
        // B's call was announced once, though both the INVITE and B's ringing reported it.
        QCOMPARE(ringsWithState(kBob, QStringLiteral("1529")), 1);

        // Before the PBX reports channels, mute and hold send nothing and change nothing.
        QVERIFY(_a->command(QStringLiteral("press mute")).value("ok", false));
        QVERIFY(_a->command(QStringLiteral("press hold")).value("ok", false));
        // The buttons still carry their first names, so neither press changed the call's state.
        const Json before = _a->state();
        QVERIFY(windowWith(before, QStringLiteral("mute")) && windowWith(before, QStringLiteral("hold")));

        // The PBX reports the two channels of the call.
        _ws->channels = {kOwnChannel, kPeerChannel};
        for (const Json &c : _ws->channels)
            _ws->send(sim::PbxWebSocket::frame(QStringLiteral("ON_AMI_CORESHOWCHANNEL"), c));
        // A channel listing is one frame for each channel followed by this end marker; A is then
        // expected to count two.
        _ws->send(sim::PbxWebSocket::frame(QStringLiteral("ON_AMI_CORESHOWCHANNELSCOMPLETE")));
        QVERIFY(_a->waitFor([](const Json &s) { return s.value("channels", 0) == 2; }, kWait));
        // Looked at only after A has taken in the channels, which gives a frame wrongly sent by
        // the earlier presses time to arrive.
        QVERIFY(frames(QStringLiteral("AMI_MUTEAUDIO"), kAlice).empty());
        QVERIFY(frames(QStringLiteral("AMI_PARK"), kAlice).empty());

        // Mute: on our own channel, both ways.
        QVERIFY(_a->command(QStringLiteral("press mute")).value("ok", false));
        // The button is renamed once the mute has taken effect, and "press unmute" needs that new
        // name, so the wait cannot be left out.
        QVERIFY(_a->waitFor([](const Json &s) { return windowWith(s, QStringLiteral("unmute")); }, kWait));
        QVERIFY(_a->command(QStringLiteral("press unmute")).value("ok", false));
        QVERIFY(_a->waitFor([](const Json &s) { return windowWith(s, QStringLiteral("mute")); }, kWait));
        // Both presses have shown their effect by now, so two frames are expected: the first with
        // state "on", the second with "off".
        const std::vector<Json> mutes = frames(QStringLiteral("AMI_MUTEAUDIO"), kAlice);
        QCOMPARE(mutes.size(), std::size_t(2));
        for (std::size_t i = 0; i < 2; ++i) {
            const Json expected{{"type", "AMI_MUTEAUDIO"},
                                {"channel", "PJSIP/1001-00000001"},
                                {"direction", "all"},
                                {"state", i == 0 ? "on" : "off"}};
            // The whole frame is compared, so an extra or missing field fails too.
            QVERIFY2(mutes[i] == expected, mutes[i].dump().c_str());
        }

        // Hold parks the peer's channel; B's tile turns orange at A.
        QVERIFY(_a->command(QStringLiteral("press hold")).value("ok", false));
        // Waits for the button and the tile in one and the same state, since they may change at
        // different moments.
        QVERIFY2(_a->waitFor(
                     [](const Json &s) {
                         return windowWith(s, QStringLiteral("unhold")) && s["tiles"].value("1002", "") == "#ff9800";
                     },
                     kWait, &last),
                 last.dump().c_str());
        // The count is checked first, which also makes sure that there is a frame to index on the
        // next line.
        QCOMPARE(frames(QStringLiteral("AMI_PARK"), kAlice).size(), std::size_t(1));
        const Json park = frames(QStringLiteral("AMI_PARK"), kAlice)[0];
        QVERIFY2(park == (Json{{"type", "AMI_PARK"}, {"channel", "PJSIP/1002-00000002"}}), park.dump().c_str());
        QVERIFY(_a->bus(QStringLiteral("main")).contains(QStringLiteral("action=HOLD")));

        // Resume redirects the parked channel back to our extension.
        QVERIFY(_a->command(QStringLiteral("press unhold")).value("ok", false));
        // The reverse of the hold: the button is "hold" again and the tile has lost its orange.
        QVERIFY2(_a->waitFor(
                     [](const Json &s) {
                         return windowWith(s, QStringLiteral("hold")) && s["tiles"].value("1002", "") != "#ff9800";
                     },
                     kWait, &last),
                 last.dump().c_str());
        const std::vector<Json> redirects = frames(QStringLiteral("AMI_REDIRECT"), kAlice);
        QCOMPARE(redirects.size(), std::size_t(1));
        // The extra_ fields must be present even though they are empty, because the frame is
        // compared as a whole.
        const Json redirect{{"type", "AMI_REDIRECT"}, {"channel", "PJSIP/1002-00000002"},
                            {"exten", "1001"},        {"context", "from-internal"},
                            {"extra_channel", ""},    {"extra_exten", ""},
                            {"extra_context", ""}};
        QVERIFY2(redirects[0] == redirect, redirects[0].dump().c_str());
        QVERIFY(_a->bus(QStringLiteral("main")).contains(QStringLiteral("action=UNHOLD")));
        // Nothing of it went over SIP: the media still flow.
        QVERIFY(_b->waitFor([](const Json &s) { return hears(s, kAliceHz); }, kWait));

        // A's pad keys reach B as telephone-events, in order.
        QVERIFY(_a->command(QStringLiteral("press keypad")).value("ok", false));
        // The "#" key shows that the pad is open; the key presses need its buttons.
        QVERIFY(_a->waitFor([](const Json &s) { return windowWith(s, QStringLiteral("#")); }, kWait));
        for (const QString &key : {QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("9"), QStringLiteral("#")})
            QVERIFY(_a->command(QStringLiteral("press ") + key).value("ok", false));
        // Compared for equality, so a lost, doubled or swapped tone fails: a repeated 5 would read
        // "1559#". B's list lasts as long as its process, so a test that sends tones before this
        // one would break the comparison.
        QVERIFY2(_b->waitFor([](const Json &s) { return s.value("telephoneEvents", "") == "159#"; }, kWait, &last),
                 last.dump().c_str());

        // A hangs up: both windows go, the records reload, no media is left.
        QVERIFY(_a->command(QStringLiteral("press hangup")).value("ok", false));
        // Also the clean start for the next test: a window left over here could satisfy its first
        // wait too early.
        QVERIFY(bothIdle());
        QVERIFY(_a->bus(QStringLiteral("main")).contains(QStringLiteral("action=reload_cdr")));
        QVERIFY(_b->bus(QStringLiteral("main")).contains(QStringLiteral("action=reload_cdr")));
    }

    // Depends on audioCallWithPbxControls having dialled 1002 from A; run alone, there would be no
    // last extension to redial.
    void redialWithVideo()
    {
        // The last dialled extension once more, with video.
        QVERIFY(_a->command(QStringLiteral("post home action=redial")).value("ok", false));
        Json last;
        QVERIFY2(_b->waitFor([](const Json &s) { return windowWith(s, QStringLiteral("Accept")); }, kWait, &last),
                 qPrintable(QString::fromStdString(last.dump()) + tails()));
        QVERIFY(_b->command(QStringLiteral("press Accept")).value("ok", false));

        // The test pattern in both windows, both ways.
        for (ClientProcess *c : {_a.get(), _b.get()}) {
            // Four pictures in all, the local and the remote one at each client, so a direction
            // without video is noticed.
            QVERIFY2(c->waitFor(
                         [](const Json &s) {
                             return established(s) && showsPattern(s, "remote") && showsPattern(s, "local") &&
                                    windowWith(s, QStringLiteral("camera off")) &&
                                    windowWith(s, QStringLiteral("switch camera"));
                         },
                         kWait, &last),
                     qPrintable(c->name() + QStringLiteral(": ") + QString::fromStdString(last.dump()) + tails()));
        }

        // "camera off" mutes A's video: B sees black.
        QVERIFY(_a->command(QStringLiteral("press camera off")).value("ok", false));
        // A's own window must show the change first, so that a failure tells a button that did
        // nothing from a picture that did not change at B.
        QVERIFY2(_a->waitFor(
                     [](const Json &s) {
                         const Json *w = e2e::window(s);
                         return w && w->value("videoMuted", false) && windowWith(s, QStringLiteral("camera on"));
                     },
                     kWait, &last),
                 last.dump().c_str());
        // A missing brightness reads as 255, so a window without a remote renderer is not taken
        // for a black picture.
        QVERIFY2(_b->waitFor([](const Json &s) { return renderer(s, "remote").value("brightness", 255) < 10; }, kWait,
                             &last),
                 last.dump().c_str());

        QVERIFY(_a->command(QStringLiteral("press hangup")).value("ok", false));
        // With video there is more to let go of, and the pipeline count must still come down to
        // zero at both ends.
        QVERIFY(bothIdle());
    }

    // A quits in the middle of a call: B's call ends, A unregisters, and A
    // ends with exit code 0.
    void quitDuringACall()
    {
        Json last;
        QVERIFY(_a->command(QStringLiteral("tap 1002")).value("ok", false));
        QVERIFY2(_b->waitFor([](const Json &s) { return windowWith(s, QStringLiteral("Accept")); }, kWait, &last),
                 qPrintable(QString::fromStdString(last.dump()) + tails()));
        QVERIFY(_b->command(QStringLiteral("press Accept")).value("ok", false));
        // Both ends must be in the call before A quits; otherwise the quit would cancel a call
        // still being set up, and no BYE would be sent.
        QVERIFY2(_a->waitFor(established, kWait, &last), qPrintable(QString::fromStdString(last.dump()) + tails()));
        QVERIFY2(_b->waitFor(established, kWait, &last), qPrintable(QString::fromStdString(last.dump()) + tails()));
        // The log already holds lines from the earlier calls, so the counts are taken before the
        // quit and must have grown afterwards. With 2 BYEs logged so far, at least a third is
        // needed.
        const int byes = int(_kamailio->logLines(QStringLiteral("REQ BYE")).size());
        // A registration saved with an expiry of 0 is how SIP takes a contact back.
        const QString unregistered = QStringLiteral("REGISTER-SAVED user=") + kAlice + QStringLiteral(" expires=0");
        const int unregisters = int(_kamailio->logLines(unregistered).size());

        // The command is answered before the process has ended, so the exit is waited for
        // separately.
        QVERIFY(_a->command(QStringLiteral("quit")).value("ok", false));
        // The wait for the registrar is bounded by 2 s; the rest is the process's own end.
        QCOMPARE(_a->waitForExit(kWait), std::optional<int>(0));
        // Read after A has exited, so the call was ended by the quit itself and not by a later
        // cleanup.
        QVERIFY2(int(_kamailio->logLines(QStringLiteral("REQ BYE")).size()) > byes, qPrintable(_a->consoleTail()));
        QVERIFY2(int(_kamailio->logLines(unregistered).size()) > unregisters,
                 qPrintable(_a->consoleTail() + _kamailio->log().right(3000)));
        // B gets no command here: its window has to close on its own when A's end of the call
        // arrives.
        QVERIFY2(_b->waitFor([](const Json &s) { return s["windows"].empty(); }, kWait, &last),
                 qPrintable(QString::fromStdString(last.dump()) + _b->consoleTail()));
        // Tells a quit in which the registrar answered from one that merely ran out its waiting
        // time; the exit code alone would not show the difference.
        QVERIFY(!_a->console().contains(QStringLiteral("the registrar did not answer in time")));
    }

    // Neither client wrote a password, session id or key to its console or
    // its plain preferences.
    void secretsStayOut()
    {
        // Both processes are ended first, so that the consoles and preference files are complete
        // and no longer change while they are searched.
        _a->stop();
        _b->stop();
        QStringList secrets = {QStringLiteral("pw-alice-SECRET"),
                               QStringLiteral("pw-bob-SECRET"),
                               QStringLiteral("sip-1001-SECRET"),
                               QStringLiteral("sip-1002-SECRET"),
                               _pbx->kivKey,
                               _pbx->kivIv};
        // Login tokens and session ids are made during the run, so they are taken from the
        // simulator and not written out here.
        for (const auto &account : _sim->state<sim::CentralAccounts>().accounts)
            secrets << account.logintoken;
        for (auto it = _sim->state<sim::CentralAccounts>().sessions.cbegin();
             it != _sim->state<sim::CentralAccounts>().sessions.cend(); ++it)
            secrets << it.key();
        // Six entries are fixed above, so this fails if the simulator added neither a token nor a
        // session and the search would miss them.
        QVERIFY(secrets.size() > 6);
        for (const auto &[client, bus] : {std::pair{_a.get(), &_busA}, std::pair{_b.get(), &_busB}}) {
            // Each client has its own configuration folder, given by its bus, so the two files
            // cannot be mixed up.
            QFile prefs(bus->configFolder() + QStringLiteral("/Quorvel/preferences.ini"));
            // Guards against an empty success: a missing file or a client that never joined would
            // contain no secret either.
            QVERIFY2(prefs.exists() && client->console().contains(QStringLiteral("Join success!")),
                     qPrintable(client->name() + QStringLiteral(": nothing to look at")));
            const QString stored = prefs.open(QIODevice::ReadOnly) ? QString::fromUtf8(prefs.readAll()) : QString();
            for (const QString &secret : std::as_const(secrets)) {
                // The message names the client but not the secret, which would otherwise end up in
                // the test's own output.
                QVERIFY2(!client->console().contains(secret),
                         qPrintable(client->name() + QStringLiteral(" printed a secret")));
                QVERIFY2(!stored.contains(secret),
                         qPrintable(client->name() + QStringLiteral(" stored a secret in the plain file")));
            }
        }
    }
};

QUORVEL_TEST_MAIN(TestCallsE2e)
#include "tst_calls_e2e.moc"
