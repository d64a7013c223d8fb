// The shell's start: the permission checks, the start step 2 s later (here
// shortened), the re-registration timers, the start picture, keep-awake and
// the answer to the application's lifecycle. No server answers here.
#include "app/globals/bus_message.h"
#include "app/globals/globals.h"
#include "app/homePage.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/ui/snackBar.h"
#include "base/console.h"
#include "platform/network/fake_network.h"
#include "platform/permissions/fake_permissions.h"
#include "platform/webview/fake_web_view.h"
#include "platform/window/fake_window.h"
#include "tests/shell/shellTestSupport.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QStackedWidget>

using namespace std::chrono_literals;

// Drives a real HomePageWidget in a bare window while fakes stand in for permissions, lifecycle
// and keep-awake. Before each test, init installs the fakes, goes offline and resets the two
// static intervals; a test then calls makeShell, posts bus messages or sets a lifecycle state, and
// reads the outcome from captured console lines, snack texts and the shell's counters. Most
// effects arrive through the event loop, so they are awaited with QTRY macros or given a short
// quiet period. Settings a test wants in force at the start, such as a delay or a known join, must
// be in place before makeShell.
class TestShellStart final : public QObject {
    Q_OBJECT

    platform::FakePermissions *_permissions = nullptr;
    platform::FakeAppLifecycle *_lifecycle = nullptr;
    // Not owned here: init moves the fake into the platform and keeps this pointer to read its
    // call count, so it is usable only until cleanup replaces the fake.
    platform::FakeKeepAwake *_keepAwake = nullptr;
    // Owns the shell as a child widget, so resetting it destroys the shell too.
    std::unique_ptr<QWidget> _top;
    std::unique_ptr<shelltest::SnackLog> _snack;

    // The returned pointer is non-owning and dies with _top. A second call replaces the window and
    // the shell in it.
    HomePageWidget *makeShell()
    {
        _top = std::make_unique<QWidget>();
        _top->resize(900, 700);
        auto *shell = new HomePageWidget(_top.get());
        shell->setGeometry(0, 0, 900, 700);
        _top->show();
        return shell;
    }

    // Counts the lines that contain the fragment, case-sensitively; a line holding it twice still
    // counts once.
    static int count(const console::Capture &c, const QString &fragment)
    {
        return int(c.lines().filter(fragment).size());
    }

private Q_SLOTS:
    void init()
    {
        shelltest::signedIn();
        const shelltest::Fakes fakes = shelltest::useFakePlatform();
        _permissions = fakes.permissions;
        _lifecycle = fakes.lifecycle;
        auto keepAwake = std::make_unique<platform::FakeKeepAwake>();
        // The raw pointer has to be taken before the move, which leaves the local unique_ptr null.
        _keepAwake = keepAwake.get();
        platform::setKeepAwake(std::move(keepAwake));
        // Both values are static and outlive a shell, so they are set again for each test;
        // otherwise the 1h or 150ms of one test would carry over to the next. An hour keeps
        // periodic ticks out of the tests that do not want them.
        HomePageWidget::initDelay = 100ms;
        HomePageWidget::reRegistrationInterval = 1h;
        // Offline: the joins cannot be fetched.
        Globals::connectivityResult = platform::ConnectivityResult::none;
        _snack = std::make_unique<shelltest::SnackLog>();
    }

    void cleanup()
    {
        _snack.reset();
        _top.reset();
        platform::setKeepAwake(nullptr);
    }

