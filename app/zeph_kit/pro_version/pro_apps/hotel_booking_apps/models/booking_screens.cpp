/*
 * Keeps a history one step deep in two Globals names.
 */
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/booking_screens.h"

#include "app/globals/booking.h"

namespace bookingScreens {

void step(const std::optional<QString> &to)
{
    if (to) {
        // The current name must be saved before the next line overwrites it.
        Globals::previousBookingScreen = Globals::currentBookingScreen;
        Globals::currentBookingScreen = *to;
        return;
    }
    Globals::currentBookingScreen = Globals::previousBookingScreen;
    Globals::previousBookingScreen.clear();
}

} // namespace bookingScreens
