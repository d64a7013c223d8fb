// The root page: start sequence, the three views, the main-stream actions
// and logout, with fake platform services (no server: offline paths).
#include "app/globals/bus_actions.h"
#include "app/globals/globals.h"
#include "app/homePage.h"
#include "app/models/deviceModel.h"
#include "app/models/loginModel.h"
#include "app/models/sessionModel.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/models/sip/sipModel.h"
#include "app/myApp.h"
#include "app/myHomePage.h"
#include "app/widgets/login/loginPage2.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/app_theme_button.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/login/ask_for_login.h"
#include "app/zeph_kit_core/components/buttons/zk_buttons.h"
#include "app/zeph_kit_core/components/custom_texts.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "base/console.h"
#include "platform/callbridge/fake_call_bridge.h"
#include "platform/network/fake_network.h"
#include "platform/prefs/fake_preferences.h"
#include "platform/push/fake_push.h"
#include "tests/session/session_support.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>

using namespace std::chrono_literals;

using View = MyHomePage::View;

namespace {

// Calls `seen` at every paint of the widget or of one inside it.
class PaintSpy final : public QObject {
public:
    // The filter goes on the application object, not on root, because a child widget gets its own
    // paint events and a filter on root would not see them. It also covers children that are
    // created after the spy.
    PaintSpy(QWidget *root, std::function<void()> seen) : _root(root), _seen(std::move(seen))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    // Taken off before the members are destroyed, so no paint can reach _seen once the callback is
    // gone.
    ~PaintSpy() override { QCoreApplication::instance()->removeEventFilter(this); }

    // An application filter sees the events of plain objects and windows too, so isWidgetType()
    // has to be tested before the cast. Filters run ahead of delivery, so _seen is called before
    // the widget has handled the paint.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            (watched == _root || _root->isAncestorOf(static_cast<QWidget *>(watched))))
            _seen();
        // False lets the event travel on; true would swallow it and leave the page unpainted.
        return false;
    }

private:
    // Borrowed, so the widget has to outlive the spy. The test that uses it declares the page
    // first, and the spy is therefore destroyed first.
    QWidget *_root;
    std::function<void()> _seen;
};

} // namespace

// Qt Test runs each private slot as a test of its own, with init() before it. The page under test
// works on process-wide state in Globals, so a test sets up what it needs there or in the fakes
// and does not lean on an earlier one.
class TestRootPage final : public QObject {
    Q_OBJECT
private:
    // Points at the fake that init() has just installed, so a test can put stored secrets in place
    // before the page starts and look at them afterwards.
    platform::FakePreferences *_prefs = nullptr;
    platform::FakeConnectivity *_net = nullptr;

    // Takes raw text instead of a BusAction, so that a test can also send a message the page has
    // no action for, such as "reload".
    void post(const QString &text) { Globals::app().mainStreamController.post(text); }

private Q_SLOTS:
    void init()
    {
        // The welcome page fetches its picture from the upload server: a
        // loopback port where nothing answers.
        qputenv("QUORVEL_UPLOADS_URL", "https://127.0.0.1:1");
        Globals::resetForTests();
        const auto fakes = sessiontest::FakePlatform::install();
        _prefs = fakes.prefs;
        _net = fakes.net;
    }

    void aShownPageStartsAfterItsFirstFrame()
    {
        // On screen, the start steps wait for the page's first paint; they
        // still all run, in their order.
        console::Capture capture;
        MyHomePage page;
        // -1 stands for "not painted yet". The spy fires at each paint, and this value keeps the
        // later ones from overwriting the count taken at the first.
        int linesAtFirstPaint = -1;
        PaintSpy spy(&page, [&] {
            if (linesAtFirstPaint < 0)
                linesAtFirstPaint = int(capture.lines().size());
        });
        page.resize(400, 700);
        page.show();
        QTRY_VERIFY(!page.starting);
        QVERIFY(linesAtFirstPaint >= 0);
        const int initDone = sessiontest::indexOf(capture.lines(), QStringLiteral("854.1: Globals.initApp() done..."));
        // Indexes count from zero, so a line printed after the first paint has an index of at
        // least the count taken then: with 3 lines already there, they hold 0 to 2 and the next
        // one gets 3. A missing line gives -1 and fails as well.
        QVERIFY2(initDone >= linesAtFirstPaint, qPrintable(capture.text()));
        QVERIFY(sessiontest::indexOf(capture.lines(), QStringLiteral("854.4: _loadSessionIfNeeded() done...")) >
                initDone);
    }

