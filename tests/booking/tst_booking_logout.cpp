// The booking belongs to the signed-in user: a logout leaves nothing of it to
// the next user of the program (no cart, no dates, no hotel or room, no screen).
#include "app/globals/globals.h"
#include "app/globals/globals_state.h"
#include "app/homePage.h"
#include "app/models/cart/mycart_model.h"
#include "app/models/loginModel.h"
#include "app/models/sessionModel.h"
#include "app/myHomePage.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/hotel_model.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/hotel_room_model.h"
#include "platform/network/fake_network.h"
#include "tests/session/session_support.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

// Drives the main page through two sign-ins with one logout between them and checks that the
// second user finds the booking globals and the home page's static fields at their start values.
// The test writes a value unlike the start value into each field it later compares, then posts the
// logout message on the main stream and lets the page react. Globals are reset and the fakes
// installed before the page is built, because the page works on that shared state.
class TestBookingLogout final : public QObject {
    Q_OBJECT

    sessiontest::FakePlatform _platform;

    // The login fields and the session are filled before the message is posted, so a listener that
    // reacts to it already finds the new user there.
    static void signIn(const QString &user)
    {
        Globals::login.username = user;
        Globals::login.loggedIn = true;
        Globals::session->sessionId = QStringLiteral("sid-") + user;
        Globals::session->user.username = user;
        Globals::app().mainStreamController.post(QStringLiteral("action=main_loggedin"));
    }

private Q_SLOTS:
    void init()
    {
        // The welcome page fetches its picture from the upload server: a
        // loopback port where nothing answers.
        qputenv("QUORVEL_UPLOADS_URL", "https://127.0.0.1:1");
        qputenv("QUORVEL_API_URL", "https://127.0.0.1:1");
        Globals::resetForTests();
        _platform = sessiontest::FakePlatform::install();
        // With no connectivity reported, the sign-in rests on the globals and the posted message
        // alone.
        _platform.net->result = platform::ConnectivityResult::none;
    }

    void nothingOfTheBookingOutlivesTheUser()
    {
        MyHomePage page;
        // Start-up has to end first, or the sign-in message could reach a page that is still
        // starting.
        QTRY_VERIFY(!page.starting);
        signIn(QStringLiteral("ann"));
        QTRY_COMPARE(page.currentView(), MyHomePage::View::shell);

        HotelRoomModel room;
        room.id = QStringLiteral("101");
        room.name = QStringLiteral("Sea view");
        room.pricePerNight = 120;
        Globals::my_cart.updateItem(room, 2);
        Globals::selected_booking_hotel.id = QStringLiteral("h-7");
        Globals::selected_booking_hotel_room = room;
        Globals::selected_booking_index = 3;
        Globals::selected_booking_checkin_date = QDateTime::currentDateTime().addDays(30);
        Globals::selected_booking_checkout_date = QDateTime::currentDateTime().addDays(33);
        Globals::currentBookingScreen = QStringLiteral("checkout");
        Globals::previousBookingScreen = QStringLiteral("hotel_detail");
        Globals::bookingsTabFilter = 2;
        HomePageWidget::bookingScreenMode = 1;
        HomePageWidget::homeSubView = QStringLiteral("joins");
        HomePageWidget::selectedExtensionNumber = QStringLiteral("1000");

        Globals::app().mainStreamController.post(QStringLiteral("action=main_logout"));
        // Wait until the shell is gone. Otherwise the comparison after the next sign-in could pass
        // at once on the first user's shell, before the logout was handled.
        QTRY_VERIFY(page.currentView() != MyHomePage::View::shell);
        signIn(QStringLiteral("bob"));
        QTRY_COMPARE(page.currentView(), MyHomePage::View::shell);

        QVERIFY(Globals::my_cart.items.empty());
        QCOMPARE(Globals::selected_booking_hotel.id, QString());
        QCOMPARE(Globals::selected_booking_hotel_room.id, QString());
        QCOMPARE(Globals::selected_booking_index, -1);
        // daysTo counts calendar days from the stored date to now: today gives 0 and tomorrow
        // gives -1. The first user's dates would give -30 and -33.
        QVERIFY(Globals::selected_booking_checkin_date.daysTo(QDateTime::currentDateTime()) == 0);
        QVERIFY(Globals::selected_booking_checkout_date.daysTo(QDateTime::currentDateTime()) == -1);
        QCOMPARE(Globals::currentBookingScreen, QString());
        QCOMPARE(Globals::previousBookingScreen, QString());
        QCOMPARE(Globals::bookingsTabFilter, 1);
        QCOMPARE(HomePageWidget::bookingScreenMode, 0);
        // This field must hold no value at all, while the text fields around it go back to an
        // empty text.
        QVERIFY(!HomePageWidget::homeSubView);
        QCOMPARE(HomePageWidget::selectedExtensionNumber, QString());
    }
};

QUORVEL_TEST_MAIN(TestBookingLogout)
#include "tst_booking_logout.moc"