    void permissionChecksPrintAndGoNoFurther()
    {
        _permissions->answers[platform::Permission::locationWhenInUse] = platform::PermissionStatus::denied;
        console::Capture capture;
        makeShell();
        // One shell runs the checks twice, each asking for bluetooth and then location: 2 x 2 = 4
        // requests. A denied location is only printed.
        QTRY_COMPARE(count(capture, QStringLiteral("3391: Location permission: PermissionStatus.denied")), 2);
        QCOMPARE(count(capture, QStringLiteral("3391: Bluetooth permission: PermissionStatus.granted")), 2);
        QCOMPARE(_permissions->asked.size(), 4);
        QCOMPARE(_permissions->asked.at(0), platform::Permission::bluetooth);
        QCOMPARE(_permissions->asked.at(1), platform::Permission::locationWhenInUse);

        // The first shell goes before the capture is cleared, so none of its output can be counted
        // for the second.
        _top.reset();
        _permissions->failing = {platform::Permission::bluetooth};
        capture.clear();
        makeShell();
        QTRY_COMPARE(count(capture, QStringLiteral("3393: checkPermissions() ex= the platform did not answer")), 2);
        // A failing bluetooth request ends the check with the 3393 line, before either
        // permission's result is printed.
        QCOMPARE(count(capture, QStringLiteral("3391:")), 0);
    }

    void offlineWithoutJoins()
    {
        console::Capture capture;
        HomePageWidget *shell = makeShell();
        QVERIFY(shell->splashShown());
        // 50 ms is well inside the 100 ms start delay, so the start step's WiFi line must not be
        // there yet.
        testsupport::expectQuietFor(50ms);
        QVERIFY(!capture.contains(QStringLiteral("WiFi scanning")));
        QTRY_VERIFY(capture.contains(QStringLiteral("WiFi scanning is only supported on Android.")));
        QTRY_COMPARE(_snack->texts, QStringList{" No internet connection!"});
        QTRY_COMPARE(shell->reRegistrationTimers(), 1);
        // No join: the joins page is put under Home, the start picture stays.
        QCOMPARE(shell->selectedMenuIndex, 0);
        QCOMPARE(HomePageWidget::homeSubView.value_or(QString()), QStringLiteral("joins"));
        // Gives a late change time to show: the start picture must still be up after the start
        // step has finished.
        testsupport::expectQuietFor(50ms);
        QVERIFY(shell->splashShown());
        QCOMPARE(_keepAwake->calls, 0);
        // Until "loaded" says otherwise; then the joins page shows.
        Globals::app().homeStreamController.post(busMessage(QStringLiteral("loaded")));
        QTRY_VERIFY(!shell->splashShown());
        QCOMPARE(shell->currentPage()->objectName(), QStringLiteral("MySIPJoinsPage"));
    }

    void knownJoinsEndTheStartPicture()
    {
        // Joins kept from before, offline: they are joined again side by
        // side (their servers do not answer), and the computer is kept awake.
        shelltest::addJoin(QStringLiteral("127.0.0.1"), {QStringLiteral("101")}, false);
        // This join is DISCONNECTED, so the start leaves it alone: just one join() line and one
        // failed join are expected below.
        shelltest::addJoin(QStringLiteral("127.0.0.2"), {}, false, QStringLiteral("DISCONNECTED"));
        console::Capture capture;
        HomePageWidget *shell = makeShell();
        // The selection is read as the start picture gives way to the main
        // screen.
        QStringList selectedAtEnd;
        QWidget *mainScreen = shell->findChild<QWidget *>(QStringLiteral("HomeMainScreen"));
        // The stack is reached as the main screen's parent; a missing screen or another parent
        // type gives null and fails the check below.
        auto *screens = qobject_cast<QStackedWidget *>(mainScreen ? mainScreen->parentWidget() : nullptr);
        QVERIFY(screens);
        // Context object of the connection. It is declared after selectedAtEnd and so destroyed
        // first, which cuts the connection before the list the lambda writes to is gone.
        QObject watch;
        connect(screens, &QStackedWidget::currentChanged, &watch, [&] {
            if (!shell->splashShown())
                selectedAtEnd << Globals::sipjoinSelected->hostname;
        });
        QTRY_VERIFY(!shell->splashShown());
        QCOMPARE(_keepAwake->calls, 1);
        QTRY_COMPARE(count(capture, QStringLiteral("join().1: called _init()")), 1);
        // A join that did not come up is not taken as the selection: it is
        // the failed join that is tried again, not an empty directory.
        QTRY_COMPARE(SipJoinModel::failedJoins().size(), std::size_t(1));
        QCOMPARE(SipJoinModel::failedJoins().front()->hostname, QStringLiteral("127.0.0.1"));
        // Exactly one entry, an empty host name: the picture gave way once, with no join selected
        // at that moment.
        QCOMPARE(selectedAtEnd, QStringList{QString()});
        QVERIFY(Globals::sipjoinSelected->hostname.isEmpty());
    }