    void startOrderAndWelcome()
    {
        console::Capture capture;
        MyHomePage page;
        QCOMPARE(page.currentView(), View::welcome);
        // The constructor only sets the start going. No event loop has run yet, so the flag must
        // still be up here.
        QVERIFY(page.starting);
        QTRY_VERIFY(!page.starting);
        QTRY_COMPARE(page.currentView(), View::welcome);
        const int steps[] = {
            sessiontest::indexOf(capture.lines(), QStringLiteral("854.1: Globals.initApp() done...")),
            sessiontest::indexOf(capture.lines(),
                                 QStringLiteral("854.2: PushNotificationService().registerNotification() done...")),
            sessiontest::indexOf(capture.lines(),
                                 QStringLiteral("854.3: PushNotificationService().checkForInitialMessage() done...")),
            sessiontest::indexOf(capture.lines(), QStringLiteral("+++++316 Showing LoginPage...")),
            sessiontest::indexOf(capture.lines(), QStringLiteral("854.4: _loadSessionIfNeeded() done..."))};
        // A line that was not printed has index -1 and fails the first half. The test for i == 0
        // keeps the first step from reading in front of the array.
        for (int i = 0; i < 5; ++i)
            QVERIFY2(steps[i] >= 0 && (i == 0 || steps[i] > steps[i - 1]), qPrintable(capture.text()));
        QVERIFY(capture.contains(QStringLiteral("Bluetooth permissions are not supported")));
        // Compares addresses: the start must take over the registered store, not make another one.
        QVERIFY(Globals::prefs == _prefs);
        QCOMPARE(*Globals::connectivityResult, platform::ConnectivityResult::wifi);
        QVERIFY(!Globals::device->id.isEmpty());

        // Connectivity changes follow into the process-wide value.
        _net->set(platform::ConnectivityResult::none);
        QVERIFY(Globals::isOffline());
    }

    // This platform has no push messages: the start says so and still goes
    // on to restore the stored session.
    void startWithThisPlatformsPushClient()
    {
        // Replaces the fake push client that init() installed, and has to happen before the page
        // starts, because the start is what asks for the client.
        platform::setPushClient(platform::createSystemPushClient());
        _prefs->secrets.insert(QStringLiteral("login"), QStringLiteral("tok"));
        _prefs->secrets.insert(
            QStringLiteral("session"),
            QStringLiteral(R"({"sessionId":"sid-1","user":{"username":"ann"},"device":{"id":"d"}})"));
        console::Capture capture;
        MyHomePage page;
        QTRY_VERIFY(!page.starting);
        int at = -1;
        for (const char *step :
             {"854.1: Globals.initApp() done...", "813: Exception PlatformException(",
              "+++++321 Do authenticateWithSavedSession...", "854.4: _loadSessionIfNeeded() done..."}) {
            const int next = sessiontest::indexOf(capture.lines(), QString::fromLatin1(step));
            // With `at` starting at -1, this one comparison catches both a missing line (-1 is not
            // above -1) and a line that came too early.
            QVERIFY2(next > at, qPrintable(QString::fromLatin1(step) + QLatin1Char('\n') + capture.text()));
            at = next;
        }
        // The exception ends the push part of the start before its initial-message step, so that
        // step's line must be absent while the restore lines are there.
        QCOMPARE(sessiontest::indexOf(capture.lines(), QStringLiteral("854.3")), -1);
        QTRY_COMPARE(page.currentView(), View::welcome);
    }

