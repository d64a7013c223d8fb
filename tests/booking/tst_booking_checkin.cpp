// End to end: signed in, the shell shows the bookings page against the
// simulator over TLS; checking in a booking joins the PBX of its room, whose
// account registers at Kamailio over WSS, and the shell moves to that PBX's
// directory; checking out leaves the PBX again.
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/globals.h"
#include "app/homePage.h"
#include "app/models/sessionModel.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/models/sip/sipModel.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/app_theme_button.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/main/booking_detail.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/tabs/bookings.h"
#include "app/zeph_kit_core/components/buttons/zk_buttons.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "platform/network/fake_network.h"
#include "platform/sip/fake_user_agent.h"
#include "platform/window/fake_window.h"
#include "sim/central/hotel_bookings.h"
#include "sim/core/simulator.h"
#include "sim/pbx/pbx_server.h"
#include "sim/pbx/pbx_websocket.h"
#include "tests/booking/bookingFixture.h"
#include "tests/joins/pbxFixture.h"
#include "tests/kit1/kit_test_util.h"
#include "tests/shell/shellTestSupport.h"
#include "tests/sipaccounts/kamailioPbx.h"
#include "tests/sipsupport/kamailio_fixture.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

using namespace std::chrono_literals;
using platform::sip::RegistrationState;

namespace {
const QString kRoom = QStringLiteral("1001");
} // namespace

class TestBookingCheckIn final : public QObject {
    Q_OBJECT

    siptest::KamailioRun _k{kRoom, QStringLiteral("pw-SECRET-1001")};
    shelltest::Fakes _fakes;
    std::unique_ptr<ZKNavigator> _navigator;
    HomePageWidget *_shell = nullptr;

    MyBookings *bookings() const { return _shell->findChild<MyBookings *>(); }
    BookingDetail *detail() const { return bookings() ? bookings()->detail() : nullptr; }

    void tapAction(const QString &title)
    {
        QTRY_VERIFY2(detail() && !detail()->isBusy() && detail()->actionButton() &&
                         detail()->actionButton()->button()->button()->title() == title,
                     qPrintable(title));
        ButtonType1 *button = detail()->actionButton()->button()->button();
        kittest::tap(button);
    }

    // The user opens the bookings page once: it stays open.
    void showBookingsAgain()
    {
        Globals::app().homeStreamController.post(busMessage(BusAction::show_booking));
        QTRY_VERIFY(_shell->currentPage() == bookings() && detail() && !detail()->isBusy());
        testsupport::expectQuietFor(1500ms);
        QVERIFY2(_shell->currentPage() == bookings(), "the bookings page does not stay open");
    }

    int checkIns() const
    {
        int n = 0;
        for (const sim::Request &r : _k.f->sim->log().matching(sim::servers::api, QStringLiteral("/api/hotel")))
            n += r.body.contains("\"CHECKIN\"") ? 1 : 0;
        return n;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(_k.startKamailio(), qPrintable(_k.kamailio->error())); }

    void init()
    {
        QVERIFY(_k.startPbx({_k.account(QStringLiteral("Room 101"))}, shelltest::signedIn));
        bookingtest::startBookingState(*_k.f);
        _k.f->sim->state<sim::HotelBookings>().add(
            QStringLiteral("ann"), sim::HotelBookings::sampleBooking(QStringLiteral("b1"), 2, _k.pbx->host()),
            sim::HotelBookings::sampleHotel(QStringLiteral("h1")));

        _fakes = shelltest::useFakePlatformForAStart();
    }

    void cleanup()
    {
        _navigator.reset();
        _shell = nullptr;
        _k.unregister();
        const QString problems = _k.endPbx();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    void cleanupTestCase() { _k.stopKamailio(); }

    void checkInAndOut()
    {
        shelltest::SnackLog snacks;
        _shell = shelltest::showShell(_navigator);
        QTRY_VERIFY_WITH_TIMEOUT(!_shell->splashShown(), 15000);
        Globals::app().homeStreamController.post(busMessage(BusAction::show_booking));
        QTRY_VERIFY(bookings() && _shell->currentPage() == bookings());
        QTRY_VERIFY2(!bookings()->isBusy() && bookings()->cardsOfTab(0).size() == 1, "the booking is listed");
        kittest::tap(bookings()->cardsOfTab(0).front());
        QTRY_VERIFY(detail());
        QCOMPARE(detail()->bookingId, QStringLiteral("b1"));

        // Check-in: a new approved join of the room's PBX, its account
        // registered at Kamailio, and the shell on that PBX's directory.
        // A double tap checks in once.
        tapAction(QStringLiteral("Check in"));
        kittest::tap(detail()->actionButton()->button()->button());
        QVERIFY(_k.kamailio->waitForLog(QStringLiteral("REGISTER-SAVED user=1001 expires=3600"), 1, 20s));
        QTRY_VERIFY_WITH_TIMEOUT(_k.f->home.contains(QStringLiteral("action=joined")), 15000);
        // The shell starts over on "joined" and reads the joins again, the new one with them.
        QTRY_VERIFY(Globals::sip_joins.value(_k.pbx->host()));
        QCOMPARE(Globals::sip_joins.value(_k.pbx->host())->status, QStringLiteral("APPROVED"));
        QTRY_COMPARE(Globals::sipjoinSelected->hostname, _k.pbx->host());
        QTRY_VERIFY(shelltest::account(_k.pbx->host(), kRoom) &&
                    shelltest::account(_k.pbx->host(), kRoom)->registrationState == RegistrationState::registered);
        QTRY_COMPARE(_shell->pageToShow(), HomePageWidget::Page::grid);
        QCOMPARE(_shell->selectedMenuIndex, 0);
        QTRY_VERIFY(detail() && bookingtest::textsOf(detail()).contains(QStringLiteral("Checked in")));
        QTRY_VERIFY(_k.ws->openConnections() >= 1);
        // One completed join announces itself once; the check-in said nothing else.
        testsupport::expectQuietFor(1s);
        QCOMPARE(_k.f->home.count(QStringLiteral("action=joined")), 1);
        QCOMPARE(checkIns(), 1);
        QVERIFY2(!snacks.texts.contains(QStringLiteral("Error 502.")), qPrintable(snacks.texts.join(u'|')));

        // Check-out: the room's PBX is left (its app WebSocket closes as
        // going away, its account unregisters), and the booking completes.
        showBookingsAgain();
        tapAction(QStringLiteral("Check out"));
        QVERIFY(_k.kamailio->waitForLog(QStringLiteral("REGISTER-SAVED user=1001 expires=0"), 1, 20s));
        QTRY_COMPARE_WITH_TIMEOUT(_k.ws->openConnections(), 0, 10000);
        QVERIFY(!_k.ws->closeCodes.empty());
        QCOMPARE(_k.ws->closeCodes.back(), 1001);
        QTRY_VERIFY_WITH_TIMEOUT(detail() && bookingtest::textsOf(detail()).contains(QStringLiteral("Completed")),
                                 10000);
        QCOMPARE(detail()->actionButton()->button()->button()->title(), QStringLiteral("Rate"));
    }
};

QUORVEL_TEST_MAIN(TestBookingCheckIn)
#include "tst_booking_checkin.moc"
