#pragma once

#include <QDate>
#include <QString>

class HotelModel;
class HotelRoomModel;

// The booking flow's choices, one function per step a page takes: the pages
// read the flow's state from Globals and change it only through these.
namespace bookingFlow {

// A hotel tapped on the dashboard: a new cart, the hotel chosen, its detail shown.
void startWithHotel(const HotelModel &hotel);
// A hotel handed over from the listing: chosen and its detail shown; the cart stays.
void openHotel(const HotelModel &hotel);
// The stay's days from the calendar, each kept as the local day's midnight.
void setStay(const QDate &checkin, const QDate &checkout);
// A room's count chosen: the room chosen, the cart holds that many, and the
// guest's information is asked for next.
void chooseRoom(const HotelRoomModel &room, int count);
// The room leaves the cart; false when it was not there.
bool removeFromCart(const QString &roomId);
// The bookings tab (0 Upcoming, 1 Completed, 2 Cancelled) whose list is
// fetched; any other index keeps the one fetched before.
void showBookingsTab(int index);
// A booking of the list opened in its detail.
void openBooking(int index);
// No booking of the list is open.
void clearBookingSelection();

} // namespace bookingFlow