    // A join that failed is joined again at the next change of connectivity.
    void connectivityChangeJoinsFailedJoinsAgain()
    {
        MyHomePage page;
        QTRY_VERIFY(!page.starting);
        // A loopback address where nothing answers: the join fails again, which is enough to see it tried.
        const QString host = QStringLiteral("127.%1.%2.%3")
                                 .arg(QRandomGenerator::global()->bounded(1, 255))
                                 .arg(QRandomGenerator::global()->bounded(1, 255))
                                 .arg(QRandomGenerator::global()->bounded(2, 255));
        auto failed = std::make_shared<SipJoinModel>(host, QStringLiteral("APPROVED"));
        failed->joinFailed = true;
        // Failed too, but still waiting for approval. It is here to show that joinFailed alone is
        // not enough for a new attempt.
        auto pending = std::make_shared<SipJoinModel>(QStringLiteral("127.0.0.9"), QStringLiteral("WAITING_APPROVAL"));
        pending->joinFailed = true;
        Globals::sip_joins.insert(host, failed);
        Globals::sip_joins.insert(pending->hostname, pending);
        console::Capture capture;
        // Losing the network is a change as well, but it must not start a join; the quiet period
        // gives a wrong attempt time to show.
        _net->set(platform::ConnectivityResult::none);
        testsupport::expectQuietFor(50ms);
        QVERIFY(!capture.contains(QStringLiteral("join().1: called from rejoinFailed()")));
        _net->set(platform::ConnectivityResult::wifi);
        QTRY_VERIFY(capture.contains(QStringLiteral("join().1: called from rejoinFailed()")));
        QTRY_VERIFY(capture.contains(QStringLiteral("join().2 httpQvPing FALSE")));
        // Two failed joins are in the map and one attempt is printed, so the join that waits for
        // approval was passed over.
        QCOMPARE(capture.text().count(QStringLiteral("join().1: called from rejoinFailed()")), 1);
        // The ping got no answer, so the flag stays up and the join remains a candidate for the
        // next change.
        QVERIFY(failed->joinFailed);
    }

    void views()
    {
        auto push = std::make_unique<platform::FakePushClient>();
        // Holds the start open for 100 ms, so that the check 20 ms after the post surely falls
        // inside it.
        push->initializeDelay = std::chrono::milliseconds(100);
        platform::setPushClient(std::move(push));
        MyHomePage page;
        // Asked for during start-up: shown when the start ends.
        post(QStringLiteral("action=show_login"));
        testsupport::expectQuietFor(20ms);
        QVERIFY(page.starting);
        QCOMPARE(page.currentView(), View::welcome);
        QTRY_VERIFY(!page.starting);
        QTRY_COMPARE(page.currentView(), View::login);
        QVERIFY(qobject_cast<LoginPage2 *>(page.currentWidget()));

        // A signed-in user with a session gets the shell; the same view stays on rebuilds.
        Globals::login.loggedIn = true;
        // The shell needs both this id and loggedIn, and both are in place before the message that
        // makes the page choose its view again.
        Globals::session->sessionId = QStringLiteral("s-1");
        post(QStringLiteral("action=main_loggedin"));
        QTRY_COMPARE(page.currentView(), View::shell);
        QWidget *shell = page.currentWidget();
        QVERIFY(qobject_cast<HomePageWidget *>(shell));
        post(QStringLiteral("action=main_reload"));
        testsupport::expectQuietFor(20ms);
        // The same pointer means the shell was kept. A page that built a new one at each reload
        // would still report View::shell.
        QCOMPARE(page.currentWidget(), shell);

        // Signed in without a session id is not the shell.
        Globals::session->sessionId.clear();
        post(QStringLiteral("action=main_reload"));
        // The page falls back to login, which this test asked for earlier, and not to welcome.
        QTRY_COMPARE(page.currentView(), View::login);
    }

