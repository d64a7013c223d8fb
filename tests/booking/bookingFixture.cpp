/*
 * Sets up and observes a booking test: it starts the SIP fixture, gives the simulator the session
 * of "ann", turns the booking switches on and records snack bar and stream texts. start() has to
 * succeed first, because it sets pbx and creates the window that the other methods dereference.
 * show() then puts a page into that window, and the request helpers read back what the simulator
 * logged, so a test can compare what was sent with what is shown.
 */
#include "tests/booking/bookingFixture.h"

#include "app/globals/common.h"
#include "app/globals/globals.h"
#include "app/models/sessionModel.h"
#include "app/ui/snackBar.h"
#include "app/zeph_kit_core/components/custom_texts.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "sim/central/accounts.h"
#include "sim/core/request_log.h"

#include <QTest>
#include <QVBoxLayout>

namespace bookingtest {

void startBookingState(jointest::PbxFixture &pbx)
{
    pbx.sim->state<sim::CentralAccounts>().sessions.insert(Globals::session->sessionId, {QStringLiteral("ann"), 0});
    Globals::bookingEnabled = true;
    Globals::bookingUseApp = true;
}

BookingFixture::BookingFixture() : sip(std::make_unique<siptest::SipFixture>()) {}

BookingFixture::~BookingFixture()
{
    // The snack bar is a singleton that outlives the fixture, and the lambda writes to snacks
    // through this, so the connection is cut first. The window goes while sip and its simulator
    // still exist.
    QObject::disconnect(_snackConnection);
    window.reset();
}

bool BookingFixture::start()
{
    if (!sip->start())
        return false;
    pbx = &sip->pbx;
    startBookingState(*pbx);
    SnackBar::duration = std::chrono::milliseconds(200);
    _snackConnection =
        QObject::connect(&SnackBar::instance(), &SnackBar::shown, [this](const QString &text) { snacks << text; });
    _bookings = Globals::app().bookingsStreamController.listen([this](const QString &m) { bookingsStream << m; });
    window = std::make_unique<QWidget>();
    window->resize(1280, 720);
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    return true;
}

void BookingFixture::show(QWidget *page)
{
    navigator = new ZKNavigator(page, window.get());
    // The layout makes the window the navigator's parent, so window.reset() deletes it and
    // navigator is only a plain pointer.
    window->layout()->addWidget(navigator);
    NavigationService::instance().bind(navigator);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

QImage BookingFixture::grab(const QString &name) const
{
    const QImage shot = window->grab().toImage();
    // The picture is written to disk only when the variable names a directory; the returned image
    // is the same either way.
    if (const QByteArray dir = qgetenv("QUORVEL_SHOT_DIR"); !dir.isEmpty())
        shot.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + QStringLiteral(".png"));
    return shot;
}

sim::HotelBookings &BookingFixture::hotel() const
{
    return pbx->sim->state<sim::HotelBookings>();
}

void BookingFixture::addBooking(const QString &id, int status, const QString &host)
{
    hotel().add(QStringLiteral("ann"), sim::HotelBookings::sampleBooking(id, status, host),
                sim::HotelBookings::sampleHotel(QStringLiteral("hotel-") + id));
}

std::vector<Json> BookingFixture::requests(const QString &action) const
{
    std::vector<Json> out;
    for (const Json &r : hotel().requests)
        if (r.value("action", "") == ss(action))
            out.push_back(r.value("data", Json()));
    return out;
}

QStringList BookingFixture::statusLists() const
{
    QStringList out;
    for (const Json &data : requests(QStringLiteral("GET_MYBOOKINGS")))
        out << qs(data.value("status", Json()).dump());
    return out;
}

int BookingFixture::otherRequests() const
{
    int n = 0;
    // Counts by exact path: three entries of which two went to /api/hotel give 1.
    for (const sim::Request &r : pbx->sim->log().entries())
        n += r.path == QLatin1String("/api/hotel") ? 0 : 1;
    return n;
}

QStringList BookingFixture::problems() const
{
    const QString p = pbx->problems();
    return p.isEmpty() ? QStringList() : QStringList{p};
}

QStringList textsOf(const QWidget *root)
{
    QStringList out;
    // isVisibleTo(root) leaves out texts in hidden views, yet still works when root itself is not
    // on screen.
    for (const BaseText *t : root->findChildren<BaseText *>())
        if (t->isVisibleTo(root))
            out.append(t->text());
    return out;
}

} // namespace bookingtest
