// The bookings page against the simulator's hotel service over TLS, signed
// in: its tabs, its loads and their failures, its stream messages, and the
// booking screens it shows in its own place.
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/globals.h"
#include "app/models/sessionModel.h"
#include "app/ui/components/floatingButton.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/app_theme_button.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/generic_components/hotel_errors.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/login/ask_for_login.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/main/booking_detail.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/tabs/bookings.h"
#include "app/zeph_kit_core/components/buttons/zk_buttons.h"
#include "app/zeph_kit_core/components/custom_texts.h"
#include "app/zeph_kit_core/components/image/image1.h"
#include "app/zeph_kit_core/components/paging/zk_page_view.h"
#include "app/zeph_kit_core/components/tab_bar/tab_bar.h"
#include "app/zeph_kit_core/extensions/widget_extension/gesture_extension.h"
#include "app/zeph_kit_core/screens/empty_screens/empty_screen5.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "sim/central/central_actions.h"
#include "sim/core/request_log.h"
#include "sim/core/simulator.h"
#include "sim/uploads/splash_image.h"
#include "tests/booking/bookingFixture.h"
#include "tests/kit1/kit_test_util.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

using namespace std::chrono_literals;

// Runs the bookings page against a simulated hotel service and compares three things: the status
// lists the page requested, the state it holds in Globals, and the cards or screens it shows.
// init() seeds four bookings spread over the three tabs, and most tests then call showPage(),
// which leaves exactly one load behind as the baseline for later counts. Faults and delays are set
// on the simulator, and messages are posted to the page's stream. Where nothing is supposed to
// happen, a test waits through a quiet period before it compares.
class TestBookingList final : public QObject {
    Q_OBJECT

    std::unique_ptr<bookingtest::BookingFixture> _f;
    // Set by showPage(), or by a test that must act before the first load has answered; cleared
    // before the fixture is reset.
    MyBookings *_page = nullptr;

    QString host() const { return _f->pbx->a->host(); }

    // The page, shown, after its first load has answered.
    void showPage()
    {
        // The page reads the globals when it is made, so a test that needs another session or
        // screen name sets it before this call.
        _page = new MyBookings();
        _f->show(_page);
        // After this wait the simulator has seen one status list, which the expected load counts
        // in the tests include.
        QTRY_VERIFY2(!_page->isBusy(), "the first load answers");
        QTRY_VERIFY2(_page->tabBar()->isVisible(), "the list is built");
    }

    void tapTab(int index)
    {
        // The tab's rectangle is in the bar's own coordinates, so its centre can be tapped on the
        // bar directly.
        ZKTextTabBar *bar = _page->tabBar()->bar();
        kittest::tap(bar, bar->tabRect(index).center().toPoint());
    }

private Q_SLOTS:
    void init()
    {
        _f = std::make_unique<bookingtest::BookingFixture>();
        QVERIFY(_f->start());
        // Statuses 2 and 3 belong to the first tab, 4 to the second and 10 to the third, which
        // gives 2, 1 and 1 cards when each tab is loaded.
        _f->addBooking(QStringLiteral("b1"), 2, host());
        _f->addBooking(QStringLiteral("b2"), 3, host());
        _f->addBooking(QStringLiteral("b3"), 4, host());
        _f->addBooking(QStringLiteral("b4"), 10, host());
    }

    void cleanup()
    {
        QVERIFY2(_f->problems().isEmpty(), qPrintable(_f->problems().join(' ')));
        _page = nullptr;
        _f.reset();
    }

