#pragma once

#include "sim/central/hotel_bookings.h"
#include "tests/sipaccounts/sipFixture.h"

#include <QStringList>
#include <QWidget>

#include <memory>

class ZKNavigator;

namespace bookingtest {

// The SIP accounts' fixture (the simulator over TLS with two PBX servers,
// fake SIP agents, the signed-in user "ann", whose session the simulator
// knows) with the booking state at its start, the in-app booking flow on,
// the snack bar's and the bookings stream's texts recorded, and a window of
// the app's default size to show a page in.
class BookingFixture final {
public:
    BookingFixture();
    ~BookingFixture();

    bool start();

    // Makes page the first route of a page stack filling the 1280 x 720
    // window, bound as the app's one, and shows it.
    void show(QWidget *page);
    // The whole window as painted.
    [[nodiscard]] QImage grab(const QString &name) const;

    [[nodiscard]] sim::HotelBookings &hotel() const;
    // A booking of ann with its hotel, served by the PBX at host.
    void addBooking(const QString &id, int status, const QString &host);
    // The hotel requests of an action, in order, as their "data".
    [[nodiscard]] std::vector<Json> requests(const QString &action) const;
    // The "status" lists of the GET_MYBOOKINGS requests, as texts ("[1,2,3]").
    [[nodiscard]] QStringList statusLists() const;
    // Requests that reached the simulator's servers other than the central API's hotel service.
    [[nodiscard]] int otherRequests() const;

    [[nodiscard]] QStringList problems() const;

    std::unique_ptr<siptest::SipFixture> sip;
    jointest::PbxFixture *pbx = nullptr;
    QStringList snacks;
    QStringList bookingsStream;
    std::unique_ptr<QWidget> window;
    ZKNavigator *navigator = nullptr;

private:
    QMetaObject::Connection _snackConnection;
    BroadcastStream::Subscription _bookings;
};

// The booking section as a signed-in start leaves it, for "ann", whose
// session the simulator of pbx knows: on, with the in-app flow. No screen
// shown yet, the first tab's filter and no booking chosen come with the
// fresh state (Globals::resetForTests()) that the fixtures start from.
void startBookingState(jointest::PbxFixture &pbx);

// Every text of the kit's texts below root, in order.
QStringList textsOf(const QWidget *root);

} // namespace bookingtest
