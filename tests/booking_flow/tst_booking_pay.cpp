/*
 * Tests the payment page and the request it sends, from the cart and dates in Globals to the stays
 * the simulated hotel service stores. payPage fills those globals and shows a page, choose picks a
 * payment method, and the tests then watch the messages on the home stream, the error snacks, the
 * console and the service's recorded requests. An accepted booking is announced with
 * RELOAD_BOOKINGS, a refused one with a snack while the page is there, and a cancelled one sends
 * no booking. A few tests skip the page and check the request builder or the service's own checks
 * directly. Each test gets a fresh fixture.
 */
#include "app/globals/common.h"
#include "app/globals/globals.h"
#include "app/globals/logger.h"
#include "app/models/cart/mycart_model.h"
#include "app/models/sessionModel.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/add_booking_request.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/hotel_model.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/generic_components/hotel_errors.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/main/make_payment.h"
#include "app/zeph_kit_core/components/form_fields/kit_text_edit.h"
#include "app/zeph_kit_core/components/loader/loader1.h"
#include "app/zeph_kit_core/components/payment_gateway_sections/payment_gateway_section2.h"
#include "app/zeph_kit_core/extensions/widget_extension/gesture_extension.h"
#include "platform/prefs/fake_preferences.h"
#include "sim/central/hotel_catalog.h"
#include "sim/core/request_log.h"
#include "tests/booking/bookingFixture.h"
#include "tests/kit1/kit_test_util.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QPointer>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Parses the JSON the simulated service would hand out, so the tests use the same ids and rooms as
// the app. Index 0 is hotel "1" and index 1 is hotel "2"; at() throws beyond the end.
HotelModel servedHotel(sim::Simulator &sim, std::size_t index)
{
    return HotelModel::fromJson(sim.state<sim::HotelCatalog>().served(sim).at(index));
}

// The result refers into the given hotel, which must outlive it.
const HotelRoomModel &roomOf(const HotelModel &hotel, const QString &id)
{
    for (const HotelRoomModel &room : hotel.rooms)
        if (room.id == id)
            return room;
    // An unknown id is a mistake in the test itself; qFatal ends the run, so no value has to be
    // returned here.
    qFatal("no room %s", qPrintable(id));
}

// Counts whole messages that are equal, not messages that contain the text. The cast gives a plain
// int to compare with literals.
int count(const QStringList &messages, const QString &message)
{
    return int(messages.count(message));
}

} // namespace

class TestBookingPay final : public QObject {
    Q_OBJECT
    std::unique_ptr<bookingtest::BookingFixture> fx;

    sim::HotelCatalog &catalog() { return fx->pbx->sim->state<sim::HotelCatalog>(); }

    // The payment page over the cart: rooms 102 (1) and 101 (2) of hotel 1,
    // from 14 to 16 March 2025.
    MakePayment *payPage()
    {
        // The globals are filled before the page is built. Room 102 goes in before 101 so that a
        // request sorted by id would differ from one in cart order.
        const HotelModel hotel = servedHotel(*fx->pbx->sim, 0);
        Globals::selected_booking_hotel = hotel;
        // Lets a test call payPage twice and get the same cart both times.
        Globals::my_cart.items.clear();
        Globals::my_cart.updateItem(roomOf(hotel, QStringLiteral("102")), 1);
        Globals::my_cart.updateItem(roomOf(hotel, QStringLiteral("101")), 2);
        // The hours differ on purpose, late in the evening and early in the morning: only the days
        // may reach the request.
        Globals::selected_booking_checkin_date = QDateTime(QDate(2025, 3, 14), QTime(23, 59));
        Globals::selected_booking_checkout_date = QDateTime(QDate(2025, 3, 16), QTime(8, 0));
        auto *page = new MakePayment();
        fx->show(page);
        return page;
    }

    // Checks for busy straight after the tap, without waiting, so the page has to block further
    // choices within the tap itself and not when the request goes out.
    static void choose(MakePayment *page, PaymentGateway method)
    {
        kittest::tap(page->methods()->row(method));
        QVERIFY(page->isBusy());
    }

private Q_SLOTS:
    void init()
    {
        fx = std::make_unique<bookingtest::BookingFixture>();
        QVERIFY(fx->start());
    }
    void cleanup() { fx.reset(); }

