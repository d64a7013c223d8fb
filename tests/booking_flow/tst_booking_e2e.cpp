// End to end over TLS: signed in, the shell's bookings page starts the
// in-app booking flow; the dates, a hotel, a room, the guest details, the
// checkout and a payment method book the room at the simulated hotel
// service, and the new booking shows under "Upcoming".
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/globals.h"
#include "app/homePage.h"
#include "app/models/cart/mycart_model.h"
#include "app/models/sessionModel.h"
#include "app/ui/components/floatingButton.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/app_theme_button.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/hotel_card1.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/hotel_room_card1.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/main/make_payment.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/main/select_room.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/tabs/bookings.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/tabs/dashboard.h"
#include "app/zeph_kit_core/components/payment_gateway_sections/payment_gateway_section2.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "platform/network/fake_network.h"
#include "sim/central/hotel_bookings.h"
#include "sim/central/hotel_catalog.h"
#include "tests/booking/bookingFixture.h"
#include "tests/booking_flow/flowTestParts.h"
#include "tests/joins/pbxFixture.h"
#include "tests/kit1/kit_test_util.h"
#include "tests/shell/shellTestSupport.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

using namespace std::chrono_literals;

using flowtest::buttonTitled;
using flowtest::dayCell;

// Drives one booking through the shell's own widgets and checks it at both ends, in the request
// the simulated service recorded and in what the user sees. The fixture holds the services, and
// the navigator holds the window that contains the shell. init signs in, starts the services and
// then fakes the platform. The test finds widgets again at each step below the bookings page,
// because the flow swaps screens inside that page. cleanup takes the window down before the
// services it talks to.
class TestBookingEndToEnd final : public QObject {
    Q_OBJECT

    std::unique_ptr<jointest::PbxFixture> _f;
    shelltest::Fakes _fakes;
    std::unique_ptr<ZKNavigator> _navigator;
    // Points into the window held by _navigator, so it is valid from showShell until the navigator
    // is reset.
    HomePageWidget *_shell = nullptr;

    // Searches anew at each call and gives null while the shell holds no such page; a result kept
    // across steps could go stale.
    MyBookings *bookings() const { return _shell->findChild<MyBookings *>(); }

    void tapTitled(const QString &title)
    {
        // The button may belong to a screen that is still being built, so the lookup is repeated
        // for up to 3 s before the tap.
        QTRY_VERIFY2_WITH_TIMEOUT(buttonTitled(bookings(), title), qPrintable(title), 3000);
        kittest::tap(buttonTitled(bookings(), title));
    }

private Q_SLOTS:
    void init()
    {
        _f = std::make_unique<jointest::PbxFixture>();
        shelltest::signedIn();
        QVERIFY(_f->start());
        bookingtest::startBookingState(*_f);
        _f->sim->state<sim::HotelCatalog>().roomPbxHost = _f->a->host();
        _fakes = shelltest::useFakePlatformForAStart();
    }

