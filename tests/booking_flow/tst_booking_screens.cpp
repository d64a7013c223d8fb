/*
 * Tests the screens between the bookings page and the payment, from the dashboard through detail,
 * rooms and guest details to the checkout. The screens are nested: each shows the next one inside
 * itself, reached with shown(), and the current and previous screen names in Globals decide which.
 * The tests set those names, the cart and the chosen hotel, show one screen through the fixture,
 * tap, and check names, cart and visible texts. Taps change the globals at once, while the widgets
 * follow later, so widget checks wait and most checks of globals do not. Hotels come from the
 * simulated service or from small helpers.
 */
#include "app/globals/globals.h"
#include "app/models/cart/mycart_model.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/app_theme_button.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/hotel_card1.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/hotel_room_card1.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/hotel_model.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/generic_components/hotel_errors.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/main/checkout.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/main/enter_guest_information.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/main/hotel_detail.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/main/select_room.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/tabs/dashboard.h"
#include "app/zeph_kit_core/components/buttons/zk_buttons.h"
#include "app/zeph_kit_core/components/calendar/date_button.h"
#include "app/zeph_kit_core/components/calendar/zk_calender.h"
#include "app/zeph_kit_core/components/custom_texts.h"
#include "app/zeph_kit_core/components/form_fields/kit_text_edit.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "sim/central/hotel_catalog.h"
#include "sim/core/simulator.h"
#include "tests/booking/bookingFixture.h"
#include "tests/booking_flow/flowTestParts.h"
#include "tests/kit1/kit_test_util.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QLabel>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Every text shown below root, in order: the kit's texts, labels and button titles.
QStringList textsOf(const QWidget *root)
{
    // Walks the widgets below root in the order Qt lists the children, which lets a test compare
    // positions in the result.
    QStringList out;
    for (const QWidget *w : root->findChildren<QWidget *>()) {
        // Visibility is judged relative to root, so hidden branches are left out even when root
        // itself is not on the screen.
        if (!w->isVisibleTo(root))
            continue;
        // The chain of else-if gives at most one entry for a widget, even if it fits more than one
        // of the types.
        if (const auto *text = qobject_cast<const BaseText *>(w))
            out << text->text();
        else if (const auto *label = qobject_cast<const QLabel *>(w))
            out << label->text();
        else if (const auto *b = qobject_cast<const ButtonType1 *>(w))
            out << b->title();
    }
    return out;
}

// A room with just the fields the screens show. Its regular and sale price are equal, so a sum
// does not depend on which of them is used.
HotelRoomModel room(const QString &id, double price)
{
    HotelRoomModel r;
    r.id = id;
    r.name = QStringLiteral("Room ") + id;
    r.pricePerNight = price;
    r.salePricePerNight = price;
    return r;
}

// Takes the rooms by value and moves them in, so callers can pass a braced list.
HotelModel hotelWithRooms(std::vector<HotelRoomModel> rooms)
{
    HotelModel hotel = HotelModel::empty();
    hotel.id = QStringLiteral("7");
    hotel.name = QStringLiteral("Quay Hotel");
    // At or above 1000, so that the guest details show the short form "1k+".
    hotel.reviews = QStringLiteral("1500");
    hotel.rooms = std::move(rooms);
    return hotel;
}

// The cart as short texts in its own order: room a with quantity 1 becomes "ax1". A single
// comparison then covers ids, quantities and order.
QStringList cartOrder()
{
    QStringList out;
    for (const auto &[id, item] : Globals::my_cart.items)
        out << id + QLatin1Char('x') + QString::number(item.quantity);
    return out;
}

// Looks once and does not wait, so the caller has to make sure that the screen with the button is
// already shown.
void tapButton(const QWidget *root, const QString &title)
{
    QWidget *b = flowtest::buttonTitled(root, title);
    QVERIFY2(b, qPrintable(title));
    kittest::tap(b);
}

} // namespace

class TestBookingScreens final : public QObject {
    Q_OBJECT
    std::unique_ptr<bookingtest::BookingFixture> fx;

    sim::HotelCatalog &catalog() { return fx->pbx->sim->state<sim::HotelCatalog>(); }

private Q_SLOTS:
    void init()
    {
        fx = std::make_unique<bookingtest::BookingFixture>();
        QVERIFY(fx->start());
    }
    void cleanup()
    {
        // The service is a singleton and would keep pointing at the fixture's navigator after the
        // fixture is gone.
        NavigationService::instance().bind(nullptr);
        fx.reset();
    }