    // A tab chosen on the bar loads its statuses and shows the list in that
    // tab only; a tap on the tab shown and a swipe of the pages load nothing.
    void tabs_data()
    {
        // "sent" joins the status lists of all loads so far, the first included, and "cards" gives
        // the count for each tab in order. "[1,2,3] [4]" with "0 1 0" therefore means a second
        // load for status 4, whose one card is in the middle tab only.
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("cards");
        QTest::addColumn<QString>("printed");

        QTest::newRow("start") << "none" << 0 << "[1,2,3]" << 1 << "2 0 0"
                               << "";
        QTest::newRow("completed on the bar") << "tap" << 1 << "[1,2,3] [4]" << 2 << "0 1 0"
                                              << "Tab 1 pressed again!";
        QTest::newRow("cancelled on the bar") << "tap" << 2 << "[1,2,3] [10]" << 3 << "0 0 1"
                                              << "Tab 2 pressed again!";
        QTest::newRow("the tab shown") << "tap" << 0 << "[1,2,3]" << 1 << "2 0 0"
                                       << "";
        // The swipe moves the page and the tab controller to 1, but the filter stays 1 and no
        // request goes out, so both cards remain in the first tab.
        QTest::newRow("a swipe") << "swipe" << 1 << "[1,2,3]" << 1 << "2 0 0"
                                 << "";
    }

    void tabs()
    {
        QFETCH(QString, gesture);
        QFETCH(int, tab);
        QFETCH(QString, sent);
        QFETCH(int, filter);
        QFETCH(QString, cards);
        QFETCH(QString, printed);

        showPage();
        if (gesture == QLatin1String("tap")) {
            // The console line is awaited before the busy flag, because the page is idle until the
            // tap has been handled and an early look would pass too soon.
            tapTab(tab);
            if (!printed.isEmpty())
                QTRY_VERIFY2(_f->pbx->console.contains(printed), "the tab's second report");
            QTRY_VERIFY2(!_page->isBusy(), "the tab's load answers");
        } else if (gesture == QLatin1String("swipe")) {
            ZKPageView *pages = _page->tabPages();
            // Dragging from near the right edge to near the left one brings in the next page.
            kittest::drag(pages, QPoint(pages->width() - 40, 200), QPoint(40, 200), 12);
            QTRY_COMPARE(pages->page(), tab);
            QTRY_COMPARE(_page->tabController()->index(), tab);
        }
        // A request that should not be sent can only be ruled out by waiting; one arriving in this
        // time would lengthen the list compared next.
        testsupport::expectQuietFor(400ms);
        QCOMPARE(_f->statusLists().join(' '), sent);
        QCOMPARE(Globals::bookingsTabFilter, filter);
        if (printed.isEmpty())
            QVERIFY(!_f->pbx->console.contains(QStringLiteral("pressed again!")));
        // The cards are built for the pages in view; bring each in view.
        QStringList counts;
        // Done after the request and filter checks, since it changes the page in view. The counts
        // are read straight after each jump, with no polling, so the cards must be built by then.
        for (int k = 0; k < 3; ++k) {
            _page->tabPages()->jumpToPage(k);
            counts << QString::number(_page->cardsOfTab(k).size());
        }
        QCOMPARE(counts.join(' '), cards);
        QVERIFY(_f->snacks.isEmpty());
    }

    void streamMessages_data()
    {
        // "loads" includes the first load: 2 means the message caused another, 1 that it did not.
        // "index" is the selection afterwards, where -1 means it was dropped.
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("loads");
        QTest::newRow("reload") << "action=reload" << -1 << 2;
        QTest::newRow("RELOAD_BOOKINGS") << "action=RELOAD_BOOKINGS" << -1 << 2;
        // Drops the selection as a reload does, but sends no request.
        QTest::newRow("show_extensions") << "action=show_extensions" << -1 << 1;
        QTest::newRow("another action") << "action=joined" << 1 << 1;
    }

    void streamMessages()
    {
        QFETCH(QString, message);
        QFETCH(int, index);
        QFETCH(int, loads);
        showPage();
        // Set after the first load to a value other than -1, so that a dropped selection can be
        // told from a kept one.
        Globals::selected_booking_index = 1;
        Globals::app().bookingsStreamController.post(message);
        // Shows that the message was delivered. Without this wait the rows that expect no change
        // could pass before the page had seen it.
        QTRY_VERIFY(_f->pbx->console.contains(
            QStringLiteral("+++++++++++++++++++ 1549: bookings _attachStreamListener(data = ") + message + ")"));
        testsupport::expectQuietFor(300ms);
        QCOMPARE(Globals::selected_booking_index, index);
        QCOMPARE(_f->statusLists().size(), loads);
    }

