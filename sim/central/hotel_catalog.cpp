#include "sim/central/hotel_catalog.h"

#include "sim/central/accounts.h"
#include "sim/central/central_actions.h"
#include "sim/central/hotel_bookings.h"
#include "sim/core/area.h"
#include "sim/core/https_server.h"
#include "sim/core/simulator.h"
#include "sim/pbx/demo_pbx.h"
#include "sim/uploads/upload_images.h"

#include <QDate>
#include <QRegularExpression>

namespace sim {

namespace {

Json sampleRoom(const QString &id, const QString &name, const QString &picture, int price, int salePrice)
{
    return {{"id", ss(id)},
            {"name", ss(name)},
            {"coverImage", ss(picture)},
            {"images", {ss(picture)}},
            {"description", "A quiet room."},
            {"capacity", 2},
            {"pricePerNight", price},
            {"salePricePerNight", salePrice},
            {"bedType", "Double"},
            {"roomSize", "24 m2"}};
}

Json sampleHotel(const QString &id, const QString &name, const QString &city, const QString &pictures,
                 std::vector<Json> rooms)
{
    const QString cover = pictures + QStringLiteral("/images/hotels/") + id + QStringLiteral(".png");
    return {{"id", ss(id)},
            {"name", ss(name)},
            {"coverImage", ss(cover)},
            {"address", {{"address", ss(QStringLiteral("1 Station Road, ") + city)}, {"country", "Norway"}}},
            {"rating", "4.7"},
            {"reviews", "1200"},
            {"pricePerNight", "120"},
            {"salePricePerNight", "100"},
            {"images", {ss(cover)}},
            {"highlightTags", {"Free cancellation", "No advance payment"}},
            {"rooms", std::move(rooms)},
            {"cancellationPolicy", {"Free cancellation up to 24 hours before check-in"}},
            {"otherPolicies", {"No pets allowed."}},
            {"description", "Close to the station."},
            {"isFavourite", false},
            {"checkInTime", "10:00 AM"},
            {"checkOutTime", "12:00 PM"}};
}

std::optional<QDate> dateOf(const Json &item, const char *key)
{
    const auto value = item.find(key);
    if (value == item.end() || !value->is_string())
        return std::nullopt;
    static const QRegularExpression pattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    const QString text = qs(value->get<std::string>());
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    const QDate date = QDate::fromString(text, Qt::ISODate);
    return date.isValid() ? std::optional(date) : std::nullopt;
}

const Json *findRoom(const Json &hotel, const QString &id)
{
    const auto rooms = hotel.find("rooms");
    if (rooms == hotel.end() || !rooms->is_array())
        return nullptr;
    for (const Json &room : *rooms)
        if (room.is_object() && room.contains("id") && jr::toText(room["id"]) == id)
            return &room;
    return nullptr;
}

struct Stay {
    const Json *hotel;
    const Json *room;
    qint64 quantity;
    QDate checkIn;
    QDate checkOut;
};

// Every item of "data" read against the catalog, or none when one is bad.
std::optional<std::vector<Stay>> readItems(Simulator &sim, HotelCatalog &catalog, const Json &body)
{
    const auto data = body.find("data");
    if (data == body.end() || !data->is_array() || data->empty())
        return std::nullopt;
    std::vector<Stay> stays;
    for (const Json &item : *data) {
        if (!item.is_object())
            return std::nullopt;
        const auto hotelId = item.find("hotel_id");
        const auto roomId = item.find("room_id");
        const auto quantity = item.find("quantity");
        if (hotelId == item.end() || !hotelId->is_string() || roomId == item.end() || !roomId->is_string() ||
            quantity == item.end() || !quantity->is_number_integer() || quantity->get<qint64>() < 1)
            return std::nullopt;
        const Json *hotel = catalog.findHotel(sim, qs(hotelId->get<std::string>()));
        const Json *room = hotel ? findRoom(*hotel, qs(roomId->get<std::string>())) : nullptr;
        const std::optional<QDate> checkIn = dateOf(item, "checkin_date");
        const std::optional<QDate> checkOut = dateOf(item, "checkout_date");
        if (!room || !checkIn || !checkOut || *checkOut < *checkIn)
            return std::nullopt;
        stays.push_back({hotel, room, quantity->get<qint64>(), *checkIn, *checkOut});
    }
    return stays;
}

Json bookingOf(const Stay &stay, const QString &id, const QString &pbxHost)
{
    Json booking = HotelBookings::sampleBooking(id, 2, pbxHost);
    const qint64 nights = std::max<qint64>(1, stay.checkIn.daysTo(stay.checkOut));
    const Json &hotel = *stay.hotel;
    booking["address"] = hotel["address"];
    booking["name"] = hotel["name"];
    booking["image"] = hotel["coverImage"];
    booking["rating"] = hotel["rating"];
    booking["reviews"] = hotel["reviews"];
    const auto price = stay.room->find("pricePerNight");
    booking["cost"] = (price != stay.room->end() && price->is_number() ? price->get<double>() : 0.0) *
                      double(stay.quantity) * double(nights);
    booking["checkInDateStr"] = ss(stay.checkIn.toString(QStringLiteral("d MMM yyyy")));
    booking["checkInDateTime"] = ss(stay.checkIn.toString(Qt::ISODate) + QStringLiteral("T10:00:00"));
    booking["checkOutDateStr"] = ss(stay.checkOut.toString(QStringLiteral("d MMM yyyy")));
    booking["checkOutDateTime"] = ss(stay.checkOut.toString(Qt::ISODate) + QStringLiteral("T12:00:00"));
    booking["numberOfDayStay"] = nights;
    booking["room"]["hotel_room_id"] = ss(jr::toText((*stay.room)["id"]));
    return booking;
}

const Area hotelCatalogArea("central/hotel-catalog", [](Simulator &sim) {
    UploadImages &pictures = sim.state<UploadImages>();
    for (const char *id : {"1", "2"})
        pictures.pictures.insert(QStringLiteral("hotels/%1.png").arg(QLatin1String(id)), UploadImages::samplePng());
    sim.state<CentralActions>().on(sim, QStringLiteral("hotel"), QStringLiteral("GET_HOTELS"),
                                   [&sim](const Request &, const Json &body) {
                                       if (sim.state<CentralAccounts>().issuedSessionUser(body).isEmpty())
                                           return Response::json({{"error", "not signed in"}}, 401);
                                       return Response::json({{"hotels", sim.state<HotelCatalog>().served(sim)}});
                                   });
    sim.state<CentralActions>().on(
        sim, QStringLiteral("hotel"), QStringLiteral("ADD_BOOKING"), [&sim](const Request &, const Json &body) {
            HotelCatalog &catalog = sim.state<HotelCatalog>();
            const QString user = sim.state<CentralAccounts>().issuedSessionUser(body);
            catalog.addBookingRequests.push_back({{"username", ss(user)}, {"data", body.value("data", Json())}});
            if (catalog.addBookingStalls)
                return Response::stall();
            if (user.isEmpty())
                return Response::json({{"error", "not signed in"}}, 401).after(catalog.addBookingDelay);
            if (catalog.addBookingStatus)
                return Response::json({{"success", true}}, *catalog.addBookingStatus).after(catalog.addBookingDelay);
            const std::optional<std::vector<Stay>> stays = readItems(sim, catalog, body);
            if (!stays)
                return Response::json({{"error", "bad booking"}}, 400).after(catalog.addBookingDelay);
            HotelBookings &bookings = sim.state<HotelBookings>();
            const QString host = catalog.roomPbxHost.isEmpty() ? DemoPbx::address() : catalog.roomPbxHost;
            Json ids = Json::array();
            for (const Stay &stay : *stays) {
                const QString id = QStringLiteral("b%1").arg(bookings.stays.size() + 1);
                Json booking = bookingOf(stay, id, host);
                if (!catalog.roomExtension.isEmpty())
                    booking["room"]["exten_num"] = ss(catalog.roomExtension);
                bookings.add(user, std::move(booking), *stay.hotel);
                ids.push_back(ss(id));
            }
            return Response::json({{"bookings", ids}}).after(catalog.addBookingDelay);
        });
});

} // namespace

std::vector<Json> HotelCatalog::sampleHotels(const QString &uploadsUrl)
{
    const QString room = uploadsUrl + QStringLiteral("/images/hotels/1.png");
    return {sampleHotel(QStringLiteral("1"), QStringLiteral("Fjord View Hotel"), QStringLiteral("Bergen"), uploadsUrl,
                        {sampleRoom(QStringLiteral("101"), QStringLiteral("Double room"), room, 120, 100),
                         sampleRoom(QStringLiteral("102"), QStringLiteral("Family suite"), room, 200, 180)}),
            sampleHotel(QStringLiteral("2"), QStringLiteral("Old Town Inn"), QStringLiteral("Oslo"), uploadsUrl,
                        {sampleRoom(QStringLiteral("201"), QStringLiteral("Single room"), room, 80, 80),
                         sampleRoom(QStringLiteral("202"), QStringLiteral("Twin room"), room, 95, 90)})};
}

const std::vector<Json> &HotelCatalog::served(Simulator &sim)
{
    if (!hotels)
        hotels = sampleHotels(sim.uploads().url());
    return *hotels;
}

const Json *HotelCatalog::findHotel(Simulator &sim, const QString &id)
{
    for (const Json &hotel : served(sim))
        if (hotel.is_object() && hotel.contains("id") && jr::toText(hotel["id"]) == id)
            return &hotel;
    return nullptr;
}

} // namespace sim
