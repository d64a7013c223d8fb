// The home stream's dispatcher: for each action the page it switches to,
// what it posts on the other streams, the status text it shows and what it
// asks of the call windows and the program's window.
#include "app/globals/bus_message.h"
#include "app/globals/globals.h"
#include "app/globals/logger.h"
#include "app/homePage.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/ui/snackBar.h"
#include "base/console.h"
#include "platform/permissions/fake_permissions.h"
#include "platform/webview/fake_web_view.h"
#include "platform/window/fake_window.h"
#include "tests/shell/shellTestSupport.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QElapsedTimer>

#include <algorithm>

using namespace std::chrono_literals;

// Each test builds its own signed-in shell in init(), posts text on the home stream and then looks
// at what came of it: the shell's menu and sub view, the posts on the other streams, the status
// texts, and the calls written down by the fake call windows and the fake window.
class TestShellDispatch final : public QObject {
    Q_OBJECT

    shelltest::Fakes _fakes;
    // Owns the shell. _shell is a plain pointer into it and dangles once _top is reset, so both
    // are cleared together.
    std::unique_ptr<QWidget> _top;
    HomePageWidget *_shell = nullptr;
    std::shared_ptr<SipJoinModel> _join;
    std::unique_ptr<shelltest::SnackLog> _snack;

    // Everything the tests ask of the dispatcher enters here, as the same key=value text that the
    // app's own parts post. Effects may come later, so callers wait with QTRY macros or settle().
    void post(const QString &text) { Globals::app().homeStreamController.post(text); }

    // The rows check the whole state the dispatch leaves, what it must not do included.
    void settle(std::chrono::milliseconds wait = 150ms) { testsupport::expectQuietFor(wait); }

private Q_SLOTS:
    // Runs before each test function and each data row. The order matters: signedIn() wipes the
    // process state, so the join and its selection come after it, and the fakes must be registered
    // before the shell that uses them is made.
    void init()
    {
        shelltest::signedIn();
        _fakes = shelltest::useFakePlatform();
        // Far longer than a test, so the shell's delayed start step does not run into the checks.
        HomePageWidget::initDelay = 1h;
        // Static, like the other settings here, so it survives the shell. Setting it each time
        // also undoes the 300 ms of the test that measures the delay.
        HomePageWidget::reloadBookingsDelay = 50ms;
        Globals::bookingEnabled = true;

        _join = shelltest::addJoin(QStringLiteral("127.0.0.87"), {QStringLiteral("101")});
        // The unread count changes only for a join whose own user has a name; unreadCounts()
        // relies on this one.
        _join->myQvUser.username = QStringLiteral("ann");
        shelltest::select(_join);

        _top = std::make_unique<QWidget>();
        _top->resize(900, 700);
        _shell = new HomePageWidget(_top.get());
        _shell->setGeometry(0, 0, 900, 700);
        _top->show();
        // With the start step put off for an hour, the test itself ends the loading state. The
        // flag alone changes nothing on screen: the splash goes with the next rebuild.
        _shell->isLoading = false;
        _shell->rebuild();
        QTRY_VERIFY(!_shell->splashShown());
        // Waits until the directory has marked the join and the selection is restored. Otherwise
        // this could happen in the middle of a test and change the selected join under it.
        QVERIFY2(shelltest::settleUnreachableJoin(_shell, _join), "the directory does not find its PBX unreachable");
        // Made last, so that it records only the status texts shown from here on.
        _snack = std::make_unique<shelltest::SnackLog>();
    }

    void cleanup()
    {
        // The log goes first, as its destructor closes the snack bar and the shell is still there
        // at that point. Resetting _top then deletes the shell, and a second reset does no harm
        // when a test has already done it.
        _snack.reset();
        _top.reset();
        _shell = nullptr;
        _join.reset();
    }

