#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/hotel_model.h"

#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/dummy_data.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/booking_readers.h"

#include <array>

namespace hotel_booking {

AddressModel AddressModel::fromJson(const Json &json)
{
    const Json &obj = jr::object(json, "address");
    AddressModel a;
    a.address = jr::textRequired(obj, "address");
    a.country = jr::textRequired(obj, "country");
    return a;
}

} // namespace hotel_booking

Amenities Amenities::fromJson(const Json &json)
{
    const Json &obj = jr::object(json, "amenity");
    Amenities a;
    a.name = jr::textRequired(obj, "name");
    bookingJson::requireText(obj, "icon");
    return a;
}

Json Amenities::dummyData()
{
    static const std::array<std::pair<const char *, const char *>, 11> rows{{
        {"Ac", "ac.png"},
        {"Blanket", "blanket.png"},
        {"Bottle", "bottle.png"},
        {"Free Breakfast", "breakfast.png"},
        {"Free charger", "charger.png"},
        {"Elevator", "elevator.png"},
        {"Geyser", "geyser.png"},
        {"Laundry", "laundry.png"},
        {"Room Service", "room-service.png"},
        {"Tv", "tv.png"},
        {"Wifi", "wifi.png"},
    }};
    Json out = Json::array();
    for (const auto &[name, file] : rows)
        out.push_back({{"name", name}, {"icon", std::string("assets/hotel_booking/") + file}});
    return out;
}

namespace {

// The sample rows carry the address as one text and no rooms.
enum class Source { service, sample };

HotelModel read(const Json &json, Source source)
{
    const Json &obj = jr::object(json, "hotel");
    HotelModel h;
    h.id = jr::textAlways(obj, "id");
    h.name = jr::textRequired(obj, "name");
    h.coverImage = jr::textRequired(obj, "coverImage");
    if (source == Source::sample)
        h.address.address = jr::textRequired(obj, "address");
    else
        h.address = hotel_booking::AddressModel::fromJson(bookingJson::objectAt(obj, "address"));
    h.rating = jr::textRequired(obj, "rating");
    h.reviews = jr::textRequired(obj, "reviews");
    h.pricePerNight = jr::textRequired(obj, "pricePerNight");
    bookingJson::requireText(obj, "salePricePerNight");
    h.images = bookingJson::textList(obj, "images");
    h.highlightTags = bookingJson::textList(obj, "highlightTags");
    h.amenities = amenitiesDummyData();
    if (source == Source::service) {
        auto rooms = obj.find("rooms");
        if (rooms == obj.end() || !rooms->is_array())
            throw JsonReadError("\"rooms\" must be a list");
        for (const Json &room : *rooms)
            h.rooms.push_back(HotelRoomModel::fromJson(room));
    }
    h.cancellationPolicy = bookingJson::textList(obj, "cancellationPolicy");
    h.otherPolicies = bookingJson::textList(obj, "otherPolicies");
    h.description = jr::textRequired(obj, "description");
    h.isFavourite = jr::boolStrict(obj, "isFavourite", false);
    h.checkInTime = jr::textRequired(obj, "checkInTime");
    h.checkOutTime = jr::textRequired(obj, "checkOutTime");
    return h;
}

} // namespace

HotelModel HotelModel::fromJson(const Json &json)
{
    return read(json, Source::service);
}

HotelModel HotelModel::fromSampleJson(const Json &json)
{
    return read(json, Source::sample);
}

HotelModel HotelModel::empty()
{
    HotelModel h;
    h.amenities = amenitiesDummyData();
    return h;
}

Json HotelModel::dummyData()
{
    struct Row {
        const char *name;
        const char *address;
        const char *rating;
        const char *reviews;
        const char *price;
        const char *salePrice;
        bool favourite;
        const char *checkIn;
        const char *checkOut;
    };
    static const std::array<Row, 10> rows{{
        {"Grand Hotel Continental", "123 Main St, City, Country", "4.5", "1000", "100", "80", true, "10:00 AM",
         "12:00 PM"},
        {"Seaside Resort", "45 Ocean Drive, Bay Town, Country", "4.2", "850", "120", "100", false, "11:00 AM",
         "1:00 PM"},
        {"Mountain Lodge", "7 Pine Road, Highland, Country", "4.7", "640", "150", "130", true, "12:00 PM", "2:00 PM"},
        {"City Center Inn", "88 Market Square, City, Country", "4.3", "1200", "90", "75", false, "10:00 AM",
         "12:00 PM"},
        {"Lakeside Retreat", "2 Shore Lane, Lake View, Country", "4.8", "430", "180", "160", false, "11:00 AM",
         "1:00 PM"},
        {"Royal Palace Hotel", "1 Crown Avenue, Capital, Country", "4.9", "2100", "200", "180", true, "12:00 PM",
         "2:00 PM"},
        {"Garden View Hotel", "19 Rose Street, Green Park, Country", "4.4", "760", "110", "95", false, "10:00 AM",
         "12:00 PM"},
        {"Harbour Lights Hotel", "5 Dock Road, Port City, Country", "4.6", "980", "140", "120", false, "11:00 AM",
         "1:00 PM"},
        {"Desert Oasis Resort", "300 Dune Way, Sand Springs, Country", "4.5", "520", "160", "140", true, "12:00 PM",
         "2:00 PM"},
        {"Riverside Boutique Hotel", "64 Quay Street, River Town, Country", "4.3", "390", "130", "110", false,
         "10:00 AM", "12:00 PM"},
    }};
    static const std::array<const char *, 3> amenities{"Wi-Fi", "Parking", "Swimming Pool"};
    const auto picture = [](int n) {
        return "assets/hotel_booking/sample/hotel_" + std::to_string(n % 4 + 1) + ".png";
    };
    Json out = Json::array();
    for (int i = 0; i < int(rows.size()); ++i) {
        const Row &r = rows[std::size_t(i)];
        Json images = Json::array();
        for (int k = 0; k < 4; ++k)
            images.push_back(picture(i + k));
        out.push_back({
            {"id", std::to_string(i + 1)},
            {"name", r.name},
            {"coverImage", picture(i)},
            {"images", images},
            {"address", r.address},
            {"rating", r.rating},
            {"reviews", r.reviews},
            {"pricePerNight", r.price},
            {"salePricePerNight", r.salePrice},
            {"amenities", amenities},
            {"highlightTags", {"Free cancellation", "No advance payment"}},
            {"cancellationPolicy", {"Free cancellation up to 24 hours before check-in"}},
            {"otherPolicies", {"No pets allowed. Smoking not permitted."}},
            {"description", "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
                            "incididunt ut labore et dolore magna aliqua."},
            {"isFavourite", r.favourite},
            {"checkInTime", r.checkIn},
            {"checkOutTime", r.checkOut},
        });
    }
    return out;
}
