// End to end: the shell starts against the simulator over TLS with two
// approved joins, one of whose PBX servers is down; the live one hands out
// two accounts whose real agents register at Kamailio over WSS (one with a
// password Kamailio refuses). The phone status, re-registration and the
// lifecycle reports arrive at the simulated PBX's app WebSocket. The start
// registers every account more than once on purpose; none of that may start
// an agent again while its first start is still registering.
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/globals.h"
#include "app/homePage.h"
#include "app/models/sip/callModel.h"
#include "app/models/sip/mediaCapture.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/models/sip/sipModel.h"
#include "app/myHomePage.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "base/async.h"
#include "platform/network/fake_network.h"
#include "platform/sip/fake_user_agent.h"
#include "platform/window/fake_window.h"
#include "sim/pbx/pbx_server.h"
#include "sim/pbx/pbx_websocket.h"
#include "tests/joins/pbxFixture.h"
#include "tests/session/session_support.h"
#include "tests/shell/shellTestSupport.h"
#include "tests/sipaccounts/kamailioPbx.h"
#include "tests/sipsupport/kamailio_fixture.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QCoro/QCoroTask>

#include <optional>

using namespace std::chrono_literals;
using platform::sip::RegistrationState;

namespace {
const QString kGood = QStringLiteral("1001");
const QString kRefused = QStringLiteral("1002");
} // namespace

class TestShellKamailio final : public QObject {
    Q_OBJECT

    siptest::KamailioRun _k{kGood, QStringLiteral("pw-SECRET-1001")};
    QString _down;
    shelltest::Fakes _fakes;
    platform::FakeKeepAwake *_keepAwake = nullptr;
    std::unique_ptr<ZKNavigator> _navigator;
    HomePageWidget *_shell = nullptr;
    std::unique_ptr<sipsupport::SilentRelay> _slowPath;

    std::shared_ptr<SipModel> account(const QString &ext) const { return shelltest::account(_k.pbx->host(), ext); }

    int awake(const char *status) const
    {
        int n = 0;
        for (const Json &f : _k.ws->framesOfType(QStringLiteral("AWAKE_STATUS")))
            n += f.value("status", "") == status ? 1 : 0;
        return n;
    }

    bool dotIsGreen() const
    {
        QWidget *avatar = _shell->phoneStatus()
                              ? _shell->phoneStatus()->findChild<QWidget *>(QStringLiteral("PhoneStatusAvatar"))
                              : nullptr;
        return avatar && avatar->property("registered").toBool();
    }

    // Agent starts of this test: each one connects its own WebSocket first.
    qsizetype agentConnects() const
    {
        return _k.f->console.text().count(QStringLiteral("1941.3: homePage transportStateChanged( state: CONNECTING)"));
    }

    // Started, the accounts made, the good one registered, both sockets open.
    void startAndRegister()
    {
        _shell = shelltest::showShell(_navigator);
        QTRY_VERIFY_WITH_TIMEOUT(!_shell->splashShown(), 15000);
        QTRY_VERIFY(account(kGood) && account(kRefused));
        QVERIFY(
            QTest::qWaitFor([&] { return account(kGood)->registrationState == RegistrationState::registered; }, 15000));
        QVERIFY(_k.kamailio->waitForLog(QStringLiteral("REGISTER-SAVED user=1001 expires=3600")));
        QVERIFY(QTest::qWaitFor([&] { return _k.ws->openConnections() == 2; }, 10000));
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(_k.startKamailio(), qPrintable(_k.kamailio->error())); }

    void init()
    {
        QVERIFY(_k.startPbx({_k.account(QStringLiteral("Reception")),
                             siptest::kamailioAccount(*_k.kamailio, kRefused, QStringLiteral("pw-SECRET-wrong"),
                                                      QStringLiteral("Back office"))},
                            shelltest::signedIn));
        _down = _k.f->unusedHost();
        siptest::approveJoins(*_k.f, {_k.pbx->host(), _down});

        _fakes = shelltest::useFakePlatformForAStart();
        _keepAwake = _fakes.keepAwake;
    }

