#pragma once

#include <QDateTime>
#include <QString>

class HotelModel;
class HotelRoomModel;
class MyCartModel;

// Hotel booking: the flow's choices and position; never saved. Whether the
// section is on comes with the app start (app/globals/process.h).
namespace Globals {

extern QDateTime &selected_booking_checkin_date;
extern QDateTime &selected_booking_checkout_date;
extern int &selected_booking_index;
extern MyCartModel &my_cart;
extern HotelModel &selected_booking_hotel;
extern HotelRoomModel &selected_booking_hotel_room;
// The booking screen the flow's pages show, and the one before the last
// step forward ("" after a step back); "" names none of the bookings
// page's own screens, so it shows its list.
extern QString &currentBookingScreen;
extern QString &previousBookingScreen;
// The bookings tab whose list is fetched and shown: 1 Upcoming, 2
// Completed, 3 Cancelled.
extern int &bookingsTabFilter;

// The booking's cart, dates, hotel, room and screens back to their start values.
void resetBookingState();

} // namespace Globals
