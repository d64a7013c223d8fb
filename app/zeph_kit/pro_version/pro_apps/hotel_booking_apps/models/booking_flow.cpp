/*
 * Carries out the steps of the booking flow on the state in Globals. The functions that open a
 * page store the choice and move the screen through bookingScreens::step, while the others change
 * only the stay, the cart, the tab or the selection.
 */
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/booking_flow.h"

#include "app/globals/booking.h"
#include "app/models/cart/mycart_model.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/booking_screens.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/hotel_model.h"

#include <QDateTime>
#include <QTime>

namespace bookingFlow {

void startWithHotel(const HotelModel &hotel)
{
    // The request writes one hotel id for the whole cart, so rooms chosen earlier at another hotel
    // must not stay in it.
    Globals::my_cart.items.clear();
    openHotel(hotel);
}

void openHotel(const HotelModel &hotel)
{
    Globals::selected_booking_hotel = hotel;
    bookingScreens::step(bookingScreens::hotelDetail);
}

void setStay(const QDate &checkin, const QDate &checkout)
{
    // Local midnight fits dayText(), which takes the local date of the value, so the request
    // carries the day that was picked.
    Globals::selected_booking_checkin_date = QDateTime(checkin, QTime(0, 0));
    Globals::selected_booking_checkout_date = QDateTime(checkout, QTime(0, 0));
}

void chooseRoom(const HotelRoomModel &room, int count)
{
    Globals::selected_booking_hotel_room = room;
    Globals::my_cart.updateItem(room, count);
    bookingScreens::step(bookingScreens::enterGuestInformation);
}

bool removeFromCart(const QString &roomId)
{
    // The lookup gives null for a room that is not in the cart, and the cart is then left as it
    // is.
    const MyCartItemModel *item = Globals::my_cart.items.find(roomId);
    if (!item)
        return false;
    // The room is copied first: the update removes the record it is read from.
    const HotelRoomModel room = item->room;
    // A count of 0 is what takes the room out.
    Globals::my_cart.updateItem(room, 0);
    return true;
}

void showBookingsTab(int index)
{
    // The filter counts from 1: tab 0 stores 1 and tab 2 stores 3.
    if (index >= 0 && index <= 2)
        Globals::bookingsTabFilter = index + 1;
}

void openBooking(int index)
{
    bookingScreens::step(bookingScreens::bookingDetail);
    Globals::selected_booking_index = index;
}

void clearBookingSelection()
{
    // List positions start at 0, so -1 can stand for no booking.
    Globals::selected_booking_index = -1;
}

} // namespace bookingFlow