    // The list as painted: the cards of the upcoming tab, their names and
    // dates, and none on an empty tab.
    void listIsPainted()
    {
        showPage();
        QVERIFY(_f->pbx->console.contains(QStringLiteral("109: Good here")));
        // The request's keys, in their order.
        const auto sent = _f->pbx->sim->log().matching(QStringLiteral("api"), QStringLiteral("/api/hotel"));
        // Exactly one request must be there before front() is read.
        QCOMPARE(sent.size(), std::size_t(1));
        QStringList keys;
        const Json body = sent.front().json();
        for (const auto &item : body.items())
            keys << qs(item.key());
        // Comparing lists checks the order of the keys as well as their presence.
        QCOMPARE(keys, (QStringList{"action", "session", "data"}));
        const QImage full = _f->grab("bookings_list");
        const QStringList texts = bookingtest::textsOf(_page);
        QVERIFY(texts.contains(QStringLiteral("Harbour Lights Hotel")));
        QVERIFY(texts.contains(QStringLiteral("15 Jan 2025")));
        QTRY_COMPARE(_page->cardsOfTab(0).size(), 2);
        QWidget *card = _page->cardsOfTab(0).first();
        // The card's place is translated to window coordinates because the grabbed images show the
        // whole window. The same rectangle is used again on the empty list.
        const QRect cardArea(card->mapTo(_f->window.get(), QPoint(0, 0)), card->size());
        // At least one pixel of the card must not be near white, so a card left blank fails.
        QVERIFY(kittest::countNear(full, Qt::white, 4, cardArea) < cardArea.width() * cardArea.height());

        // 7 is none of the filters 1 to 3 that the tabs set, so the refresh sends an empty status
        // list and no booking comes back.
        Globals::bookingsTabFilter = 7;
        _page->refreshButton()->click();
        QTRY_VERIFY(!_page->isBusy());
        QCOMPARE(_f->statusLists().last(), QStringLiteral("[]"));
        QTRY_COMPARE(_page->cardsOfTab(0).size(), 0);
        const QImage empty = _f->grab("bookings_list_empty");
        // Over 1000 pixels must have changed where the first card was, which shows that it is gone
        // from the screen and not only from the page's list.
        QVERIFY(kittest::countDiffering(full, empty, cardArea, 8) > 1000);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("fault");
        // The number of cards left after a refresh that meets the fault, starting from two.
        QTest::addColumn<int>("cards");
        QTest::addColumn<bool>("snack");
        QTest::addColumn<QString>("printed");
        QTest::newRow("status 500 empties the list") << "500" << 0 << true << "114: Got 500!";
        // An answer without the key and one with a null value are treated alike: the list is
        // emptied and no snack is shown.
        QTest::newRow("no mybookings") << "nolist" << 0 << false << "109: Got null!";
        QTest::newRow("null mybookings") << "null" << 0 << false << "109: Got null!";
        // No answer came, so the two cards loaded earlier stay, whereas a status 500 clears them.
        QTest::newRow("a transport error keeps the list") << "drop" << 2 << true << "129.1: ex=";
        // One booking with a null cost is enough to lose the whole list; the good one beside it is
        // not kept.
        QTest::newRow("a bad booking empties the list") << "bad" << 0 << true << "129.1: ex=";
    }