    void everyStartStepAddsATimer()
    {
        HomePageWidget::reRegistrationInterval = 150ms;
        console::Capture capture;
        HomePageWidget *shell = makeShell();
        QTRY_COMPARE(shell->reRegistrationTimers(), 1);
        // Two ticks from a single timer show that it repeats.
        QTRY_VERIFY(count(capture, QStringLiteral("🔁 Periodic SIP re-registration triggered...")) >= 2);

        // "joined" runs the start step again: one more timer, none stopped.
        shelltest::StreamLog log;
        Globals::app().homeStreamController.post(busMessage(QStringLiteral("joined")));
        QTRY_COMPARE(log.on(QStringLiteral("extensions")), QStringList{"action=reload"});
        QCOMPARE(HomePageWidget::homeSubView.value_or(QString()), QStringLiteral("extensions"));
        QTRY_COMPARE(shell->reRegistrationTimers(), 2);
        Globals::app().homeStreamController.post(busMessage(QStringLiteral("joined")));
        QTRY_COMPARE(shell->reRegistrationTimers(), 3);
        // One line for each start step: the first start and the two "joined" messages.
        QCOMPARE(count(capture, QStringLiteral("WiFi scanning is only supported on Android.")), 3);
        capture.clear();
        // Three timers of 150 ms tick about eight times in 400 ms.
        QTRY_VERIFY(count(capture, QStringLiteral("🔁 Periodic")) >= 5);
    }

    // The state travels as an int and is cast back in the test. The hidden row expects a
    // differently worded line from the others.
    void lifecycle_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("line");
        QTest::newRow("inactive") << int(platform::AppLifecycleState::inactive) << "App INACTIVE";
        QTest::newRow("paused") << int(platform::AppLifecycleState::paused) << "App PAUSED";
        QTest::newRow("detached") << int(platform::AppLifecycleState::detached) << "App DETACHED";
        QTest::newRow("hidden") << int(platform::AppLifecycleState::hidden) << "App lifecycle state: hidden";
        QTest::newRow("resumed") << int(platform::AppLifecycleState::resumed) << "App resumed";
    }
    void lifecycle()
    {
        QFETCH(int, state);
        QFETCH(QString, line);
        // Keeps the start step from running during the test, so a ping seen after resuming does
        // not come from it.
        HomePageWidget::initDelay = 1h;
        shelltest::addJoin(QStringLiteral("127.0.0.1"), {QStringLiteral("101")});
        makeShell();
        console::Capture capture;
        _lifecycle->set(platform::AppLifecycleState(state));
        // Checked without waiting: the line has to be printed before set() returns.
        QVERIFY2(capture.contains(line), qPrintable(capture.text()));
        if (state == int(platform::AppLifecycleState::resumed)) // registers: pings the account's server
            QTRY_VERIFY(capture.contains(QStringLiteral("httpQvPing")) || capture.contains(QStringLiteral("565")));
    }

    // The fake lifecycle outlives the shell here, so a state change after the shell's destruction
    // must no longer reach its handler.
    void lifecycleStopsWithTheShell()
    {
        HomePageWidget::initDelay = 1h;
        makeShell();
        _top.reset();
        console::Capture capture;
        _lifecycle->set(platform::AppLifecycleState::paused);
        QVERIFY(!capture.contains(QStringLiteral("App PAUSED")));
    }
};

QUORVEL_TEST_MAIN(TestShellStart)
#include "tst_shell_start.moc"
