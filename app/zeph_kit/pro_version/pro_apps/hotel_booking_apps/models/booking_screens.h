#pragma once

#include <QString>

#include <optional>

// The booking flow's screen names and the one way they change.
namespace bookingScreens {

inline const QString startAddBooking = QStringLiteral("START_ADD_BOOKING");
inline const QString bookingDetail = QStringLiteral("MYBOOKING_DETAIL");
inline const QString hotelDetail = QStringLiteral("BOOKING_SCREEN_HOTEL_DETAIL");
inline const QString selectRoom = QStringLiteral("BOOKING_SCREEN_SELECT_ROOM");
inline const QString enterGuestInformation = QStringLiteral("BOOKING_SCREEN_ENTER_GUEST_INFORMATION");
inline const QString checkout = QStringLiteral("BOOKING_SCREEN_CHECKOUT");
inline const QString makePayment = QStringLiteral("BOOKING_SCREEN_MAKEPAYMENT");

// A step back, for step().
inline constexpr std::nullopt_t back = std::nullopt;

// Every change of Globals::currentBookingScreen and previousBookingScreen:
// a step forward to a name (the current name becomes the previous one), or
// back (the previous name becomes the current one and the previous is "").
void step(const std::optional<QString> &to);

} // namespace bookingScreens