    void loggedInStillWelcomeWhileStarting()
    {
        Globals::login.loggedIn = true;
        Globals::session->sessionId = QStringLiteral("s");
        MyHomePage page;
        // Asks for the decision directly, with no event loop run since the constructor. A running
        // start outranks a complete sign-in.
        QCOMPARE(page.viewToBuild(), View::welcome);
    }

    void listenerOnceAndUnknownActions()
    {
        MyHomePage page;
        QTRY_VERIFY(!page.starting);
        // The page is already listening. If this call added a second subscription, each message
        // would be handled twice and the counts below would be 2.
        page._attachStreamListener();
        console::Capture capture;
        post(QStringLiteral("reload"));
        post(QStringLiteral("action=show_login"));
        // Messages are handled in turn, so once the second has changed the view, the first has
        // been logged too.
        QTRY_COMPARE(page.currentView(), View::login);
        QCOMPARE(
            capture.lines().filter(QStringLiteral("968: main _attachStreamListener(data = action=show_login)")).size(),
            1);
        QCOMPARE(capture.lines().filter(QStringLiteral("968: main _attachStreamListener(data = reload)")).size(), 1);
    }

    void nullSessionIdIsNoSession()
    {
        _prefs->secrets.insert(QStringLiteral("login"), QStringLiteral("tok"));
        _prefs->secrets.insert(
            QStringLiteral("session"),
            QStringLiteral(R"({"sessionId":null,"expire":1,"user":{"username":"u"},"device":{"id":"d"}})"));
        console::Capture capture;
        MyHomePage page;
        QTRY_VERIFY(!page.starting);
        // A JSON null arrives as the four-letter text "null", which is not empty. Code that asks
        // whether there is a session has to rule out this text as well as the empty one.
        QCOMPARE(Globals::session->sessionId, QStringLiteral("null"));
        QVERIFY(capture.contains(QStringLiteral("+++++316 Showing LoginPage...")));
        QVERIFY(!capture.contains(QStringLiteral("+++++321")));
    }

    void offlineRestoreKeepsSession()
    {
        // Written straight into the field before the page exists, so the start finds the device
        // offline instead of being told of a change.
        _net->result = platform::ConnectivityResult::none;
        _prefs->secrets.insert(QStringLiteral("login"), QStringLiteral("tok"));
        _prefs->secrets.insert(
            QStringLiteral("session"),
            QStringLiteral(R"({"sessionId":"s-9","expire":1,"user":{"username":"u"},"device":{"id":"d"}})"));
        console::Capture capture;
        MyHomePage page;
        QTRY_VERIFY(!page.starting);
        // Being offline does not skip the restore: it is attempted, fails, and leaves the loaded
        // session in memory.
        QVERIFY(capture.contains(QStringLiteral("+++++321 Do authenticateWithSavedSession...")));
        QCOMPARE(Globals::session->sessionId, QStringLiteral("s-9"));
        QCOMPARE(page.currentView(), View::welcome);
    }