    // Each row states the complete outcome of one message. An effect that a row does not list
    // makes it fail, so a new side effect of an action needs its row changed. Posts are written as
    // stream name, colon, text.
    void table_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("menu");        // -1: unchanged (8)
        QTest::addColumn<QString>("subView"); // "-": unchanged ("search")
        QTest::addColumn<int>("mode");        // -1: unchanged (7)
        QTest::addColumn<QStringList>("posts");
        QTest::addColumn<QString>("snack");
        QTest::addColumn<QStringList>("calls");
        const QStringList none;
        QTest::newRow("RELOAD_BOOKINGS") << "action=RELOAD_BOOKINGS" << 14 << "-" << -1
                                         << QStringList{"bookings: action=RELOAD_BOOKINGS"} << "" << none;
        QTest::newRow("RELOAD_HOTEL_DETAIL") << "action=RELOAD_HOTEL_DETAIL" << 14 << "-" << -1 << none << "" << none;
        QTest::newRow("show_extensions") << "action=show_extensions" << 0 << "extensions" << -1
                                         << QStringList{"extensions: action=reload"} << "" << none;
        // Both show_booking and show_add_booking open menu 14 and differ in the mode they set, 0
        // or 1. The RELOAD actions open the same menu and leave the mode alone.
        QTest::newRow("show_booking") << "action=show_booking" << 14 << "-" << 0 << none << "" << none;
        // This posts a reload to the joins page; show_join_page opens the same sub view without
        // one.
        QTest::newRow("show_joins") << "action=show_joins" << 0 << "joins" << -1 << QStringList{"joins: action=reload"}
                                    << "" << none;
        QTest::newRow("show_contacts") << "action=show_contacts" << 0 << "contacts" << -1
                                       << QStringList{"contacts: action=reload"} << "" << none;
        QTest::newRow("dialpad") << "action=dialpad" << 0 << "dialpad" << -1 << none << "" << none;
        // The video flag is normalised on the way: "yes" is forwarded as true, while "0" or a
        // missing key becomes false.
        QTest::newRow("dial 101 yes") << "action=dial&number=101&hasvideo=yes" << 0 << "-" << -1
                                      << QStringList{"extensions: action=dial&number=101&hasvideo=true"} << "" << none;
        // The number decodes to 1&action=x#y. It has to be encoded again when forwarded, or the
        // receiver would read a second action key out of it.
        QTest::newRow("dial, a number holding a key")
            << "action=dial&number=1%26action%3Dx%23y&hasvideo=0" << 0 << "-" << -1
            << QStringList{"extensions: action=dial&number=1%26action%3Dx%23y&hasvideo=false"} << "" << none;
        QTest::newRow("dial without keys")
            << "action=dial" << 0 << "-" << -1 << QStringList{"extensions: action=dial&number=&hasvideo=false"} << ""
            << none;
        QTest::newRow("search_extension") << "action=search_extension" << 0 << "search" << -1 << none << "" << none;
        QTest::newRow("show_join_page") << "action=show_join_page" << 0 << "joins" << -1 << none << "" << none;
        QTest::newRow("show_join_use_map_page")
            << "action=show_join_use_map_page" << 13 << "-" << -1 << none << "" << none;
        QTest::newRow("show_add_booking") << "action=show_add_booking" << 14 << "-" << 1 << none << "" << none;
        QTest::newRow("show_chatinbox") << "action=show_chatinbox" << 2 << "-" << -1 << none << "" << none;
        QTest::newRow("show_ai_chat") << "action=show_ai_chat" << 15 << "-" << -1 << none << "" << none;
        QTest::newRow("no_internet") << "action=no_internet&address=127.0.0.87" << -1 << "-" << -1 << none
                                     << "127.0.0.87 No internet connection!" << none;
        // The text is the address, a space and the message, so a missing address leaves the
        // leading space.
        QTest::newRow("no_join without address")
            << "action=no_join" << -1 << "-" << -1 << none << " Join a server!" << none;
        QTest::newRow("registration_failed")
            << "action=registration_failed&address=a" << -1 << "-" << -1 << none << "a Register failed!" << none;
        QTest::newRow("registration_ok") << "action=registration_ok&address=a" << -1 << "-" << -1 << none
                                         << "a Register OK!" << none;
        QTest::newRow("no_extension") << "action=no_extension&address=a" << -1 << "-" << -1 << none
                                      << "a No selected extension!" << none;
        QTest::newRow("dialout_failed") << "action=dialout_failed" << -1 << "-" << -1 << none << " Dialout failed!"
                                        << none;
        // The address stands unencoded in the message and still arrives whole: neither its colons
        // nor its slashes end the value, only the next & does.
        QTest::newRow("http_timeout") << "action=http_timeout&address=https://h:8180/api&func=doHttp()" << -1 << "-"
                                      << -1 << none << "https://h:8180/api Request timeout!" << none;
        // The exclamation mark is appended without a look at the text, so a message that ends in
        // one shows two.
        QTest::newRow("error_message gains one !") << "action=error_message&message=502. Invalid extension!" << -1
                                                   << "-" << -1 << none << "502. Invalid extension!!" << none;
        QTest::newRow("error_message without text")
            << "action=error_message" << -1 << "-" << -1 << none << "Unknow Error. 500!" << none;
        QTest::newRow("info_message") << "action=info_message&message=Saved" << -1 << "-" << -1 << none << "Saved!"
                                      << none;
        QTest::newRow("info_message without text")
            << "action=info_message" << -1 << "-" << -1 << none << "Unknow message. 500!" << none;
        // The fake writes its arguments in the order uuid, server, user, call id, which differs
        // from the order of the keys in the message.
        QTest::newRow("outgoing") << "action=outgoing&callid=c-1&uuid=u-1&sip_server=127.0.0.87&sip_authuser=101" << -1
                                  << "-" << -1 << none << "" << QStringList{"outgoing u-1 127.0.0.87 101 c-1"};
        // Server and call id must each be longer than one character, or no window is opened. This
        // row shortens the server to "p", the next one the call id to "c".
        QTest::newRow("outgoing, one-character server")
            << "action=outgoing&callid=c-1&uuid=u-1&sip_server=p&sip_authuser=101" << -1 << "-" << -1 << none << ""
            << none;
        QTest::newRow("outgoing, one-character call id")
            << "action=outgoing&callid=c&uuid=u-1&sip_server=pbx&sip_authuser=101" << -1 << "-" << -1 << none << ""
            << none;
        QTest::newRow("minimize") << "action=callscreen_minimize&uuid=u-1" << -1 << "-" << -1 << none << ""
                                  << QStringList{"minimize u-1"};
        QTest::newRow("maximize") << "action=callscreen_maximize&uuid=u-1" << -1 << "-" << -1 << none << ""
                                  << QStringList{"maximize u-1"};
        // A missing uuid does not stop the call: remove() gets an empty string, hence the trailing
        // space.
        QTest::newRow("hangup without uuid")
            << "action=callscreen_hangup" << -1 << "-" << -1 << none << "" << QStringList{"remove "};
        QTest::newRow("attended transfer") << "action=start_attended_transfer&uuid=u-1&transfer_to=1003" << -1 << "-"
                                           << -1 << none << "" << QStringList{"transfer u-1 1003"};
        QTest::newRow("redial") << "action=redial" << -1 << "-" << -1 << none << "" << QStringList{"redial"};
        QTest::newRow("callscreen: nothing") << "action=callscreen&uuid=u-1" << -1 << "-" << -1 << none << "" << none;
        QTest::newRow("tapbtmnav: nothing") << "action=tapbtmnav" << -1 << "-" << -1 << none << "" << none;
        QTest::newRow("INCOMING_CALL_EVENT: nothing")
            << "action=INCOMING_CALL_EVENT" << -1 << "-" << -1 << none << "" << none;
        QTest::newRow("server_error falls through") << "action=server_error" << -1 << "-" << -1 << none << "" << none;
        QTest::newRow("no action") << "number=1" << -1 << "-" << -1 << none << "" << none;
        // Action names are case-sensitive: show_extensions is known, its upper-case form does
        // nothing.
        QTest::newRow("unknown action") << "action=SHOW_EXTENSIONS" << -1 << "-" << -1 << none << "" << none;
    }
    void table()
    {
        QFETCH(QString, message);
        QFETCH(int, menu);
        QFETCH(QString, subView);
        QFETCH(int, mode);
        QFETCH(QStringList, posts);
        QFETCH(QString, snack);
        QFETCH(QStringList, calls);
        // No row expects menu 8 or mode 7 as a result of a switch, so finding them afterwards
        // proves that the action left them alone.
        _shell->selectedMenuIndex = 8;
        _shell->previousMenuIndex = 3;
        HomePageWidget::homeSubView = QStringLiteral("search");
        HomePageWidget::bookingScreenMode = 7;
        // The list may hold calls from before this message, and the comparison at the end is
        // exact.
        shelltest::FakeCallWindows::last->calls.clear();
        // Both recorders must exist before the message is posted, since they only catch what
        // happens while they live.
        shelltest::StreamLog log;
        console::Capture capture;

        post(message);
        // Some posts follow a timer (RELOAD_BOOKINGS forwards after the
        // shell's delay): each row waits for the posts it expects, then shows
        // that nothing else comes.
        const auto allPosted = [&] {
            const QStringList sent = log.all();
            // With no expected posts this is true at once, and such a row goes straight on to
            // settle().
            return std::all_of(posts.cbegin(), posts.cend(), [&](const QString &p) { return sent.contains(p); });
        };
        QTRY_VERIFY2_WITH_TIMEOUT(allPosted(),
                                  qPrintable(QStringLiteral("posted: ") + log.all().join(QLatin1String(" | "))), 10000);
        // That something does not happen can only be shown by waiting. The 150 ms exceed the
        // reload delay of 50 ms set in init(), so a second or unwanted delayed forward would still
        // be caught.
        settle();
        // A forwarded "dial" ends in the account's failure report; it may come
        // well after the dispatch on a loaded machine, and must not spill into
        // the next row.
        if (message.startsWith(QLatin1String("action=dial&")))
            QTRY_VERIFY_WITH_TIMEOUT(log.all().contains(QStringLiteral("home: action=dialout_failed")), 10000);
        // The report may only just have been logged; this handles events still queued, so that its
        // status text can be taken out below.
        QCoreApplication::processEvents();

        QCOMPARE(_shell->selectedMenuIndex, menu < 0 ? 8 : menu);
        QCOMPARE(_shell->previousMenuIndex, 3);
        // An unset sub view reads as an empty string, which no row expects, so it fails the
        // comparison.
        QCOMPARE(HomePageWidget::homeSubView.value_or(QString()),
                 subView == QLatin1String("-") ? QStringLiteral("search") : subView);
        QCOMPARE(HomePageWidget::bookingScreenMode, mode < 0 ? 7 : mode);
        QStringList sent = log.all();
        // The log also listens on the home stream and so holds the message under test itself; what
        // remains is what the shell posted in answer.
        sent.removeAll(QStringLiteral("home: ") + message);
        // The directory carries a forwarded "dial" on to the test's account,
        // which is not registered: that report, and the status text the shell
        // shows for it, follow from the SIP side, not from this message.
        if (message.startsWith(QLatin1String("action=dial&"))) {
            sent.removeAll(QStringLiteral("home: action=dialout_failed"));
            _snack->texts.removeAll(QStringLiteral(" Dialout failed!"));
        }
        QCOMPARE(sent, posts);
        // An empty column means no status text at all. Wrapping it in a list would instead ask for
        // one empty text.
        QCOMPARE(_snack->texts, snack.isEmpty() ? QStringList() : QStringList{snack});
        QCOMPARE(shelltest::FakeCallWindows::last->calls, calls);
        QVERIFY(capture.contains(QStringLiteral("+++++++++++++++++++ 1549: homePage _attachStreamListener(data = ") +
                                 message + QLatin1Char(')')));
        // A page switch is made inside one rebuild.
        if (menu >= 0)
            QCOMPARE(_shell->pageToShow(), HomePageWidget::pageFor(menu, true));
    }

    void dialIsPrinted()
    {
        console::Capture capture;
        post(QStringLiteral("action=dial&number=101&hasvideo=true"));
        QTRY_VERIFY(capture.contains(QStringLiteral("dial_number= 101 dial_hasvideo= true")));
    }

    // Checks both halves of RELOAD_BOOKINGS: the menu switches at once, and the forward to the
    // bookings stream follows after reloadBookingsDelay, here 300 ms.
    void reloadBookingsComesTwoSecondsLater()
    {
        HomePageWidget::reloadBookingsDelay = 300ms;
        shelltest::StreamLog log;
        // When the forward comes, and where the shell stands then: it has
        // switched to the bookings at once, and forwards no sooner than its delay.
        QElapsedTimer sincePost;
        // -1 stands for "not forwarded yet". The listener fills both values on the first forward
        // only, so a repeated one cannot overwrite the measurement.
        qint64 forwardedAfter = -1;
        int menuWhenForwarded = -1;
        const auto forwards = Globals::app().bookingsStreamController.listen([&](const QString &) {
            if (forwardedAfter < 0) {
                forwardedAfter = sincePost.elapsed();
                menuWhenForwarded = _shell->selectedMenuIndex;
            }
        });
        // Started before the post, so the measured time covers the whole delay. Only the lower
        // bound is checked, as a busy machine may take longer.
        sincePost.start();
        post(QStringLiteral("action=RELOAD_BOOKINGS"));
        QTRY_COMPARE_WITH_TIMEOUT(log.on(QStringLiteral("bookings")), QStringList{"action=RELOAD_BOOKINGS"}, 10000);
        QCOMPARE(menuWhenForwarded, 14);
        QVERIFY2(forwardedAfter >= 300, qPrintable(QString::number(forwardedAfter)));
        // The list is compared again after a pause to show that the forward comes once and is not
        // repeated.
        settle();
        QCOMPARE(log.on(QStringLiteral("bookings")), QStringList{"action=RELOAD_BOOKINGS"});
    }

    void errorMessagesAreLogged()
    {
        const std::size_t before = Logger::logs.size();
        post(QStringLiteral("action=error_message&message=504: gone"));
        QTRY_COMPARE(_snack->texts, QStringList{"504: gone!"});
        // A log that already holds 100 entries is not required to grow; the search below then has
        // to find the entry.
        QVERIFY(Logger::logs.size() > before || Logger::logs.size() >= 100);
        // The hosted pages log their own loads meanwhile: the entry is among the newest.
        const auto found =
            std::find_if(Logger::logs.rbegin(), Logger::logs.rbegin() + std::min<std::size_t>(5, Logger::logs.size()),
                         [](const auto &entry) { return entry.message == QStringLiteral("504: gone"); });
        // The end of the search is capped by the size, so a log with fewer than five entries is
        // not read past its start. The entry holds the text as posted, without the exclamation
        // mark that the status text gains.
        QVERIFY(found != Logger::logs.rbegin() + std::min<std::size_t>(5, Logger::logs.size()));
    }

    void incomingCallShowsAndFocusesTheWindowFirst()
    {
        post(QStringLiteral("action=callscreen_nocallkeep&uuid=call-1%40pbx"));
        // The uuid arrives decoded: %40 in the message is the @ here.
        QTRY_COMPARE(shelltest::FakeCallWindows::last->calls, QStringList{"incoming call-1@pbx"});
        QCOMPARE(_fakes.window->calls, QStringList({"show", "focus"}));
    }

    void unreadCounts()
    {
        // One new message takes the count from 2 to 3, and the reset takes it to 0. The casts to
        // qint64 are needed because QCOMPARE wants the same type on both sides.
        _join->myQvUser.unreadmessages = 2;
        const int builds = _shell->buildCount();
        post(QStringLiteral("action=NEW_MESSAGE_AVAILABLE"));
        QTRY_COMPARE(_join->myQvUser.unreadmessages, qint64(3));
        QTRY_VERIFY(_shell->buildCount() > builds);
        post(QStringLiteral("action=RESET_UNREAD"));
        QTRY_COMPARE(_join->myQvUser.unreadmessages, qint64(0));

        // Without the join's own user, no count changes.
        _join->myQvUser.username.clear();
        // With 4 as the start, either action would show if it took effect: the first would give 5,
        // the second 0.
        _join->myQvUser.unreadmessages = 4;
        post(QStringLiteral("action=NEW_MESSAGE_AVAILABLE"));
        post(QStringLiteral("action=RESET_UNREAD"));
        settle();
        QCOMPARE(_join->myQvUser.unreadmessages, qint64(4));
    }

    // Both actions end the loading state, "loading" as well as "loaded", in spite of its name.
    void loadedEndsTheStartPicture_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("loaded") << "loaded";
        QTest::newRow("loading") << "loading";
    }
    void loadedEndsTheStartPicture()
    {
        QFETCH(QString, action);
        // init() leaves the shell loaded, so the splash is first brought back; without that the
        // checks would pass whatever the action does.
        _shell->isLoading = true;
        _shell->rebuild();
        QTRY_VERIFY(_shell->splashShown());
        post(busMessage(action));
        QTRY_VERIFY(!_shell->splashShown());
        QVERIFY(!_shell->isLoading);
    }

    void rebuildActions_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("updatebadge") << "updatebadge";
        QTest::newRow("registerstate") << "registerstate";
        QTest::newRow("reload") << "reload";
    }
    void rebuildActions()
    {
        QFETCH(QString, action);
        // Lets rebuilds that are still pending finish first. The comparison below asks for exactly
        // one more, and a late one would be counted along with it.
        settle(20ms);
        const int builds = _shell->buildCount();
        post(busMessage(action));
        QTRY_COMPARE(_shell->buildCount(), builds + 1);
    }

    // Covers a host that no join has and a message without a host, for both actions. None of them
    // may start a join, change the selection or show a status text.
    void joinAndDisjoinOfUnknownHostsDoNothing()
    {
        console::Capture capture;
        post(QStringLiteral("action=join&hostname=nowhere.example.test&exten_num=1"));
        post(QStringLiteral("action=join&exten_num=1"));
        post(QStringLiteral("action=disjoin&hostname=nowhere.example.test"));
        post(QStringLiteral("action=disjoin"));
        settle();
        QVERIFY(!capture.contains(QStringLiteral("join().1")));
        QCOMPARE(Globals::sipjoinSelected, _join);
        QVERIFY(_snack->texts.isEmpty());
    }

    void listensOnceAndStopsWithTheShell()
    {
        // The dispatcher prints one line per message and subscription, so the count of 1 below
        // shows that this second call added none.
        _shell->_attachStreamListener(); // a second subscription is not made
        console::Capture capture;
        post(QStringLiteral("action=tapbtmnav"));
        settle(20ms);
        QCOMPARE(capture.lines().filter(QStringLiteral("1549: homePage")).size(), 1);
        _top.reset();
        _shell = nullptr;
        // This holds only while nothing else listens on the home stream, so no StreamLog may be
        // alive in this test.
        QVERIFY(!Globals::app().homeStreamController.hasListener());
    }
};

QUORVEL_TEST_MAIN(TestShellDispatch)
#include "tst_shell_dispatch.moc"