    void dayTextIsTheLocalDate_data()
    {
        QTest::addColumn<QDateTime>("stored");
        QTest::addColumn<QString>("sent");
        // In a zone five hours behind UTC this moment is already 04:59 on the 15th in UTC, so a
        // conversion would send the wrong day.
        QTest::newRow("a minute before midnight") << QDateTime(QDate(2025, 3, 14), QTime(23, 59)) << "2025-03-14";
        // The opposite case: nine hours ahead of UTC this is still 15:30 on the 14th there.
        QTest::newRow("half past midnight") << QDateTime(QDate(2025, 3, 15), QTime(0, 30)) << "2025-03-15";
        // Month and day must be padded with zeros to two digits.
        QTest::newRow("single digits") << QDateTime(QDate(2025, 1, 5), QTime(12, 0)) << "2025-01-05";
    }
    // Run in two zones far apart (see CMakeLists.txt): the local date, never UTC's.
    void dayTextIsTheLocalDate()
    {
        QFETCH(QDateTime, stored);
        QFETCH(QString, sent);
        QCOMPARE(addBookingRequest::dayText(stored), sent);
    }

    void acceptedBookingAsksForTheBookings()
    {
        // Holds the answer back long enough for the loader to be seen and grabbed.
        catalog().addBookingDelay = 300ms;
        MakePayment *page = payPage();
        choose(page, PaymentGateway::cashOnDelivery);
        // The loader takes the place of the choices while the request runs.
        QTRY_VERIFY_WITH_TIMEOUT(page->findChild<ZKLoader1 *>() && !page->methods(), 1000);
        QVERIFY(kittest::countNear(fx->grab(QStringLiteral("payment-loader")), ZKPalette::black, 4) > 50);
        // Exactly one message: a second would load the bookings twice.
        QTRY_COMPARE_WITH_TIMEOUT(count(fx->pbx->home, QStringLiteral("action=RELOAD_BOOKINGS")), 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isBusy() && page->methods(), 2000);

        // Two objects in cart order, one hotel, integer quantities, the local days.
        QCOMPARE(catalog().addBookingRequests.size(), 1u);
        const Json expected = Json::parse(R"([
            {"hotel_id": "1", "room_id": "102", "quantity": 1, "checkin_date": "2025-03-14", "checkout_date": "2025-03-16"},
            {"hotel_id": "1", "room_id": "101", "quantity": 2, "checkin_date": "2025-03-14", "checkout_date": "2025-03-16"}
        ])");
        // Compared as text, because JSON numbers compare by value: 1 equals 1.0 with ==, while the
        // dumps differ.
        QCOMPARE(qs(catalog().addBookingRequests.front()["data"].dump()), qs(expected.dump()));
        QVERIFY(catalog().addBookingRequests.front()["username"] == Json("ann"));
        // The simulator keeps both as upcoming bookings of ann.
        QCOMPARE(fx->hotel().stays.size(), 2u);
        // Two rooms in one request become two stays, one for each object in the data list.
        for (const auto &stay : fx->hotel().stays) {
            QCOMPARE(stay.username, QStringLiteral("ann"));
            QVERIFY(stay.booking["status"] == Json(2));
        }
        // The cart and the flow stay as they were.
        QCOMPARE(Globals::my_cart.items.size(), 2u);
        // No snack on success; the page leaves it to the bookings list to show the result.
        QVERIFY(fx->snacks.isEmpty());
        QVERIFY2(fx->problems().isEmpty(), qPrintable(fx->problems().join('\n')));
    }

    // items takes the hotel apart from the cart, so hotel_id comes from the argument and room_id
    // from the cart's entry. With rooms of hotels 1 and 2 in the cart and hotel 2 passed in, both
    // objects carry "2".
    void hotelSelectedLastGoesInEveryItem()
    {
        const HotelModel first = servedHotel(*fx->pbx->sim, 0);
        const HotelModel second = servedHotel(*fx->pbx->sim, 1);
        MyCartModel cart;
        cart.updateItem(first.rooms.front(), 1);
        cart.updateItem(second.rooms.front(), 3);
        const Json items = addBookingRequest::items(second, cart, QDateTime(QDate(2025, 3, 14), QTime(9, 0)),
                                                    QDateTime(QDate(2025, 3, 15), QTime(9, 0)));
        QCOMPARE(items.size(), 2u);
        QVERIFY(items[0]["hotel_id"] == Json("2"));
        QVERIFY(items[1]["hotel_id"] == Json("2"));
        QVERIFY(items[0]["room_id"] == Json("101"));
        // The quantity must stay a JSON integer; the service refuses it as text, as the table of
        // serviceChecksTheBody shows.
        QVERIFY(items[1]["quantity"].is_number_integer());
    }

    // Each row changes one value of a body that otherwise fits the catalog, so the refusal can be
    // put down to that value.
    void serviceChecksTheBody_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("status");
        QTest::newRow("a room of another hotel") << "room_id=201" << 400;
        QTest::newRow("a quantity as text") << "quantity=text" << 400;
        QTest::newRow("no rooms") << "quantity=0" << 400;
        QTest::newRow("a day not yyyy-MM-dd") << "checkin_date=14/03/2025" << 400;
        QTest::newRow("out before in") << "checkout_date=2025-03-13" << 400;
        QTest::newRow("a session the service never issued") << "sessionId=forged" << 401;
    }
    void serviceChecksTheBody()
    {
        QFETCH(QString, change);
        QFETCH(int, status);
        // Splits at the first equals sign: "checkin_date=14/03/2025" gives the field checkin_date
        // and the value 14/03/2025.
        const QString key = change.section(QLatin1Char('='), 0, 0);
        const QString value = change.section(QLatin1Char('='), 1);
        Json item = {{"hotel_id", "1"},
                     {"room_id", "101"},
                     {"quantity", 1},
                     {"checkin_date", "2025-03-14"},
                     {"checkout_date", "2025-03-15"}};
        Json body = {{"action", "ADD_BOOKING"}, {"session", Globals::session->toJson()}, {"data", Json::array()}};
        // The session sits in the body itself, the other fields in the single item, so the change
        // goes to a different object.
        if (key == QLatin1String("sessionId"))
            body["session"]["sessionId"] = ss(value);
        else if (key == QLatin1String("quantity"))
            item["quantity"] = value == QLatin1String("text") ? Json("1") : Json(value.toInt());
        else
            item[ss(key)] = ss(value);
        // Added after the change, since push_back stores a copy that later edits to item would not
        // reach.
        body["data"].push_back(item);
        // Sent past the payment page, which would not build such bodies from its cart.
        const Json result = testsupport::await(common::httpApi(QStringLiteral("hotel"), body), "ADD_BOOKING");
        QCOMPARE(common::statusOf(result), status);
        // A refusal must leave no trace: the item is checked before a stay is stored.
        QVERIFY(fx->hotel().stays.empty());
    }

    void refusedBookingShowsTheSnack_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("stall");
        QTest::addColumn<bool>("emptyCart");
        // The status decides, not the body: even 201, with a body that reports success, counts as
        // a refusal.
        QTest::newRow("201 with a success body") << 201 << false << false;
        QTest::newRow("500 with a success body") << 500 << false << false;
        QTest::newRow("no answer: the time-out") << 0 << true << false;
        QTest::newRow("empty cart: nothing sent") << 0 << false << true;
    }
    void refusedBookingShowsTheSnack()
    {
        QFETCH(int, status);
        QFETCH(bool, stall);
        QFETCH(bool, emptyCart);
        // 0 in the table means that the catalog's own status stays in place.
        if (status)
            catalog().addBookingStatus = status;
        catalog().addBookingStalls = stall;
        // Shortened so that the stalled request gives up soon and the 5 s wait below is enough.
        common::httpApiTimeout = 300ms;
        MakePayment *page = payPage();
        // Emptied after the page is shown, so the cart has to be read when the method is chosen
        // and not when the page is built.
        if (emptyCart)
            Globals::my_cart.items.clear();
        choose(page, PaymentGateway::paypal);
        QTRY_COMPARE_WITH_TIMEOUT(fx->snacks, QStringList{hotelErrors::snackText()}, 5000);
        // After a refusal the choices come back, so the user can try again.
        QTRY_VERIFY_WITH_TIMEOUT(!page->isBusy() && page->methods(), 2000);
        QCOMPARE(count(fx->pbx->home, QStringLiteral("action=RELOAD_BOOKINGS")), 0);
        // The stalled request counts too: it reached the service and simply got no answer. With an
        // empty cart nothing is sent.
        QCOMPARE(catalog().addBookingRequests.size(), emptyCart ? 0u : 1u);
        QVERIFY(fx->hotel().stays.empty());
    }

    void leavingMidRequest_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::newRow("accepted") << true;
        QTest::newRow("refused") << false;
    }
    void leavingMidRequest()
    {
        QFETCH(bool, accepted);
        catalog().addBookingDelay = 300ms;
        if (!accepted)
            catalog().addBookingStatus = 500;
        // A guarded pointer, which turns null once the page is deleted.
        QPointer<MakePayment> page = payPage();
        choose(page, PaymentGateway::creditCard);
        // Waits until the service has the request; with the answer held back for 300 ms, the page
        // is then deleted while the request is still running.
        QTRY_COMPARE_WITH_TIMEOUT(catalog().addBookingRequests.size(), 1u, 3000);
        delete page.data();
        if (accepted) {
            // The booking exists by now, so the list must be told to load even though the page
            // that asked is gone.
            QTRY_COMPARE_WITH_TIMEOUT(count(fx->pbx->home, QStringLiteral("action=RELOAD_BOOKINGS")), 1, 3000);
        } else {
            // Without a page the refusal shows only on the console. The quiet time after it gives
            // a late message the chance to appear before the count.
            QTRY_VERIFY_WITH_TIMEOUT(fx->pbx->console.contains(QStringLiteral("ADD_BOOKING refused")), 3000);
            testsupport::expectQuietFor(300ms);
            QCOMPARE(count(fx->pbx->home, QStringLiteral("action=RELOAD_BOOKINGS")), 0);
        }
        // Neither outcome may raise a snack over a screen the user has moved on to.
        QVERIFY(fx->snacks.isEmpty());
    }

    void cancelEndsTheFlowThroughTheShell()
    {
        MakePayment *page = payPage();
        kittest::tap(page->findChild<QWidget *>(QStringLiteral("PaymentCancel")));
        // Cancel makes the page busy at once, which bars a payment method from being chosen after
        // it.
        QVERIFY(page->isBusy());
        // A plain reload, unlike the RELOAD_BOOKINGS of an accepted booking.
        QTRY_COMPARE_WITH_TIMEOUT(count(fx->pbx->home, QStringLiteral("action=reload")), 1, 2000);
        QTRY_VERIFY_WITH_TIMEOUT(page->findChild<ZKLoader1 *>() && !page->methods(), 2000);
        testsupport::expectQuietFor(300ms);
        // The page does not free itself again after a cancel; it keeps the loader until whoever
        // hears the reload replaces it.
        QVERIFY(page->isBusy());
        QVERIFY(catalog().addBookingRequests.empty());
    }

    void cardEntriesReachNothing()
    {
        const QString cardNumber = QStringLiteral("4111111111111111");
        MakePayment *page = payPage();
        kittest::tap(page->findChild<QWidget *>(QStringLiteral("AddNewCard")));
        QTRY_VERIFY_WITH_TIMEOUT(page->findChild<AddNewCardScreen *>(), 2000);
        const QList<KitTextEdit *> fields = page->findChild<AddNewCardScreen *>()->findChildren<KitTextEdit *>();
        // The fields are told apart by position; the first takes the number.
        QCOMPARE(fields.size(), 4);
        fields[0]->setFocus();
        QTest::keyClicks(fields[0], cardNumber);
        // Proves that the digits did arrive in the field, without which the searches below would
        // pass for nothing.
        QCOMPARE(fields[0]->toPlainText(), cardNumber);
        const QImage form = fx->grab(QStringLiteral("card-form"));
        QVERIFY(!form.isNull());

        // Gone with the page; a new payment page books the cart.
        delete page;
        MakePayment *again = payPage();
        choose(again, PaymentGateway::cashOnDelivery);
        // Waits for a complete booking, so that its request and log lines exist before they are
        // searched.
        QTRY_COMPARE_WITH_TIMEOUT(count(fx->pbx->home, QStringLiteral("action=RELOAD_BOOKINGS")), 1, 5000);

        QVERIFY(!fx->pbx->console.contains(cardNumber));
        for (const auto &entry : Logger::logs)
            QVERIFY(!entry.message.contains(cardNumber));
        // A key that holds no text reads as an empty string, which contains no digits and passes.
        for (const QString &key : fx->pbx->fake().keys())
            QVERIFY(!fx->pbx->fake().getString(key).value_or(QString()).contains(cardNumber));
        // An empty log would let the loop below pass without looking at a single request.
        QVERIFY(!fx->pbx->sim->log().entries().empty());
        // Both places a request could carry the number are searched: the body and the target with
        // its query.
        for (const sim::Request &request : fx->pbx->sim->log().entries())
            QVERIFY(!request.body.contains(cardNumber.toUtf8()) && !request.target.contains(cardNumber.toUtf8()));
    }
};

QUORVEL_TEST_MAIN(TestBookingPay)
#include "tst_booking_pay.moc"