    // A user who logs out while offline is logged out all the same.
    void offlineLogoutClearsLocalState()
    {
        _net->result = platform::ConnectivityResult::none;
        MyHomePage page;
        QTRY_VERIFY(!page.starting);
        Globals::login.username = QStringLiteral("ann");
        Globals::login.password = QStringLiteral("pw-secret");
        Globals::login.logintoken = QStringLiteral("tok-secret");
        Globals::login.loggedIn = true;
        Globals::session->sessionId = QStringLiteral("sid-secret");
        // The values go into the store as well as into memory, so that the logout has both to
        // clear.
        testsupport::await(Globals::login.saveToPreferences(), "saving the login");
        testsupport::await(Globals::session->save(), "saving the session");
        _prefs->plain.insert(QStringLiteral("sip_selected_hostname"), QStringLiteral("pbx"));
        post(QStringLiteral("action=main_loggedin"));
        QTRY_COMPARE(page.currentView(), View::shell);
        Globals::sips.push_back(std::make_shared<SipModel>());
        Globals::sip_joins.insert(QStringLiteral("pbx"), SipJoinModel::init());

        post(QStringLiteral("action=main_logout"));
        QTRY_COMPARE(page.currentView(), View::welcome);
        // Read without waiting, so the local state must already be cleared when the view goes back
        // to welcome.
        QCOMPARE(Globals::session->sessionId, QString());
        QCOMPARE(Globals::login.username, QStringLiteral("ann"));
        QCOMPARE(Globals::login.password, QString());
        QCOMPARE(Globals::login.logintoken, QString());
        QVERIFY(!Globals::login.loggedIn);
        // value() gives an empty string for a missing key too, so this holds whether the logout
        // removes the entry or empties it.
        QCOMPARE(_prefs->secrets.value(QStringLiteral("login")), QString());
        QVERIFY(!_prefs->secrets.value(QStringLiteral("session")).contains(QStringLiteral("sid-secret")));
        QVERIFY(!_prefs->plain.contains(QStringLiteral("sip_selected_hostname")));
        QVERIFY(!Globals::session->device->id.isEmpty());
        // The device belongs to the installation and not to the user, so the emptied session still
        // carries it.
        QCOMPARE(Globals::session->device, Globals::device);
        QVERIFY(Globals::sips.empty());
        QVERIFY(Globals::sip_joins.empty());
    }

    void welcomePage()
    {
        Globals::introTitle = QStringLiteral("<b>Hello</b>");
        AskForLoginHotelBookingTemplate1 welcome;
        QCOMPARE(welcome.heading()->text(), QStringLiteral("<b>Hello</b>"));
        // Steps through the wrappers to the innermost button, the one that takes the mouse click.
        ButtonType1 *login = welcome.loginButton()->button()->button();
        QCOMPARE(login->title(), QStringLiteral("Login"));
        QStringList seen;
        // Declared after `seen`, which the callback holds by reference, so the subscription ends
        // while the list still exists.
        auto sub = Globals::app().mainStreamController.listen([&](const QString &t) { seen << t; });
        welcome.resize(1280, 720);
        welcome.show();
        QVERIFY(QTest::qWaitForWindowExposed(&welcome));
        QTest::mouseClick(login, Qt::LeftButton);
        // Compares the whole list, so a second message from the same click would fail as well.
        QTRY_COMPARE(seen, QStringList{QStringLiteral("action=show_login")});
    }

    void appRoot()
    {
        MyApp app;
        QVERIFY(app.home());
        QCOMPARE(NavigationService::instance().navigator(), app.navigator());
        // The cast gives both sides the same type, which QCOMPARE needs.
        QCOMPARE(app.navigator()->routeAt(0), static_cast<QWidget *>(app.home()));
        QCOMPARE(QLocale().name(), QStringLiteral("en_US"));
        QCOMPARE(MyApp::themeAnimation.count(), 200);
        // name() leaves out the alpha part, so this pins only red, green and blue.
        QCOMPARE(QColor::fromRgba(MyApp::seedColor).name(), QStringLiteral("#054385"));
        const QPalette p = MyApp::paletteFromSeed(QColor::fromRgba(MyApp::seedColor));
        // Only the hue has to survive, about 211 degrees for #054385; the palette is free to
        // choose its own lightness and saturation.
        QCOMPARE(p.color(QPalette::Highlight).hslHue(), QColor::fromRgba(MyApp::seedColor).hslHue());
        // The home page starts inside the app without being shown.
        QTRY_VERIFY(!app.home()->starting);
    }
};

// A class with Q_OBJECT in a .cpp file needs its generated .moc file included after it, or the
// program does not link.
QUORVEL_TEST_MAIN(TestRootPage)
#include "tst_root_page.moc"
