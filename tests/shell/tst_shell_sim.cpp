// The shell against the simulator over TLS: the central API lists the
// user's joins, the simulated PBX servers answer pings, keys and joins.
#include "app/globals/bus_message.h"
#include "app/globals/common.h"
#include "app/globals/globals.h"
#include "app/globals/globals_state.h"
#include "app/homePage.h"
#include "app/models/sip/callModel.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/models/sip/sipModel.h"
#include "app/ui/components/floatingButton.h"
#include "app/widgets/myPhone/extensionsGridView.h"
#include "app/widgets/myPhone/pbxCDRPage.h"
#include "app/widgets/mySipAccount/mySIPJoinsPage.h"
#include "app/zeph_kit_core/components/buttons/zk_buttons.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "platform/network/fake_network.h"
#include "platform/prefs/fake_preferences.h"
#include "sim/central/central_actions.h"
#include "sim/central/incoming_calls.h"
#include "sim/central/myphone_joins.h"
#include "sim/core/fault_modes.h"
#include "sim/core/simulator.h"
#include "tests/joins/pbxFixture.h"
#include "tests/shell/shellTestSupport.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QAbstractButton>
#include <QPushButton>

using namespace std::chrono_literals;

class TestShellSim final : public QObject {
    Q_OBJECT

    std::unique_ptr<jointest::PbxFixture> _f;
    std::unique_ptr<shelltest::SnackLog> _snack;
    platform::FakeKeepAwake *_keepAwake = nullptr;
    std::unique_ptr<ZKNavigator> _navigator;
    HomePageWidget *_shell = nullptr;

    QString hostA() const { return _f->a->host(); }
    QString hostB() const { return _f->b->host(); }
    sim::MyPhoneJoins &central() { return _f->sim->state<sim::MyPhoneJoins>(); }

    void list(const QStringList &hosts)
    {
        Json joins = Json::object();
        for (const QString &host : hosts)
            joins[ss(host)] = {{"id", ss("id-" + host)}, {"hostname", ss(host)}, {"status", "APPROVED"}};
        central().joins[QStringLiteral("ann")] = joins;
    }

    int pings(const QString &host) const
    {
        int n = 0;
        if (sim::PbxServer *pbx = _f->sim->state<sim::PbxServers>().find(host)) {
            for (const Json &r : pbx->received)
                n += r.value("type", "") == "PING" ? 1 : 0;
        }
        return n;
    }

    // The text of the directory's card for a missing or failed join, once
    // the directory shows it; "" while it shows none.
    QString directoryCardText() const
    {
        auto *grid = _shell ? _shell->findChild<ExtensionsGridView *>() : nullptr;
        if (!grid || !grid->isVisible() || !grid->noJoinCard()->isVisible())
            return {};
        return grid->noJoinCard()->findChild<QLabel *>(QStringLiteral("noJoinText"))->text();
    }

    ZKButton *directoryTryAgain() const
    {
        auto *grid = _shell ? _shell->findChild<ExtensionsGridView *>() : nullptr;
        auto *again = grid ? grid->noJoinCard()->findChild<ZKButton *>(QStringLiteral("retryJoins")) : nullptr;
        return again && again->isVisible() ? again : nullptr;
    }

    int joinRequests(const QString &host) const
    {
        int n = 0;
        for (const sim::Request &r : _f->sim->log().entries())
            n += r.server == host && r.path == QLatin1String("/join") ? 1 : 0;
        return n;
    }

    // A press and release where the user points, on the window: the widget
    // under the point gets it, whatever lies over what the test means.
    void clickAt(QWidget *target)
    {
        const QPoint at = target->mapTo(_navigator.get(), target->rect().center());
        QTest::mouseClick(_navigator->windowHandle(), Qt::LeftButton, {}, at);
    }

    MySIPJoinsPage *joinsPage() const { return _shell->findChild<MySIPJoinsPage *>(); }