    void cleanup()
    {
        _navigator.reset();
        _shell = nullptr;
        _k.unregister();
        _slowPath.reset();
        const QString problems = _k.endPbx();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    void cleanupTestCase() { _k.stopKamailio(); }

    // The server is slow to answer the logout. Meanwhile the shell takes no
    // tap, a join of the ending session (the shell's own "join" message, as a
    // row tap or a push sends it) starts nothing: no join request, no key
    // fetch, no REGISTER. When the sign-in page shows, no account is left and
    // a request for the user's extension finds nobody registered.
    void logoutHeldByTheServerStartsNothing()
    {
        const sessiontest::FakePlatform platform = sessiontest::FakePlatform::install();
        Q_UNUSED(platform);
        auto root = std::make_unique<MyHomePage>();
        QTRY_VERIFY(!root->starting);
        // The start replaced the session with the stored (empty) one: sign in again.
        shelltest::signIn();
        _navigator = std::make_unique<ZKNavigator>(root.release());
        _navigator->resize(1000, 800);
        NavigationService::instance().bind(_navigator.get());
        _navigator->show();
        auto *page = _navigator->findChild<MyHomePage *>();
        Globals::app().mainStreamController.post(busMessage(BusAction::main_loggedin));
        QTRY_COMPARE(page->currentView(), MyHomePage::View::shell);
        _shell = page->findChild<HomePageWidget *>();
        QVERIFY(_shell);
        QVERIFY(QTest::qWaitFor(
            [&] { return account(kGood) && account(kGood)->registrationState == RegistrationState::registered; },
            15000));
        const QString registered = QStringLiteral("REGISTER-SAVED user=1001 expires=3600");
        QVERIFY(_k.kamailio->waitForLog(registered));
        const qsizetype registrations = _k.kamailio->logLines(registered).size();
        const std::shared_ptr<SipJoinModel> join = *Globals::sip_joins.find(_k.pbx->host());
        auto joinRequests = [&] { return _k.f->sim->log().count(_k.pbx->http().name(), QStringLiteral("/join")); };
        auto keyFetches = [&] {
            int n = 0;
            for (const sim::Request &r : _k.f->sim->log().matching(sim::servers::api, QStringLiteral("/api/myphone")))
                n += r.body.contains("GET_QVSERVER_KEYS") ? 1 : 0;
            return n;
        };
        // Without keys, a join that went ahead would fetch them first.
        join->kiv_key.clear();
        join->kiv_iv.clear();
        const int joinsBefore = joinRequests();
        const int keysBefore = keyFetches();

        _k.f->sim->api().answerOnce("POST", QStringLiteral("/api/account"),
                                    sim::Response::json({{"statusCode", 200}}).after(3s));
        Globals::app().mainStreamController.post(busMessage(BusAction::main_logout));
        QVERIFY(_k.kamailio->waitForLog(QStringLiteral("REGISTER-SAVED user=1001 expires=0")));
        QCOMPARE(page->currentView(), MyHomePage::View::shell);
        QVERIFY(!_shell->isEnabled());
        Globals::app().homeStreamController.post(
            busMessage(QStringLiteral("join"),
                       {{QStringLiteral("hostname"), _k.pbx->host()}, {QStringLiteral("exten_num"), kGood}}));
        QCOMPARE(testsupport::await(join->join(QStringLiteral("test"), false), "a join while logging out"), 0);
        testsupport::await(Globals::registerAllSipsIfNeeded(), "a registration while logging out");
        testsupport::expectQuietFor(1s);
        QCOMPARE(joinRequests(), joinsBefore);
        QCOMPARE(keyFetches(), keysBefore);
        QVERIFY(Globals::sips.empty());

        QTRY_VERIFY_WITH_TIMEOUT(page->currentView() != MyHomePage::View::shell, 10000);
        _shell = nullptr;
        QVERIFY(Globals::sips.empty());
        QVERIFY(Globals::sip_joins.empty());
        QVERIFY(!Globals::sessionClosing);
        testsupport::expectQuietFor(1s);
        QCOMPARE(_k.kamailio->logLines(registered).size(), registrations);
        QCOMPARE(joinRequests(), joinsBefore);
        const sipsupport::Sipp::Result nobody =
            sipsupport::Sipp::run(*_k.kamailio, QStringLiteral("options-unreachable.xml"), kGood);
        QVERIFY2(nobody.exitCode == 0, qPrintable(nobody.output));
    }

    void startRegistersTheLiveJoin()
    {
        startAndRegister();
        QTRY_COMPARE(_keepAwake->calls, 1);
        // The down PBX fails alone.
        QVERIFY(!(*Globals::sip_joins.find(_down))->connected);
        QVERIFY((*Globals::sip_joins.find(_k.pbx->host()))->connected);
        QCOMPARE(Globals::sipjoinSelected->hostname, _k.pbx->host());
        QCOMPARE(Globals::sipSelected, account(kGood));
        // Registered: the dot turns green.
        QTRY_VERIFY(dotIsGreen());
        // Kamailio refuses the other one; selected, its dot is red.
        QVERIFY(QTest::qWaitFor([&] { return !_k.kamailio->logLines(QStringLiteral("1002")).isEmpty(); }, 10000));
        QVERIFY(account(kRefused)->registrationState != RegistrationState::registered);
        Globals::app().homeStreamController.post(
            busMessage(QStringLiteral("join"),
                       {{QStringLiteral("hostname"), _k.pbx->host()}, {QStringLiteral("exten_num"), kRefused}}));
        QTRY_VERIFY_WITH_TIMEOUT(Globals::sipSelected == account(kRefused), 15000);
        QTRY_VERIFY(_shell->phoneStatus() && !dotIsGreen());
        QCOMPARE(HomePageWidget::selectedExtensionNumber, kRefused);
    }

    void lifecycleReportsOnlyRegisteredAccounts()
    {
        startAndRegister();
        QTRY_VERIFY(awake("1") >= 1);
        testsupport::expectQuietFor(300ms);
        QCOMPARE(awake("0"), 0);
        const int awakeBefore = awake("1");

        _fakes.lifecycle->set(platform::AppLifecycleState::paused);
        QTRY_COMPARE(awake("0"), 1);
        _fakes.lifecycle->set(platform::AppLifecycleState::inactive);
        QTRY_COMPARE(awake("0"), 2);
        testsupport::expectQuietFor(300ms);
        QCOMPARE(awake("0"), 2); // the refused account sends nothing

        // The shell and the hosted joins page each register the accounts again on resume.
        _fakes.lifecycle->set(platform::AppLifecycleState::resumed);
        QTRY_VERIFY(awake("1") > awakeBefore);
        testsupport::expectQuietFor(300ms);
        QCOMPARE(awake("0"), 2);
    }

    void tickReRegisters()
    {
        HomePageWidget::reRegistrationInterval = 400ms;
        startAndRegister();
        const qsizetype refusedTries = _k.kamailio->logLines(QStringLiteral("1002")).size();
        const int awakeBefore = awake("1");
        // A tick pings, reports the registered account awake and restarts
        // the agent of the one that is not registered.
        QTRY_VERIFY_WITH_TIMEOUT(awake("1") > awakeBefore, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(_k.kamailio->logLines(QStringLiteral("1002")).size() > refusedTries, 10000);
        QCOMPARE(account(kGood)->registrationState, RegistrationState::registered);
    }

    // The user dials the moment the shell has loaded the joins and shows the
    // grid, while the start step still joins and registers: the call goes
    // through on the account's one agent, which connected and registered once.
    void dialTheMomentTheShellShows()
    {
        // The SIP path is slow, the PBX's web API fast: every ping and join of
        // the start step ends while the agent is still registering.
        _slowPath = std::make_unique<sipsupport::SilentRelay>(_k.kamailio->address(), _k.kamailio->wssPort());
        QVERIFY(_slowPath->isListening());
        _slowPath->setDelay(100ms);
        Json slowAccount = _k.account(QStringLiteral("Reception"));
        slowAccount["sip_portnum"] = ss(QStringLiteral(":%1").arg(_slowPath->port()));
        _k.pbx->accounts = {slowAccount};
        siptest::approveJoins(*_k.f, {_k.pbx->host()});
        platform::sip::setMediaEndpoint(std::make_shared<platform::sip::FakeMediaEndpoint>());
        mediaCapture::setCapture([](bool audio, bool video) -> QCoro::Task<platform::sip::MediaStreamPtr> {
            co_return std::make_shared<platform::sip::FakeMediaStream>(audio, video);
        });

        const qsizetype handshakes = _k.kamailio->logLines(QStringLiteral("WS-HANDSHAKE")).size();
        const qsizetype saved = _k.kamailio->logLines(QStringLiteral("REGISTER-SAVED user=1001 expires=3600")).size();
        sipsupport::SippRun callee(*_k.kamailio, QStringLiteral("uas-answer-bye.xml"));
        QVERIFY(callee.started());
        // The dial's result outlives this function if it fails early.
        auto dialled = std::make_shared<std::optional<std::shared_ptr<CallModel>>>();
        BroadcastStream::Subscription onLoaded =
            Globals::app().homeStreamController.listen([&callee, dialled](const QString &text) {
                if (dialled->has_value() || BusMessage::parse(text).action() != BusAction::loaded)
                    return;
                *dialled = nullptr;
                detach(
                    [](QString target,
                       std::shared_ptr<std::optional<std::shared_ptr<CallModel>>> out) -> QCoro::Task<void> {
                        *out = co_await Globals::doDial(target, false);
                    }(callee.uasTarget(), dialled),
                    QStringLiteral("test dial"));
            });

        _shell = shelltest::showShell(_navigator);
        QTRY_VERIFY_WITH_TIMEOUT(dialled->has_value(), 15000);
        auto dialState = [&] {
            const std::shared_ptr<CallModel> &r = **dialled;
            return QStringLiteral("record %1, call %2, home: %3\nKamailio:\n%4")
                .arg(r ? QStringLiteral("made") : QStringLiteral("none"),
                     r && r->call ? platform::sip::stateName(r->call->state()) : QStringLiteral("none"),
                     jointest::actions(_k.f->home).join(QLatin1Char(' ')), _k.kamailio->log().right(4000));
        };
        QTRY_VERIFY2_WITH_TIMEOUT(**dialled && (**dialled)->call && (**dialled)->call->isEstablished(),
                                  qPrintable(dialState()), 15000);
        const std::shared_ptr<CallModel> record = **dialled;
        QVERIFY(!jointest::actions(_k.f->home).contains(BusAction::dialout_failed));

        // The start step has run to its end (it keeps the computer awake last).
        QTRY_COMPARE_WITH_TIMEOUT(_keepAwake->calls, 1, 15000);
        QVERIFY(_k.f->console.contains(QStringLiteral("join().1: called _init()")));
        QCOMPARE(account(kGood)->registrationState, RegistrationState::registered);
        QVERIFY(record->call->isEstablished());
        QCOMPARE(agentConnects(), 1);
        QCOMPARE(_k.kamailio->logLines(QStringLiteral("WS-HANDSHAKE")).size(), handshakes + 1);
        const QStringList saves = _k.kamailio->logLines(QStringLiteral("REGISTER-SAVED user=1001"));
        QVERIFY2(_k.kamailio->logLines(QStringLiteral("REGISTER-SAVED user=1001 expires=3600")).size() == saved + 1,
                 qPrintable(saves.mid(std::max<qsizetype>(0, saves.size() - 6)).join(QLatin1Char('\n'))));

        record->call->hangup();
        const sipsupport::Sipp::Result result = callee.wait();
        QVERIFY2(result.exitCode == 0, qPrintable(result.output));
    }
};

QUORVEL_TEST_MAIN(TestShellKamailio)
#include "tst_shell_kamailio.moc"
