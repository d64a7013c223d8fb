/*
 * Reads a location record and supplies the sample rows for it. fromJson checks each key a location
 * must carry but keeps only the name. dummyData writes the same keys, so a key newly required by
 * the reader must be added to the sample rows too.
 */
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/hotel_booking_location_model.h"

#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/booking_readers.h"

#include <array>

HotelBookingAppLocationModel HotelBookingAppLocationModel::fromJson(const Json &json)
{
    const Json &obj = jr::object(json, "location");
    HotelBookingAppLocationModel l;
    (void)jr::textAlways(obj, "id");
    // The values are dropped, yet a missing key or a value that is not a text still throws.
    for (const char *key : {"image", "country"})
        bookingJson::requireText(obj, key);
    l.name = jr::textRequired(obj, "name");
    for (const char *key : {"rating", "reviews", "distance", "timeToReach", "numberOfHotels"})
        bookingJson::requireText(obj, key);
    return l;
}

Json HotelBookingAppLocationModel::dummyData()
{
    struct Row {
        const char *name;
        const char *country;
        bool first; // id "1", else "2"
    };
    // The array's size must follow the rows: too many do not compile, and too few leave entries
    // with null names at the end.
    static const std::array<Row, 13> rows{{
        {"Mexico City", "Mexico", true},
        {"Sydney", "Australia", false},
        {"Rome", "Italy", true},
        {"Madrid", "Spain", false},
        {"Paris", "France", true},
        {"Corfu", "Greece", false},
        {"Jungfraujoch", "Switzerland", false},
        {"North Island", "New Zealand", true},
        {"Bangkok", "Thailand", false},
        {"Cairo", "Egypt", true},
        {"Tokyo", "Japan", false},
        {"Port louis", "Mauritius", true},
        {"Oslo", "Norway", false},
    }};
    Json out = Json::array();
    for (int i = 0; i < int(rows.size()); ++i) {
        const Row &r = rows[std::size_t(i)];
        // The flag picks three values together: id "1" goes with 200 hotels and 500 reviews, id
        // "2" with 150 and 450. Ids therefore repeat and cannot tell the sample rows apart.
        const bool first = r.first;
        // A braced list made up only of key and value pairs becomes one JSON object. The picture
        // number runs 1, 2, 3 and starts again: Mexico City at 0 gets place_1, Rome at 2 gets
        // place_3 and Madrid at 3 gets place_1.
        out.push_back({
            {"id", first ? "1" : "2"},
            {"country", r.country},
            {"name", r.name},
            {"rating", "4.8"},
            {"numberOfHotels", first ? "200" : "150"},
            {"reviews", first ? "500" : "450"},
            {"distance", "10km"},
            {"timeToReach", "15 min drive"},
            {"image", "assets/hotel_booking/sample/place_" + std::to_string(i % 3 + 1) + ".png"},
        });
    }
    return out;
}