    // The row menu of the joins page's only join, open with its buttons.
    // The page may load its list again meanwhile (the shell's start asks it
    // to): the row's more button is tapped once it shows, and again when no
    // menu came.
    QPushButton *menuButtonOfRow(const QString &title)
    {
        MySIPJoinsPage *page = joinsPage();
        if (!page)
            return nullptr;
        const auto open = [page] { return page->menuSheet() && page->menuSheet()->isVisible(); };
        const bool opened = QTest::qWaitFor(
            [&] {
                if (open())
                    return true;
                const QList<QWidget *> cards = page->rowCards();
                auto *more = cards.size() == 1 ? cards.first()->findChild<QAbstractButton *>(QStringLiteral("joinMore"))
                                               : nullptr;
                if (!page->isLoading() && more && more->isVisible())
                    clickAt(more);
                return QTest::qWaitFor(open, 3000);
            },
            20000);
        if (!opened)
            return nullptr;
        for (QPushButton *b : page->menuSheet()->findChildren<QPushButton *>()) {
            if (b->text() == title)
                return b;
        }
        return nullptr;
    }

    // The shell as the root page shows it, on the app's one page stack.
    void startShell() { _shell = shelltest::showShell(_navigator); }

    void tap(const QString &name)
    {
        QWidget *target = _navigator->findChild<QWidget *>(name);
        QVERIFY2(target, qPrintable(name));
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    }

private Q_SLOTS:
    void init()
    {
        // A fresh state with the shell's own values; the fixture then signs "ann" in.
        _f = std::make_unique<jointest::PbxFixture>();
        shelltest::signedIn();
        QVERIFY(_f->start());
        _keepAwake = shelltest::useFakePlatformForAStart().keepAwake;
        _snack = std::make_unique<shelltest::SnackLog>();
    }

    void twoApprovedJoinsOneDown()
    {
        const QString down = _f->unusedHost();
        list({hostA(), down});
        startShell();
        QVERIFY(_shell->splashShown());
        QTRY_VERIFY_WITH_TIMEOUT(!_shell->splashShown(), 15000);
        QTRY_COMPARE(_keepAwake->calls, 1);
        QCOMPARE(Globals::sipjoinSelected->hostname, hostA());
        QCOMPARE(Globals::sipSelected->auth_user, QStringLiteral("101"));
        QCOMPARE(jointest::accountsOf(hostA()), (QStringList{"101", "102"}));
        // The PBX that is down fails alone.
        QVERIFY(Globals::sip_joins.contains(down));
        QVERIFY(!(*Globals::sip_joins.find(down))->connected);
        QVERIFY((*Globals::sip_joins.find(hostA()))->connected);
        QVERIFY(_f->console.contains(QStringLiteral("join().1: called _init()")));
        // The phone status shows the selected extension; the menu the live join's tabs.
        QTRY_VERIFY(_shell->phoneStatus());
        QCOMPARE(HomePageWidget::selectedExtensionNumber, QStringLiteral("101"));
        QStringList shown;
        for (const auto &e : _shell->menuEntries())
            if (e.shown)
                shown << e.label;
        QCOMPARE(shown, (QStringList{"Home", "Calls", "Messages", "App", "My Account", "Help", "Logout"}));
        QCOMPARE(_shell->reRegistrationTimers(), 1);
    }

    void timerTicksReRegister()
    {
        HomePageWidget::reRegistrationInterval = 300ms;
        list({hostA()});
        startShell();
        QTRY_VERIFY_WITH_TIMEOUT(!_shell->splashShown(), 15000);
        QTest::qWait(100);
        const int before = pings(hostA());
        QTRY_VERIFY(_f->console.contains(QStringLiteral("🔁 Periodic SIP re-registration triggered...")));
        // Each tick pings the server once per account (two here).
        QTRY_VERIFY2(pings(hostA()) >= before + 2,
                     qPrintable(QString::number(before) + QLatin1Char(' ') + QString::number(pings(hostA())) +
                                QLatin1Char('\n') +
                                _f->console.lines()
                                    .mid(std::max<qsizetype>(0, _f->console.lines().size() - 25))
                                    .join(QLatin1Char('\n'))));

        // A second "joined" runs the start step again and adds a timer.
        Globals::app().homeStreamController.post(busMessage(QStringLiteral("joined")));
        QTRY_COMPARE(_shell->reRegistrationTimers(), 2);
        QCOMPARE(_keepAwake->calls, 2);
    }

    void noJoinsShowTheJoinsPage()
    {
        central().joins[QStringLiteral("ann")] = Json::object();
        startShell();
        QTRY_VERIFY_WITH_TIMEOUT(!_shell->splashShown(), 15000);
        QTRY_COMPARE(_shell->currentPage()->objectName(), QStringLiteral("MySIPJoinsPage"));
        QCOMPARE(_keepAwake->calls, 0);
        QVERIFY(!_shell->phoneStatus());
    }

