#include "sim/central/hotel_bookings.h"

#include "sim/central/accounts.h"
#include "sim/central/central_actions.h"
#include "sim/core/area.h"
#include "sim/core/simulator.h"

#include <algorithm>
#include <functional>

namespace sim {

Json HotelBookings::sampleBooking(const QString &id, int status, const QString &sipHostname)
{
    return {
        {"address", {{"address", "1 Harbour Road, Port City"}, {"country", "Norway"}}},
        {"id", ss(id)},
        {"name", "Harbour Lights Hotel"},
        {"image", "assets/hotel_booking/sample/hotel_1.png"},
        {"rating", "4.6"},
        {"reviews", "980"},
        {"cost", 240},
        {"checkInDateStr", "15 Jan 2025"},
        {"checkInTimeStr", "10:00 AM"},
        {"checkInDateTime", "2025-01-15T10:00:00"},
        {"checkOutDateStr", "17 Jan 2025"},
        {"checkOutTimeStr", "12:00 PM"},
        {"checkOutDateTime", "2025-01-17T12:00:00"},
        {"numberOfDayStay", 2},
        {"locationType", "city"},
        {"status", status},
        {"room",
         {{"assigned", Json::array()},
          {"id", "room-" + ss(id)},
          {"room_num", "101"},
          {"exten_num", "1000"},
          {"sip_hostname", ss(sipHostname)},
          {"hotel_room_id", "r1"},
          {"status", "1"}}},
    };
}

Json HotelBookings::sampleHotel(const QString &id)
{
    return {
        {"id", ss(id)},
        {"name", "Harbour Lights Hotel"},
        {"coverImage", "assets/hotel_booking/sample/hotel_1.png"},
        {"address", {{"address", "1 Harbour Road, Port City"}, {"country", "Norway"}}},
        {"rating", "4.6"},
        {"reviews", "980"},
        {"pricePerNight", "120"},
        {"salePricePerNight", "100"},
        {"images", {"assets/hotel_booking/sample/hotel_2.png"}},
        {"highlightTags", {"Free cancellation"}},
        {"rooms",
         {{{"id", "r1"},
           {"name", "Double room"},
           {"coverImage", "assets/hotel_booking/sample/hotel_3.png"},
           {"images", Json::array()},
           {"description", "Two guests"},
           {"capacity", 2},
           {"pricePerNight", 120},
           {"salePricePerNight", 100},
           {"bedType", "Double"},
           {"roomSize", "20 m2"}}}},
        {"cancellationPolicy", {"Free cancellation up to 24 hours before check-in"}},
        {"otherPolicies", {"No pets allowed."}},
        {"description", "By the harbour."},
        {"isFavourite", false},
        {"checkInTime", "10:00 AM"},
        {"checkOutTime", "12:00 PM"},
    };
}

HotelBookings::Stay &HotelBookings::add(const QString &username, Json booking, Json hotel)
{
    stays.push_back({username, std::move(booking), std::move(hotel)});
    return stays.back();
}

HotelBookings::Stay *HotelBookings::find(const QString &username, const QString &id)
{
    for (Stay &stay : stays) {
        const auto bookingId = stay.booking.find("id");
        if (stay.username == username && bookingId != stay.booking.end() && jr::toText(*bookingId) == id)
            return &stay;
    }
    return nullptr;
}

namespace {

QString bookingIdOf(const Json &body)
{
    auto data = body.find("data");
    if (data == body.end() || !data->is_object())
        return {};
    return jr::textLenient(*data, "booking_id");
}

qint64 statusOf(const Json &booking)
{
    auto status = booking.find("status");
    return status != booking.end() && status->is_number_integer() ? status->get<qint64>() : 0;
}

// Serves one action for signed-in users only, recording the request and
// waiting as scripted.
void serve(Simulator &sim, const char *action,
           std::function<Response(HotelBookings &, const QString &user, const Json &body)> handler)
{
    const QString name = QString::fromLatin1(action);
    sim.state<CentralActions>().on(
        sim, QStringLiteral("hotel"), name, [&sim, name, handler](const Request &, const Json &body) {
            HotelBookings &state = sim.state<HotelBookings>();
            const QString user = sim.state<CentralAccounts>().issuedSessionUser(body);
            state.requests.push_back(
                {{"action", ss(name)}, {"username", ss(user)}, {"data", body.value("data", Json())}});
            std::chrono::milliseconds wait{0};
            auto &queue = state.delays[name];
            if (!queue.empty()) {
                wait = queue.front();
                queue.pop_front();
            }
            if (state.dropNext > 0) {
                --state.dropNext;
                return Response::close().after(wait);
            }
            if (user.isEmpty())
                return Response::json({{"error", "not signed in"}}, 401).after(wait);
            if (auto &lost = state.lostAnswers[name]; !lost.empty()) {
                const HotelBookings::LostAnswer answer = lost.front();
                lost.pop_front();
                if (answer.carriedOut)
                    (void)handler(state, user, body);
                return answer.answer.after(wait);
            }
            return handler(state, user, body).after(wait);
        });
}

const Area hotelBookingsArea("central/hotel-bookings", [](Simulator &sim) {
    serve(sim, "GET_MYBOOKINGS", [](HotelBookings &state, const QString &user, const Json &body) {
        if (state.withoutMyBookings)
            return Response::json(Json::object());
        std::vector<qint64> wanted;
        auto data = body.find("data");
        if (data != body.end() && data->is_object() && data->contains("status") && (*data)["status"].is_array())
            for (const Json &s : (*data)["status"])
                if (s.is_number_integer())
                    wanted.push_back(s.get<qint64>());
        Json list = Json::array();
        for (const HotelBookings::Stay &stay : state.stays)
            if (stay.username == user &&
                std::find(wanted.begin(), wanted.end(), statusOf(stay.booking)) != wanted.end())
                list.push_back(stay.booking);
        return Response::json({{"mybookings", list}});
    });
    serve(sim, "GET_MYBOOKINGDETAIL", [](HotelBookings &state, const QString &user, const Json &body) {
        HotelBookings::Stay *stay = state.find(user, bookingIdOf(body));
        if (!stay)
            return Response::json({{"error", "no such booking"}}, 404);
        return Response::json({{"booking", stay->booking}, {"hotel", stay->hotel}});
    });
    serve(sim, "CHECKIN", [](HotelBookings &state, const QString &user, const Json &body) {
        HotelBookings::Stay *stay = state.find(user, bookingIdOf(body));
        if (!stay)
            return Response::json({{"error", "no such booking"}}, 404);
        if (statusOf(stay->booking) != 2)
            return Response::json({{"error", "not ready for check-in"}}, 409);
        if (!state.checkInKeepsStatus)
            stay->booking["status"] = 3;
        if (state.checkInWithoutId) {
            Json answer = stay->booking;
            answer.erase("id");
            return Response::json(answer);
        }
        return Response::json(stay->booking);
    });
    serve(sim, "CHECKOUT", [](HotelBookings &state, const QString &user, const Json &body) {
        HotelBookings::Stay *stay = state.find(user, bookingIdOf(body));
        if (!stay)
            return Response::json({{"error", "no such booking"}}, 404);
        if (statusOf(stay->booking) != 3)
            return Response::json({{"error", "not checked in"}}, 409);
        stay->booking["status"] = 4;
        return Response::json({{"success", true}});
    });
});

} // namespace

} // namespace sim