    void failures()
    {
        QFETCH(QString, fault);
        QFETCH(int, cards);
        QFETCH(bool, snack);
        QFETCH(QString, printed);

        showPage();
        // Two bookings before the fault make an emptied list distinguishable from a kept one. The
        // faults are set after this load so that only the refresh meets them.
        QCOMPARE(_page->bookings().size(), std::size_t(2));
        if (fault == QLatin1String("500"))
            _f->pbx->sim->state<sim::CentralActions>().refuse(QStringLiteral("hotel"), QStringLiteral("GET_MYBOOKINGS"),
                                                              500);
        else if (fault == QLatin1String("nolist"))
            _f->hotel().withoutMyBookings = true;
        else if (fault == QLatin1String("null"))
            _f->pbx->sim->api().answerOnce("POST", QStringLiteral("/api/hotel"),
                                           sim::Response::json({{"mybookings", nullptr}}));
        else if (fault == QLatin1String("drop"))
            _f->hotel().dropNext = 4; // the network layer tries a dropped request again
        else
            _f->hotel().stays.front().booking["cost"] = nullptr;
        // The first load has already printed "109: Good here", which would spoil the last
        // comparison if it were still in the console.
        _f->pbx->console.clear();
        _page->refreshButton()->click();
        QTRY_VERIFY2(_f->pbx->console.contains(printed), qPrintable(printed));
        QTRY_VERIFY(!_page->isBusy());
        // The page's data and its cards are checked separately, since the cards may follow a
        // moment later.
        QCOMPARE(int(_page->bookings().size()), cards);
        QTRY_COMPARE(_page->cardsOfTab(0).size(), cards);
        // An expected snack is polled for; an unexpected one is given 300 ms to appear before the
        // comparison below rules it out.
        if (snack)
            QTRY_COMPARE(_f->snacks, QStringList{hotelErrors::snackText()});
        else
            testsupport::expectQuietFor(300ms);
        QCOMPARE(_f->snacks.isEmpty(), !snack);
        // An answer read whole, with a list or without one, is a good answer.
        QCOMPARE(_f->pbx->console.contains(QStringLiteral("109: Good here")), !snack);
    }

    // Loads are not serialised: an earlier load answering after a later one
    // must not replace the later one's list.
    void latestLoadWins()
    {
        // The delays go to the requests in order: the first load is held for 800 ms and the second
        // is answered at once, so they finish in reverse.
        _f->hotel().delays[QStringLiteral("GET_MYBOOKINGS")] = {800ms, 0ms};
        // showPage() cannot be used here, as it would wait for the first load to finish.
        _page = new MyBookings();
        _f->show(_page);
        // The first request must have reached the service before the refresh, or the two could
        // swap delays.
        QTRY_COMPARE(_f->statusLists().size(), 1);
        // The extra booking tells the answers apart: the later load's list has three entries where
        // init() alone gives two in this tab.
        _f->addBooking(QStringLiteral("b5"), 1, host());
        _page->refreshButton()->click();
        // The page stops being busy with the newest load, even though the earlier one is still
        // unanswered.
        QTRY_VERIFY2(!_page->isBusy(), "the second load answers first");
        QCOMPARE(_page->bookings().size(), std::size_t(3));
        // Longer than the 800 ms delay, so the late answer has arrived by the time the list is
        // compared again.
        testsupport::expectQuietFor(1200ms);
        QCOMPARE(_page->bookings().size(), std::size_t(3));
        QTRY_COMPARE(_page->cardsOfTab(0).size(), 3);
    }

