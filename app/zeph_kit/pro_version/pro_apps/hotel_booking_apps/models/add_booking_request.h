#pragma once

#include "app/models/cart/mycart_model.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/hotel_model.h"
#include "base/json_read.h"

#include <QDateTime>
#include <QString>

#include <QCoro/QCoroTask>

// The booking of the cart ("ADD_BOOKING" of the hotel service).
namespace addBookingRequest {

// A stay's day as the request writes it: "yyyy-MM-dd" of the local date, the
// time of day dropped.
[[nodiscard]] QString dayText(const QDateTime &value);

// One object per cart item, in cart order: "hotel_id" (the same hotel for
// every item), "room_id", "quantity" (an integer), "checkin_date",
// "checkout_date".
[[nodiscard]] Json items(const HotelModel &hotel, const MyCartModel &cart, const QDateTime &checkIn,
                         const QDateTime &checkOut);

// Books Globals' cart for its selected hotel and stay with the signed-in
// session: true only when the answer's status is 200. An empty cart sends
// nothing; an error prints "129.1: ADD_BOOKING ex=" and "129.2: ADD_BOOKING
// stacktrace=" and gives false.
[[nodiscard]] QCoro::Task<bool> send();

} // namespace addBookingRequest