    void cleanup()
    {
        // The widgets go first, while the services still exist; after that _shell would dangle, so
        // it is cleared too.
        _navigator.reset();
        _shell = nullptr;
        platform::setKeepAwake(nullptr);
        // Read before the fixture is destroyed, and checked last: a failing QVERIFY2 returns at
        // once, and by then everything has been released.
        const QString problems = _f->problems();
        _f.reset();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    void bookARoomFromTheBookingsPage()
    {
        _shell = shelltest::showShell(_navigator);
        _navigator->resize(kittest::Page::size);
        QTRY_VERIFY_WITH_TIMEOUT(!_shell->splashShown(), 15000);
        Globals::app().homeStreamController.post(busMessage(BusAction::show_booking));
        // The null check matters: with no bookings page and no current page, the comparison alone
        // would hold as null equals null.
        QTRY_VERIFY(bookings() && _shell->currentPage() == bookings());
        QTRY_VERIFY_WITH_TIMEOUT(!bookings()->isBusy(), 5000);
        // Starting from an empty tab is what lets the single card at the end stand for this
        // booking.
        QVERIFY(bookings()->cardsOfTab(0).isEmpty());

        // "add" starts the flow: the dashboard loads the hotels.
        kittest::tap(bookings()->addButton());
        QTRY_VERIFY(qobject_cast<DashboardScreen *>(bookings()->shownScreen()));
        auto *dashboard = static_cast<DashboardScreen *>(bookings()->shownScreen());
        // Waits for cards as well as for the end of loading, since the cards may be laid out after
        // the busy state ends.
        QTRY_VERIFY_WITH_TIMEOUT(!dashboard->isBusy() && !dashboard->findChildren<HotelCard1 *>().isEmpty(), 5000);

        // The stay: the 20th to the 23rd of the month the calendar opens on.
        dashboard->openCalendarPicker();
        // Depth 1 is the shell alone; the calendar lies above it as a second route.
        QCOMPARE(_navigator->depth(), 2);
        auto *calendar = _navigator->topRoute()->findChild<ZKCalender *>();
        QVERIFY(calendar);
        QTRY_VERIFY(dayCell(calendar, 20) && dayCell(calendar, 23));
        // Taken from a cell rather than from the clock, and before the second tap, which closes
        // the calendar. Only its year and month are used later.
        const QDate month = dayCell(calendar, 20)->date().date();
        kittest::tap(dayCell(calendar, 20));
        kittest::tap(dayCell(calendar, 23));
        // The second day completes the range, which closes the calendar without a further button.
        QTRY_COMPARE(_navigator->depth(), 1);

        // A hotel, its rooms, the first room, the guest details, the checkout.
        QTRY_VERIFY(!dashboard->findChildren<HotelCard1 *>().isEmpty());
        kittest::tap(dashboard->findChildren<HotelCard1 *>().front()->card());
        tapTitled(QStringLiteral("Select Room"));
        QTRY_VERIFY(bookings()->findChild<SelectRoom *>() && !bookings()->findChild<SelectRoom *>()->cards().isEmpty());
        kittest::tap(bookings()->findChild<SelectRoom *>()->cards().front()->nextButton()->button());
        tapTitled(QStringLiteral("Check out"));
        tapTitled(QStringLiteral("Make payment"));
        // methods() is null while the page shows something other than the payment choices, so both
        // lookups are guarded.
        QTRY_VERIFY(bookings()->findChild<MakePayment *>() && bookings()->findChild<MakePayment *>()->methods());
        QVERIFY(kittest::countNear(kittest::grab(_navigator.get(), QStringLiteral("e2e-payment")), ZKPalette::accent,
                                   4) > 1000);
        kittest::tap(bookings()->findChild<MakePayment *>()->methods()->row(PaymentGateway::cashOnDelivery));

        // The request, then the bookings page with its list, and 2 s later the
        // new booking under "Upcoming".
        const auto &requests = _f->sim->state<sim::HotelCatalog>().addBookingRequests;
        QTRY_COMPARE_WITH_TIMEOUT(requests.size(), 1u, 5000);
        const Json &item = requests.front()["data"][0];
        QVERIFY(item["hotel_id"] == Json("1"));
        QVERIFY(item["room_id"] == Json("101"));
        QVERIFY(item["quantity"] == Json(1));
        // For a calendar opened on March 2025 this expects 2025-03-20, and 2025-03-23 for the day
        // of leaving.
        QVERIFY(item["checkin_date"] == Json(ss(QDate(month.year(), month.month(), 20).toString(Qt::ISODate))));
        QVERIFY(item["checkout_date"] == Json(ss(QDate(month.year(), month.month(), 23).toString(Qt::ISODate))));
        QTRY_VERIFY_WITH_TIMEOUT(jointest::actions(_f->home).contains(QStringLiteral("RELOAD_BOOKINGS")), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(bookings()->shownScreen()->objectName(), QStringLiteral("bookingsList"), 3000);
        // Six seconds leave room for the 2 s delay and for loading the list after it.
        QTRY_COMPARE_WITH_TIMEOUT(bookings()->cardsOfTab(0).size(), 1, 6000);
        QCOMPARE(_shell->currentPage(), bookings());
        const QImage shot = kittest::grab(_navigator.get(), QStringLiteral("e2e-upcoming"));
        QVERIFY(kittest::countNear(shot, ZKPalette::accent, 4) > 100);
    }
};

QUORVEL_TEST_MAIN(TestBookingEndToEnd)
#include "tst_booking_e2e.moc"