    // A card opens its booking's detail; "reload" while it shows drops the
    // selection, so the empty screen shows at once; the back arrow returns
    // to the list.
    void detailAndBack()
    {
        showPage();
        // The second card stands for b2, so the selected index becomes 1.
        kittest::tap(_page->cardsOfTab(0).at(1));
        QTRY_VERIFY(_page->detail());
        QCOMPARE(_page->detail()->bookingId, QStringLiteral("b2"));
        QCOMPARE(Globals::currentBookingScreen, QStringLiteral("MYBOOKING_DETAIL"));
        QCOMPARE(Globals::selected_booking_index, 1);
        QVERIFY(_page->backButton()->isVisible());

        // The screen name still asks for the detail, but with the index at -1 there is no booking
        // to show in it.
        Globals::app().bookingsStreamController.post(busMessage(BusAction::reload));
        QTRY_VERIFY(qobject_cast<ZKEmptyScreen5 *>(_page->shownScreen()));
        QCOMPARE(Globals::selected_booking_index, -1);
        QVERIFY(_f->pbx->console.contains(
            QStringLiteral("+++++++++++++++++++ 1549: bookings _attachStreamListener(data = action=reload)")));
        QTRY_VERIFY(!_page->isBusy());
        // Checked again after the load: the list is filled now, yet the dropped selection does not
        // come back by itself.
        QVERIFY(qobject_cast<ZKEmptyScreen5 *>(_page->shownScreen()));
        const QImage shot = _f->grab("bookings_empty_screen");
        QVERIFY(kittest::countNear(shot, Qt::white, 0) < shot.width() * shot.height() / 2);

        kittest::tap(_page->backButton());
        QTRY_COMPARE(_page->shownScreen()->objectName(), QStringLiteral("bookingsList"));
        QCOMPARE(Globals::currentBookingScreen, QString());
        QVERIFY(!_page->backButton()->isVisible());
        QTRY_COMPARE(_page->cardsOfTab(0).size(), 2);
    }

    // Made while the name is the detail and the index beyond the list: the
    // empty screen, then the detail once a load has filled the list.
    void detailOnceLoaded()
    {
        // Both globals are set before the page exists, so it starts on the detail with index 1
        // into a list that is still empty.
        Globals::currentBookingScreen = QStringLiteral("MYBOOKING_DETAIL");
        Globals::selected_booking_index = 1;
        // Holding the answer for half a second leaves time to observe the empty screen before the
        // detail replaces it.
        _f->hotel().delays[QStringLiteral("GET_MYBOOKINGS")] = {500ms};
        _page = new MyBookings();
        _f->show(_page);
        QTRY_VERIFY(qobject_cast<ZKEmptyScreen5 *>(_page->shownScreen()));
        QTRY_VERIFY2(_page->detail(), "the detail once the list holds the booking");
        // Index 1 of the loaded list is b2, so the selection made beforehand is applied to it.
        QCOMPARE(_page->detail()->bookingId, QStringLiteral("b2"));
    }

    void addButton_data()
    {
        // The flag decides where the button leads: to the dashboard in the page's own place, or to
        // a message that leaves the list showing.
        QTest::addColumn<bool>("inApp");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("posted");
        QTest::newRow("in the app") << true << "DashboardScreen"
                                    << "";
        QTest::newRow("on the web") << false << "bookingsList"
                                    << "action=show_add_booking";
    }

    void addButton()
    {
        QFETCH(bool, inApp);
        QFETCH(QString, screen);
        QFETCH(QString, posted);
        Globals::bookingUseApp = inApp;
        // A name that is not empty lets the test see whether it is moved to the previous screen's
        // name or left alone.
        Globals::currentBookingScreen = QStringLiteral("BOOKING_SCREEN_CHECKOUT");
        showPage();
        _page->addButton()->click();
        QTRY_COMPARE(_page->shownScreen()->objectName(), screen);
        if (inApp) {
            QCOMPARE(Globals::currentBookingScreen, QStringLiteral("START_ADD_BOOKING"));
            QCOMPARE(Globals::previousBookingScreen, QStringLiteral("BOOKING_SCREEN_CHECKOUT"));
        } else {
            // Here the page only posts to the home stream, so both screen names must be as they
            // were before the click.
            QTRY_VERIFY(_f->pbx->home.contains(posted));
            QCOMPARE(Globals::currentBookingScreen, QStringLiteral("BOOKING_SCREEN_CHECKOUT"));
            QCOMPARE(Globals::previousBookingScreen, QString());
        }
    }