    // The joins list fails at sign-in: no endless splash; the directory
    // says the list did not load, with Try again, and the start runs again
    // by itself after a wait. Once the service answers, the join comes up
    // (by Try again, or by the wait).
    void joinsListFails_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("tapTryAgain");
        for (const QString &mode : sim::faultModes())
            for (const bool tap : {true, false})
                QTest::addRow("%s, %s", qPrintable(mode), tap ? "Try again" : "by itself") << mode << tap;
    }

    void joinsListFails()
    {
        QFETCH(QString, fault);
        QFETCH(bool, tapTryAgain);
        HomePageWidget::initDelay = 100ms;
        common::httpApiTimeout = 300ms;
        // The start runs again after about this long; Try again comes first.
        Globals::state().timings.joinRetryFirst = tapTryAgain ? 60s : 300ms;
        list({hostA()});
        _f->sim->api().answerAlways("POST", QStringLiteral("/api/myphone"), sim::faultAnswer(fault));
        startShell();
        QTRY_VERIFY_WITH_TIMEOUT(!_shell->splashShown(), 15000);
        QTRY_COMPARE(directoryCardText(),
                     QStringLiteral("Your joins could not be loaded. Tap Try again to load them again."));
        QVERIFY(directoryTryAgain());
        QVERIFY(!_shell->grab().toImage().isNull());
        QVERIFY(Globals::sipjoinSelected->hostname.isEmpty());

        _f->sim->api().clearAnswers();
        if (tapTryAgain)
            QTest::mouseClick(directoryTryAgain()->button(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(Globals::sipjoinSelected->hostname, hostA(), 15000);
        QTRY_COMPARE(directoryCardText(), QString());
        QVERIFY(!_shell->splashShown());
    }

    // The only join's PBX answers its join badly at the start: the directory
    // says so by itself (no refresh), the join is tried again after waits
    // while it fails, and it comes up once the PBX answers.
    void pbxJoinFailsAndIsTriedAgain_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("remembered"); // the last run ended with this join selected
        for (const QString &mode : sim::faultModes())
            QTest::newRow(qPrintable(mode)) << mode << false;
        QTest::newRow("500, the join selected last time") << QStringLiteral("500") << true;
    }

    void pbxJoinFailsAndIsTriedAgain()
    {
        QFETCH(QString, fault);
        QFETCH(bool, remembered);
        HomePageWidget::initDelay = 100ms;
        common::pbxApiTimeout = 300ms;
        Globals::state().timings.joinRetryFirst = 300ms;
        list({hostA()});
        if (remembered)
            Globals::prefs->setString(QStringLiteral("sip_selected_hostname"), hostA());
        _f->a->http().answerAlways("POST", QStringLiteral("/join"), sim::faultAnswer(fault));
        startShell();
        QTRY_VERIFY_WITH_TIMEOUT(!_shell->splashShown(), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(
            directoryCardText(),
            QStringLiteral("Could not connect to %1. Tap Try again to connect again.").arg(hostA()), 10000);
        QVERIFY(directoryTryAgain());
        // Tried again without a tap, more than once; the card stays meanwhile
        // (a failed join is never taken as the selection).
        const int before = joinRequests(hostA());
        QTRY_VERIFY_WITH_TIMEOUT(joinRequests(hostA()) >= before + 2, 15000);
        QCOMPARE(directoryCardText(),
                 QStringLiteral("Could not connect to %1. Tap Try again to connect again.").arg(hostA()));
        QVERIFY(Globals::sipjoinSelected->hostname.isEmpty());

        _f->a->http().clearAnswers();
        QTRY_COMPARE_WITH_TIMEOUT(Globals::sipjoinSelected->hostname, hostA(), 15000);
        QTRY_COMPARE(directoryCardText(), QString());
        // The start that the join's return runs again settles on it too.
        QTRY_VERIFY_WITH_TIMEOUT(Globals::sip_joins.value(hostA()) && Globals::sip_joins.value(hostA())->connected &&
                                     SipJoinModel::failedJoins().empty(),
                                 10000);
        QCOMPARE(directoryCardText(), QString());
    }

    void chooseAnotherJoinsAccount()
    {
        list({hostA(), hostB()});
        startShell();
        QTRY_VERIFY_WITH_TIMEOUT(!_shell->splashShown(), 15000);
        QTRY_VERIFY(_shell->phoneStatus());
        QCOMPARE(Globals::sipjoinSelected->hostname, hostA());
        tap(QStringLiteral("PhoneStatusExpand"));
        QTRY_COMPARE(_navigator->depth(), 2);
        // Only the other join's accounts are offered.
        QVERIFY(!_navigator->findChild<QWidget *>(QStringLiteral("sheet:102@") + hostA()));
        QVERIFY(_navigator->findChild<QWidget *>(QStringLiteral("sheet:202@") + hostB()));
        _f->home.clear();
        tap(QStringLiteral("sheet:201@") + hostB());
        QTRY_COMPARE(_navigator->depth(), 1);
        QTRY_VERIFY(_snack->texts.contains(QStringLiteral("Loading...")));
        QTRY_VERIFY_WITH_TIMEOUT(jointest::actions(_f->home).contains(QStringLiteral("joined")), 15000);
        QCOMPARE(Globals::sipjoinSelected->hostname, hostB());
        QCOMPARE(Globals::sipSelected->auth_user, QStringLiteral("201"));
        QCOMPARE(_f->fake().plain.value(QStringLiteral("sip_selected_hostname")), hostB());
        QTRY_COMPARE(HomePageWidget::selectedExtensionNumber, QStringLiteral("201"));
    }

    void chooseAnUnreachableAccount()
    {
        list({hostA()});
        startShell();
        QTRY_VERIFY_WITH_TIMEOUT(!_shell->splashShown(), 15000);
        const QString down = _f->unusedHost();
        auto sip = std::make_shared<SipModel>();
        sip->sip_server = down;
        sip->auth_user = QStringLiteral("901");
        Globals::sips.push_back(sip);
        _shell->rebuild();
        QTRY_VERIFY(_navigator->findChild<QWidget *>(QStringLiteral("PhoneStatusExpand")));
        tap(QStringLiteral("PhoneStatusExpand"));
        QTRY_COMPARE(_navigator->depth(), 2);
        tap(QStringLiteral("sheet:901@") + down);
        QTRY_VERIFY(_snack->texts.contains(QStringLiteral("Loading...")));
        QTRY_VERIFY_WITH_TIMEOUT(
            _snack->texts.contains(QStringLiteral("2495: ") + down + QStringLiteral(" is NOT available!")), 15000);
        QCOMPARE(Globals::sipjoinSelected->hostname, hostA());
    }

    void joinActionSelectsJoinAndExtension()
    {
        list({hostA(), hostB()});
        startShell();
        QTRY_VERIFY_WITH_TIMEOUT(!_shell->splashShown(), 15000);
        _f->home.clear();
        Globals::app().homeStreamController.post(
            busMessage(QStringLiteral("join"),
                       {{QStringLiteral("hostname"), hostB()}, {QStringLiteral("exten_num"), QStringLiteral("202")}}));
        QTRY_VERIFY_WITH_TIMEOUT(jointest::actions(_f->home).contains(QStringLiteral("joined")), 15000);
        QCOMPARE(Globals::sipjoinSelected->hostname, hostB());
        QCOMPARE(Globals::sipSelected->auth_user, QStringLiteral("202"));
        QCOMPARE(_f->fake().plain.value(QStringLiteral("sip_selected_extension")), QStringLiteral("202"));
    }

    void disjoinOfAnUnselectedJoin()
    {
        list({hostA(), hostB()});
        startShell();
        QTRY_VERIFY_WITH_TIMEOUT(!_shell->splashShown(), 15000);
        QTRY_COMPARE(jointest::accountsOf(hostB()), (QStringList{"201", "202"}));
        // Once the start step's second joins are done (one still running
        // would approve the join again).
        QTRY_COMPARE(_keepAwake->calls, 1);
        // Both joins joined by the shell's start, and the hosted joins page's own load done.
        QTRY_VERIFY(_f->console.lines().filter(QStringLiteral("Join success!")).size() >= 4);
        QTRY_VERIFY(!_shell->findChild<MySIPJoinsPage *>()->isLoading());
        const std::shared_ptr<SipModel> before = Globals::sipSelected;
        _f->main.clear();
        Globals::app().homeStreamController.post(
            busMessage(QStringLiteral("disjoin"), {{QStringLiteral("hostname"), hostB()}}));
        QTRY_VERIFY_WITH_TIMEOUT(jointest::actions(_f->main).contains(QStringLiteral("reload")), 15000);
        QCOMPARE((*Globals::sip_joins.find(hostB()))->status, QStringLiteral("DISCONNECTED"));
        QCOMPARE(jointest::accountsOf(hostB()), QStringList());
        QCOMPARE(Globals::sipjoinSelected->hostname, hostA());
        // Leaving a join empties the selected account; the next build picks it again.
        QTRY_COMPARE(Globals::sipSelected, before);
        bool reported = false;
        for (const Json &report : central().reports) {
            if (report.contains(ss(hostB())) && report.at(ss(hostB())).value("status", "") == "DISCONNECTED")
                reported = true;
        }
        QVERIFY(reported);
    }

    // Leaving the selected join: the last approved join with an account is
    // selected, the account the leaving join had is stopped for good, and
    // the next build selects an account of the join that stays.
    void disjoinOfTheSelectedJoin()
    {
        list({hostA(), hostB()});
        startShell();
        QTRY_VERIFY_WITH_TIMEOUT(!_shell->splashShown(), 15000);
        QTRY_COMPARE(jointest::accountsOf(hostB()), (QStringList{"201", "202"}));
        QTRY_COMPARE(_keepAwake->calls, 1);
        // Both joins joined by the shell's start, and the hosted joins page's own load done.
        QTRY_VERIFY(_f->console.lines().filter(QStringLiteral("Join success!")).size() >= 4);
        QTRY_VERIFY(!_shell->findChild<MySIPJoinsPage *>()->isLoading());
        QCOMPARE(Globals::sipjoinSelected->hostname, hostA());
        const std::shared_ptr<SipModel> before = Globals::sipSelected;
        QCOMPARE(before->sip_server, hostA());
        _f->main.clear();
        Globals::app().homeStreamController.post(
            busMessage(QStringLiteral("disjoin"), {{QStringLiteral("hostname"), hostA()}}));
        QTRY_VERIFY_WITH_TIMEOUT(jointest::actions(_f->main).contains(QStringLiteral("reload")), 15000);
        QCOMPARE((*Globals::sip_joins.find(hostA()))->status, QStringLiteral("DISCONNECTED"));
        QCOMPARE(jointest::accountsOf(hostA()), QStringList());
        QCOMPARE(Globals::sipjoinSelected->hostname, hostB());
        QVERIFY(before->hasLeft());
        QTRY_COMPARE(Globals::sipSelected, SipModel::findOne(QStringLiteral("201"), hostB()));
        QCOMPARE(_f->fake().plain.value(QStringLiteral("sip_selected_hostname")), hostB());
        // Asking the account that left to register starts nothing.
        QVERIFY(!testsupport::await(before->registerIfNeeded(), "the left account's registration"));
        QVERIFY(!before->agent().isConnected());
    }

    // Connect on the joins page: the shell may build while the join is under
    // way (here as the join's report to the central API is answered late),
    // with the join selected and its account not yet. The menu still closes
    // and the bottom menu, with the join's tabs, takes the next click.
    void theMenuTakesClicksAfterConnect()
    {
        list({hostA()});
        startShell();
        QTRY_VERIFY_WITH_TIMEOUT(!_shell->splashShown(), 15000);
        QTRY_COMPARE(_keepAwake->calls, 1);
        QTRY_VERIFY(_f->console.lines().filter(QStringLiteral("Join success!")).size() >= 2);
        FloatingButton *toJoins = nullptr;
        for (FloatingButton *b : _shell->findChildren<FloatingButton *>()) {
            if (b->toolTip() == QLatin1String("Joins") && b->isVisible())
                toJoins = b;
        }
        QVERIFY(toJoins);
        clickAt(toJoins);
        QTRY_COMPARE(_shell->currentPage(), joinsPage());
        QTRY_VERIFY(!joinsPage()->isLoading() && joinsPage()->rowCards().size() == 1);

        QPushButton *disconnect = menuButtonOfRow(QStringLiteral("Disconnect"));
        QVERIFY(disconnect);
        clickAt(disconnect);
        QTRY_VERIFY(!joinsPage()->menuSheet());
        QTRY_COMPARE((*Globals::sip_joins.find(hostA()))->status, QStringLiteral("DISCONNECTED"));
        QTRY_VERIFY(!joinsPage()->isLoading() && joinsPage()->rowCards().size() == 1);

        auto &actions = _f->sim->state<sim::CentralActions>();
        actions.answerAfter(QStringLiteral("myphone"), QStringLiteral("UPDATE_SIP_JOINS"), 1500ms);
        QPushButton *connect = menuButtonOfRow(QStringLiteral("Connect"));
        QVERIFY(connect);
        _f->main.clear();
        clickAt(connect);
        // Joined: its accounts are back while its report waits for an answer.
        QTRY_VERIFY_WITH_TIMEOUT(!jointest::accountsOf(hostA()).isEmpty(), 10000);
        const int builds = _shell->buildCount();
        _shell->rebuild();
        QTRY_VERIFY(_shell->buildCount() > builds);
        actions.answerAfter(QStringLiteral("myphone"), QStringLiteral("UPDATE_SIP_JOINS"), 0ms);
        QTRY_VERIFY2_WITH_TIMEOUT(!joinsPage()->menuSheet(), "the row menu closes once joined", 10000);
        QVERIFY(jointest::actions(_f->main).contains(QStringLiteral("joined")));

        // Painted: the Calls button shows at its place in the bottom menu,
        // and a click there opens the call records.
        QPointer<QAbstractButton> calls;
        QTRY_VERIFY((calls = _shell->findChild<QAbstractButton *>(QStringLiteral("menu:Calls"))) && calls->isVisible());
        testsupport::expectQuietFor(100ms);
        QVERIFY(calls);
        const QImage shot = _navigator->grab().toImage();
        QCOMPARE(shot.size(), QSize(1000, 800));
        const QRect place(calls->mapTo(_navigator.get(), QPoint(0, 0)), calls->size());
        QCOMPARE(shot.copy(place).convertToFormat(QImage::Format_RGB32),
                 calls->grab().toImage().convertToFormat(QImage::Format_RGB32));
        clickAt(calls);
        QTRY_COMPARE(_shell->selectedMenuIndex, int(HomePageWidget::Menu::calls));
        QTRY_VERIFY(qobject_cast<PBXCDRPage *>(_shell->currentPage()));
    }

    void confirmIncomingCallKeepsTheRecord()
    {
        list({hostA()});
        auto &info = _f->sim->state<sim::IncomingCallInfo>();
        info.calls[QStringLiteral("u-1")] =
            sim::IncomingCallInfo::sample(QStringLiteral("u-1"), QStringLiteral("202"), QStringLiteral("101"), hostA());
        startShell();
        QTRY_VERIFY_WITH_TIMEOUT(!_shell->splashShown(), 15000);
        auto *calls = shelltest::FakeCallWindows::last;
        calls->calls.clear();
        Globals::app().homeStreamController.post(QStringLiteral("action=SHOW_CONFIRM_INCOMING_CALL&uuid=u-1"));
        QTRY_VERIFY(Globals::sip_incoming_calls.contains(QStringLiteral("u-1")));
        QCOMPARE((*Globals::sip_incoming_calls.find(QStringLiteral("u-1")))->from, QStringLiteral("202"));
        QCOMPARE(info.requests.size(), std::size_t(1));
        // Known already: not asked again. Unknown to the server: nothing kept.
        Globals::app().homeStreamController.post(QStringLiteral("action=SHOW_CONFIRM_INCOMING_CALL&uuid=u-1"));
        Globals::app().homeStreamController.post(QStringLiteral("action=SHOW_CONFIRM_INCOMING_CALL&uuid=u-2"));
        QTRY_VERIFY(_f->console.contains(QStringLiteral("No incoming call for u-2")));
        QCOMPARE(info.requests.size(), std::size_t(2));
        QVERIFY(!Globals::sip_incoming_calls.contains(QStringLiteral("u-2")));
        // No window opens for it.
        QVERIFY(calls->calls.isEmpty());
        Globals::sip_incoming_calls = {};
    }

    void cleanup()
    {
        _navigator.reset();
        _shell = nullptr;
        // The joins the start step began end against this simulator, not in
        // the next test's state.
        Globals::resetForTests();
        _snack.reset();
        const QString problems = _f->problems();
        _f.reset();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }
};

QUORVEL_TEST_MAIN(TestShellSim)
#include "tst_shell_sim.moc"