    void dashboardKeepsTheHotelsBeforeABadOne()
    {
        std::vector<Json> hotels = sim::HotelCatalog::sampleHotels(fx->pbx->sim->uploads().url());
        // The sample pictures get the address of this simulator's upload server, so that loading
        // them can be seen in its log.
        Json bad = hotels[1];
        bad["id"] = "bad";
        // A price as text where the model expects a number makes this hotel unreadable.
        bad["rooms"][0]["pricePerNight"] = "120";
        // The bad one stands in the middle: the hotel before it is kept, and the good one after it
        // is dropped along with it.
        catalog().hotels = std::vector<Json>{hotels[0], bad, hotels[1]};
        auto *dashboard = new DashboardScreen();
        fx->show(dashboard);
        QTRY_VERIFY_WITH_TIMEOUT(!dashboard->isBusy(), 5000);
        QCOMPARE(dashboard->hotels().size(), 1u);
        QTRY_COMPARE_WITH_TIMEOUT(dashboard->findChildren<HotelCard1 *>().size(), 1, 2000);
        // One snack for the whole list, although part of it is shown.
        QCOMPARE(fx->snacks, QStringList{hotelErrors::snackText()});
        // The exception is caught and written to the console instead of leaving the loader
        // running.
        QVERIFY(fx->pbx->console.contains(QStringLiteral("129.1: ex=")));
        // GET_HOTELS carries the action and the session only.
        const auto asked = fx->pbx->sim->log().matching(QStringLiteral("api"), QStringLiteral("/api/hotel"));
        QCOMPARE(asked.size(), 1u);
        const Json body = Json::parse(asked.front().body.toStdString());
        // The exact size is checked as well, so an added field would fail the test even with both
        // expected ones there.
        QCOMPARE(body.size(), 2u);
        QVERIFY(body.contains("action") && body.contains("session"));
        // Its picture comes from the simulator's upload server.
        QTRY_VERIFY_WITH_TIMEOUT(
            fx->pbx->sim->log().count(QStringLiteral("uploads"), QStringLiteral("/images/hotels/1.png")) >= 1, 3000);
        const QImage shot = fx->grab(QStringLiteral("dashboard-one-hotel"));
        QVERIFY(kittest::countNear(shot, ZKPalette::lightFill, 2) > 1000);
    }