    // A rebuild applies only the page's own three names: a later screen of
    // the flow ends it in the list.
    void rebuildEndsTheFlow()
    {
        showPage();
        Globals::currentBookingScreen = QStringLiteral("BOOKING_SCREEN_SELECT_ROOM");
        // The name alone is just a global; rebuild() makes the page read it.
        _page->rebuild();
        QTRY_COMPARE(_page->shownScreen()->objectName(), QStringLiteral("SelectRoom"));
        Globals::currentBookingScreen = QStringLiteral("BOOKING_SCREEN_ENTER_GUEST_INFORMATION");
        _page->rebuild();
        // This name is not one the page applies on a rebuild, so the list takes the place of the
        // room selection.
        QTRY_COMPARE(_page->shownScreen()->objectName(), QStringLiteral("bookingsList"));
        QTRY_COMPARE(_page->cardsOfTab(0).size(), 2);
    }

    // The welcome page: the splash picture of the upload server under the
    // panel with the app-start title; without the picture it works as well.
    void welcome_data()
    {
        QTest::addColumn<bool>("picture");
        QTest::newRow("with its picture") << true;
        QTest::newRow("without its picture") << false;
    }

    void welcome()
    {
        QFETCH(bool, picture);
        if (!picture)
            _f->pbx->sim->state<sim::SplashImage>().png.clear();
        // Set before the page is made, since the heading is compared right after it is shown,
        // without polling.
        Globals::introTitle = QStringLiteral("<b>Stay</b> with us");
        auto *page = new AskForLoginHotelBookingTemplate1();
        _f->show(page);
        QCOMPARE(page->heading()->text(), QStringLiteral("<b>Stay</b> with us"));
        // With a picture its arrival is awaited. Without one the request itself is awaited, so the
        // check for a missing picture is not made before the page has even asked.
        if (picture)
            QTRY_VERIFY2(!page->picture()->picture().isNull(), "the splash picture arrives");
        else
            QTRY_VERIFY2(
                _f->pbx->sim->log().count(QStringLiteral("uploads"), QStringLiteral("/splash/quorvel_splash.png")) == 1,
                "the picture was asked for");
        testsupport::expectQuietFor(200ms);
        QCOMPARE(page->picture()->picture().isNull(), !picture);
        QCOMPARE(page->panel()->height(), 216);
        // QRect::bottom() is top plus height minus one, so a panel 216 high at the foot of a 720
        // high window runs from 504 to 719.
        QCOMPARE(page->panel()->geometry().bottom(), 719);

        const QImage shot = _f->grab(picture ? "welcome" : "welcome_without_picture");
        // The areas keep clear of the panel's upper edge: the first ends at row 494, ten above the
        // panel, and the second begins at 549, 45 below its top.
        const QRect above(0, 0, 1280, 720 - 216 - 10);
        const QRect panel(0, 720 - 216 + 45, 1280, 216 - 45);
        // The picture (blue, darkening downwards) fills the page above the panel.
        const int blue = kittest::countNear(shot, QColor(5, 67, 133), 60, above);
        // A tenth of 1280 by 494 is 63232 pixels. The count must exceed that with the picture and
        // must not without it.
        QCOMPARE(blue > above.width() * above.height() / 10, picture);
        QVERIFY(kittest::countNear(shot, ZKPalette::lightFill, 4, panel) > panel.width() * panel.height() / 2);

        kittest::tap(page->loginButton()->button()->button());
        QTRY_VERIFY(_f->pbx->main.contains(QStringLiteral("action=show_login")));
    }

    // The simulator's service answers only a session it issued.
    void unknownSessionIsRefused()
    {
        // Replaced before the page is made, so its very first load carries a session the simulator
        // did not issue.
        Globals::session->sessionId = QStringLiteral("session-SECRET-other");
        // A refused load still ends the busy state and builds the list, so the usual wait works
        // here too.
        showPage();
        QVERIFY(_f->pbx->console.contains(QStringLiteral("114: Got 500!")));
        QVERIFY(_page->bookings().empty());
    }
};

// The .moc include after this line brings in the meta-object code of the test class, which is
// defined in this source file.
QUORVEL_TEST_MAIN(TestBookingList)
#include "tst_booking_list.moc"
