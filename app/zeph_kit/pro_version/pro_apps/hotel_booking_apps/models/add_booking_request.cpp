/*
 * Builds the booking request from the cart and sends it. send() takes the cart, hotel and stay
 * from Globals, items() turns them into the request's rows and dayText() writes their days. The
 * hotel and both dates must therefore be set before send() is called.
 */
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/add_booking_request.h"

#include "app/globals/booking.h"
#include "app/globals/common.h"
#include "app/globals/session.h"
#include "app/models/cart/mycart_model.h"
#include "app/models/sessionModel.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/hotel_model.h"
#include "base/console.h"
#include "base/json_read.h"

#include <QDateTime>
#include <QLocale>

#include <exception>

namespace addBookingRequest {

// The value is moved to local time before its date is taken: 23:00 UTC on the 1st is written as
// the 2nd on a machine at UTC+2. The fixed locale keeps the digits the same whatever language the
// system uses.
QString dayText(const QDateTime &value)
{
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(value.toLocalTime().date(), QStringLiteral("yyyy-MM-dd"));
}

Json items(const HotelModel &hotel, const MyCartModel &cart, const QDateTime &checkIn, const QDateTime &checkOut)
{
    Json data = Json::array();
    for (const auto &[roomId, item] : cart.items) {
        Json entry = Json::object();
        entry["hotel_id"] = ss(hotel.id);
        entry["room_id"] = ss(item.room.id);
        entry["quantity"] = item.quantity;
        entry["checkin_date"] = ss(dayText(checkIn));
        entry["checkout_date"] = ss(dayText(checkOut));
        data.push_back(std::move(entry));
    }
    return data;
}

QCoro::Task<bool> send()
{
    if (Globals::my_cart.items.empty())
        co_return false;
    try {
        // The body is complete before the request is awaited, so a cart changed in the meantime
        // does not alter what is sent. Building it inside the try turns an exception there into
        // false as well.
        Json body = Json::object();
        body["action"] = "ADD_BOOKING";
        body["session"] = Globals::session->toJson();
        body["data"] = items(Globals::selected_booking_hotel, Globals::my_cart, Globals::selected_booking_checkin_date,
                             Globals::selected_booking_checkout_date);
        const Json result = co_await common::httpApi(QStringLiteral("hotel"), std::move(body));
        // Another status gives false without the prints below, which are kept for exceptions.
        co_return common::statusOf(result) == 200;
    } catch (const std::exception &e) {
        print(QStringLiteral("129.1: ADD_BOOKING ex=") + QString::fromUtf8(e.what()));
        // C++ keeps no trace of where an exception was raised.
        print(QStringLiteral("129.2: ADD_BOOKING stacktrace=(not kept)"));
        co_return false;
    }
}

} // namespace addBookingRequest