    // A list of hotels that is null, or no list at all, is a good answer
    // without hotels: no error snack.
    void dashboardWithoutAListOfHotels_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("null") << QByteArray(R"({"hotels":null})");
        QTest::newRow("absent") << QByteArray(R"({})");
    }
    void dashboardWithoutAListOfHotels()
    {
        QFETCH(QByteArray, answer);
        // Has to be set before the dashboard is built, since it applies to the next request, and
        // the dashboard asks for the hotels on its own.
        fx->pbx->sim->api().answerOnce("POST", QStringLiteral("/api/hotel"),
                                       sim::Response::json(Json::parse(answer.toStdString())));
        auto *dashboard = new DashboardScreen();
        fx->show(dashboard);
        QTRY_VERIFY_WITH_TIMEOUT(!dashboard->isBusy(), 5000);
        // Both lines are expected: the null is noticed, and loading still goes on along the good
        // path.
        QVERIFY(fx->pbx->console.contains(QStringLiteral("109: Got null!")));
        QVERIFY(fx->pbx->console.contains(QStringLiteral("109: Good here")));
        QVERIFY(dashboard->hotels().empty());
        // A snack could come after loading has ended, so the test waits a little before it
        // compares with none.
        testsupport::expectQuietFor(300ms);
        QCOMPARE(fx->snacks, QStringList());
    }

    void dashboardDatesComeFromTheCalendar()
    {
        // Fixed days, so that the weekday names in the expected text are known: 14 December 2026
        // is a Monday.
        Globals::selected_booking_checkin_date = QDateTime(QDate(2026, 12, 14), QTime(18, 30));
        Globals::selected_booking_checkout_date = QDateTime(QDate(2026, 12, 15), QTime(18, 30));
        auto *dashboard = new DashboardScreen();
        fx->show(dashboard);
        ZKNavigator *navigator = fx->navigator;
        QTRY_VERIFY_WITH_TIMEOUT(!dashboard->isBusy(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(textsOf(dashboard).contains(QStringLiteral("Mon, Dec 14 - Tue, Dec 15")), 2000);
        QVERIFY(textsOf(dashboard).contains(QStringLiteral("1 Room - 1 Adult - 2 Child")));

        // A finished range sets both days, closes the sheet and rebuilds.
        dashboard->openCalendarPicker();
        // The sheet lies as a second route above the page.
        QCOMPARE(navigator->depth(), 2);
        auto *calendar = navigator->topRoute()->findChild<ZKCalender *>();
        QVERIFY(calendar);
        // The cells are filled in after the sheet opens; dayCell would find none before that.
        QTRY_VERIFY_WITH_TIMEOUT(!calendar->findChildren<DateButton *>().isEmpty(), 2000);
        QVERIFY(flowtest::dayCell(calendar, 20) && flowtest::dayCell(calendar, 23));
        // The calendar chooses the month it opens on, so the expected days are built from a cell's
        // year and month, read before the calendar closes.
        const QDate month = flowtest::dayCell(calendar, 20)->date().date();
        kittest::tap(flowtest::dayCell(calendar, 20));
        kittest::tap(flowtest::dayCell(calendar, 23));
        QTRY_COMPARE_WITH_TIMEOUT(navigator->depth(), 1, 2000);
        // The days alone are compared; the times stored with them are left open.
        QCOMPARE(Globals::selected_booking_checkin_date.date(), QDate(month.year(), month.month(), 20));
        QCOMPARE(Globals::selected_booking_checkout_date.date(), QDate(month.year(), month.month(), 23));
        QTRY_VERIFY_WITH_TIMEOUT(textsOf(dashboard).contains(DashboardScreen::stayText()), 2000);
        // The text has to be built from the globals again, so the new days survive a rebuild and
        // are not just painted once.
        dashboard->rebuild();
        QTRY_VERIFY_WITH_TIMEOUT(textsOf(dashboard).contains(DashboardScreen::stayText()), 2000);
        QVERIFY(DashboardScreen::stayText().contains(QStringLiteral(" 20 - ")));

        // The counts of the guests' sheet are kept nowhere.
        dashboard->openRoomAndGuestSelector();
        QCOMPARE(navigator->depth(), 2);
        // Closed from outside, without confirming anything in the sheet.
        NavigationService::instance().closePopup(navigator->topRoute());
        QTRY_COMPARE_WITH_TIMEOUT(navigator->depth(), 1, 2000);
        QVERIFY(textsOf(dashboard).contains(QStringLiteral("1 Room - 1 Adult - 2 Child")));
    }

    void hotelTapEmptiesTheCartAndShowsItsDetail()
    {
        // Two rooms from an earlier visit: choosing a hotel must not carry them over into the new
        // booking.
        Globals::my_cart.updateItem(room(QStringLiteral("a"), 100), 1);
        Globals::my_cart.updateItem(room(QStringLiteral("b"), 80), 2);
        Globals::currentBookingScreen = QStringLiteral("START_ADD_BOOKING");
        auto *dashboard = new DashboardScreen();
        fx->show(dashboard);
        // Both of the catalog's sample hotels; the first card is hotel "1".
        QTRY_COMPARE_WITH_TIMEOUT(dashboard->findChildren<HotelCard1 *>().size(), 2, 5000);
        kittest::tap(dashboard->findChildren<HotelCard1 *>().front()->card());
        // Checked without a wait: the cart is emptied within the tap, before the detail screen is
        // built.
        QVERIFY(Globals::my_cart.items.empty());
        QCOMPARE(Globals::selected_booking_hotel.id, QStringLiteral("1"));
        QCOMPARE(Globals::currentBookingScreen, QStringLiteral("BOOKING_SCREEN_HOTEL_DETAIL"));
        // The name set before the tap has moved to the previous screen, so "Back" can return to
        // it.
        QCOMPARE(Globals::previousBookingScreen, QStringLiteral("START_ADD_BOOKING"));
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<HotelDetail *>(dashboard->shown()), 2000);
        auto *detail = static_cast<HotelDetail *>(dashboard->shown());
        const QStringList texts = textsOf(detail);
        QVERIFY(texts.contains(QStringLiteral("$0.0")));
        // Compares positions in the list of texts, which stands in for the order of the sections
        // on the page.
        QVERIFY(texts.indexOf(QStringLiteral("Highlights")) < texts.indexOf(QStringLiteral("Amenities")));
        QVERIFY(texts.indexOf(QStringLiteral("Amenities")) < texts.indexOf(QStringLiteral("Cancellation Policy.")));
        QVERIFY(texts.indexOf(QStringLiteral("Cancellation Policy.")) <
                texts.indexOf(QStringLiteral("Other Policies")));
        QVERIFY(texts.contains(QStringLiteral("Similar")) && texts.contains(QStringLiteral("Reviews")));
        // The "Similar" heading is there, but no hotel cards below it.
        QVERIFY(detail->findChildren<HotelCard1 *>().isEmpty());
        // The accent of its buttons is painted.
        QVERIFY(kittest::countNear(fx->grab(QStringLiteral("hotel-detail")), ZKPalette::accent, 4) > 1000);

        // "Select Room" shows the rooms in the detail's place.
        tapButton(detail, QStringLiteral("Select Room"));
        QCOMPARE(Globals::currentBookingScreen, QStringLiteral("BOOKING_SCREEN_SELECT_ROOM"));
        // The rooms are shown by the detail, not by the dashboard, so the chain is now dashboard,
        // detail, rooms.
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<SelectRoom *>(detail->shown()), 2000);
        QCOMPARE(static_cast<SelectRoom *>(detail->shown())->cards().size(), 2);
    }

    // The screen name asks for the detail, but no hotel has been chosen in this test. The
    // dashboard then falls back to its own list instead of a detail without content.
    void dashboardWithoutAHotelShowsItself()
    {
        Globals::currentBookingScreen = QStringLiteral("BOOKING_SCREEN_HOTEL_DETAIL");
        auto *dashboard = new DashboardScreen();
        fx->show(dashboard);
        QTRY_VERIFY_WITH_TIMEOUT(!dashboard->findChildren<HotelCard1 *>().isEmpty(), 5000);
        QVERIFY(!dashboard->findChild<HotelDetail *>());
    }

    void nextPutsTheRoomInTheCartOnce()
    {
        const HotelRoomModel a = room(QStringLiteral("a"), 100);
        const HotelRoomModel b = room(QStringLiteral("b"), 80);
        Globals::selected_booking_hotel = hotelWithRooms({a, b});
        // Room a is in the cart already, with 3. The button must set it to 1, neither adding to
        // the 3 nor leaving it.
        Globals::my_cart.updateItem(a, 3);
        Globals::my_cart.updateItem(b, 1);
        Globals::currentBookingScreen = QStringLiteral("BOOKING_SCREEN_SELECT_ROOM");
        auto *rooms = new SelectRoom();
        fx->show(rooms);
        kittest::tap(rooms->cards().front()->nextButton()->button());
        // Room b is untouched, and a keeps its place in front of it.
        QCOMPARE(cartOrder(), QStringList({"ax1", "bx1"}));
        QCOMPARE(Globals::selected_booking_hotel_room.id, QStringLiteral("a"));
        QVERIFY(fx->pbx->console.contains(QStringLiteral("roomCountCallback: (value=1)")));
        QCOMPARE(Globals::currentBookingScreen, QStringLiteral("BOOKING_SCREEN_ENTER_GUEST_INFORMATION"));
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<EnterGuestInformation *>(rooms->shown()), 2000);
        const QStringList texts = textsOf(rooms->shown());
        QVERIFY(texts.contains(QStringLiteral("(1k+ Reviews)")));
        // One night of a at 100 and of b at 80 makes 180; with the old quantity of 3 for a it
        // would be 380.
        QVERIFY(texts.contains(QStringLiteral("USD 180.0")));
        QVERIFY(texts.contains(QStringLiteral("1")) && texts.contains(QStringLiteral("Night")));
        // The accent of its buttons is painted.
        QVERIFY(kittest::countNear(fx->grab(QStringLiteral("guest-details")), ZKPalette::accent, 4) > 1000);
    }

    void reviewsLabel_data()
    {
        QTest::addColumn<QString>("reviews");
        QTest::addColumn<QString>("label");
        // 1000 is the first value to be shortened, and 999 the last that is shown in full.
        QTest::newRow("1000") << "1000"
                              << "1k+";
        QTest::newRow("1500") << "1500"
                              << "1k+";
        QTest::newRow("999") << "999"
                             << "999";
        // A text that is not a whole number is passed through as it is, and so is an empty one.
        QTest::newRow("not whole") << "1.2k"
                                   << "1.2k";
        QTest::newRow("empty") << ""
                               << "";
    }
    void reviewsLabel()
    {
        QFETCH(QString, reviews);
        QFETCH(QString, label);
        QCOMPARE(EnterGuestInformation::reviewsLabel(reviews), label);
    }

    void guestFormStartsEmptyOnEveryBuild()
    {
        Globals::selected_booking_hotel = hotelWithRooms({room(QStringLiteral("a"), 100)});
        Globals::currentBookingScreen = QStringLiteral("BOOKING_SCREEN_ENTER_GUEST_INFORMATION");
        auto *guests = new EnterGuestInformation();
        fx->show(guests);
        // The first field of the form, kept to recognise the old form after the rebuild.
        KitTextEdit *name = guests->findChild<KitTextEdit *>();
        QVERIFY(name);
        QTest::keyClicks(name, QStringLiteral("Ada"));
        QCOMPARE(name->toPlainText(), QStringLiteral("Ada"));
        guests->rebuild();
        // A different first field shows that the form was built again. The old pointer may be gone
        // by now, so it is compared and not used.
        QTRY_VERIFY_WITH_TIMEOUT(guests->shown() && guests->shown()->findChild<KitTextEdit *>() != name, 2000);
        // What was typed is not carried over: the new form starts empty in all its fields.
        for (KitTextEdit *field : guests->shown()->findChildren<KitTextEdit *>())
            QVERIFY(field->toPlainText().isEmpty());
    }

    void removingRooms_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<int>("removals");
        // With a price of 100 the cart is worth something until the second removal.
        QTest::newRow("the last room moves to the rooms") << 100.0 << 2;
        // With a price of 0, what is left after the first removal is worth 0, just like an empty
        // cart, so the page moves on although room b is still there.
        QTest::newRow("zero prices: the first already moves") << 0.0 << 1;
    }
    void removingRooms()
    {
        QFETCH(double, price);
        QFETCH(int, removals);
        Globals::my_cart.updateItem(room(QStringLiteral("a"), price), 1);
        Globals::my_cart.updateItem(room(QStringLiteral("b"), price), 2);
        // Starts in the middle of the flow, with the names as they stand after the guest details.
        Globals::currentBookingScreen = QStringLiteral("BOOKING_SCREEN_CHECKOUT");
        Globals::previousBookingScreen = QStringLiteral("BOOKING_SCREEN_ENTER_GUEST_INFORMATION");
        auto *checkout = new Checkout();
        fx->show(checkout);
        QVERIFY(textsOf(checkout).contains(QStringLiteral(" (1 Rooms)")));
        QVERIFY(textsOf(checkout).contains(QStringLiteral(" (2 Rooms)")));
        QVERIFY(textsOf(checkout).contains(QStringLiteral("Packaging charges")));
        // Counts texts that are exactly "$10"; a price such as "$100" does not add to it.
        QCOMPARE(textsOf(checkout).count(QStringLiteral("$10")), 5);
        // The accent of its buttons is painted.
        QVERIFY(kittest::countNear(fx->grab(QStringLiteral("checkout")), ZKPalette::accent, 4) > 1000);
        for (int i = 0; i < removals; ++i) {
            // The rows are built again after a removal, so the buttons are looked up anew on each
            // pass.
            QTRY_VERIFY_WITH_TIMEOUT(!checkout->shown()->findChildren<QWidget *>(QStringLiteral("Remove")).isEmpty(),
                                     2000);
            // The first button belongs to room a, which was put in the cart first.
            kittest::tap(checkout->shown()->findChildren<QWidget *>(QStringLiteral("Remove")).front());
            // Holds for a removal that does not end the checkout: the page stays and shows one row
            // fewer.
            if (i + 1 < removals) {
                QCOMPARE(Globals::currentBookingScreen, QStringLiteral("BOOKING_SCREEN_CHECKOUT"));
                // The room removed is the one gone; the other stays, found under its own id.
                QVERIFY(!Globals::my_cart.items.contains(QStringLiteral("a")));
                QCOMPARE(Globals::my_cart.items.size(), 1u);
                QCOMPARE(Globals::my_cart.items.find(QStringLiteral("b"))->room.id, QStringLiteral("b"));
                QTRY_COMPARE_WITH_TIMEOUT(checkout->shown()->findChildren<QWidget *>(QStringLiteral("CartRow")).size(),
                                          1, 2000);
            }
        }
        // After the last removal of the row, the flow goes to the rooms, and the checkout becomes
        // the previous screen.
        QCOMPARE(Globals::currentBookingScreen, QStringLiteral("BOOKING_SCREEN_SELECT_ROOM"));
        QCOMPARE(Globals::previousBookingScreen, QStringLiteral("BOOKING_SCREEN_CHECKOUT"));
        // The checkout does not swap the screen itself; it asks the bookings page with a single
        // reload.
        QTRY_COMPARE_WITH_TIMEOUT(fx->bookingsStream, QStringList{QStringLiteral("action=reload")}, 2000);
        // Not built again: the rows shown stay until the bookings page moves on.
        QWidget *shown = checkout->shown();
        testsupport::expectQuietFor(100ms);
        // The same widget as before the quiet time, so no rebuild came in between.
        QCOMPARE(checkout->shown(), shown);
        // Two removals leave no entry, and one removal leaves room b. The cast matches the
        // unsigned type of size().
        QCOMPARE(Globals::my_cart.items.size(), std::size_t(2 - removals));
        QVERIFY(!Globals::my_cart.items.contains(QStringLiteral("a")));
    }

    void backTwiceShowsTheRooms()
    {
        const HotelRoomModel a = room(QStringLiteral("a"), 100);
        Globals::selected_booking_hotel = hotelWithRooms({a});
        Globals::currentBookingScreen = QStringLiteral("BOOKING_SCREEN_SELECT_ROOM");
        auto *rooms = new SelectRoom();
        fx->show(rooms);
        // Goes through the screens by tapping, so that the previous screen name is set by the flow
        // itself.
        kittest::tap(rooms->cards().front()->nextButton()->button());
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<EnterGuestInformation *>(rooms->shown()), 2000);
        // Each screen found here lives inside the one before it: the guest details in the rooms,
        // and the checkout in the guest details.
        auto *guests = static_cast<EnterGuestInformation *>(rooms->shown());
        tapButton(guests, QStringLiteral("Check out"));
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<Checkout *>(guests->shown()), 2000);
        auto *checkout = static_cast<Checkout *>(guests->shown());
        QVERIFY(textsOf(checkout).contains(QStringLiteral("Room a")));

        tapButton(checkout, QStringLiteral("Back"));
        // Back makes the previous name the current one and empties the previous, so one step is
        // remembered and not a whole history.
        QCOMPARE(Globals::currentBookingScreen, QStringLiteral("BOOKING_SCREEN_ENTER_GUEST_INFORMATION"));
        QCOMPARE(Globals::previousBookingScreen, QString());
        // Looked up through rooms again instead of using guests, as going back may have built the
        // guest details anew.
        QTRY_VERIFY_WITH_TIMEOUT(rooms->findChild<EnterGuestInformation *>() &&
                                     !rooms->findChild<EnterGuestInformation *>()->findChild<Checkout *>(),
                                 2000);
        tapButton(rooms->findChild<EnterGuestInformation *>(), QStringLiteral("Back"));
        // The second Back finds no previous name, so the current one becomes empty too.
        QCOMPARE(Globals::currentBookingScreen, QString());
        QCOMPARE(Globals::previousBookingScreen, QString());
        // With an empty screen name the rooms screen shows its own content again: the one room of
        // the hotel.
        QTRY_VERIFY_WITH_TIMEOUT(!rooms->findChild<EnterGuestInformation *>() && rooms->cards().size() == 1, 2000);
        // The accent of its buttons is painted.
        QVERIFY(kittest::countNear(fx->grab(QStringLiteral("rooms-again")), ZKPalette::accent, 4) > 1000);
    }
};

QUORVEL_TEST_MAIN(TestBookingScreens)
#include "tst_booking_screens.moc"
