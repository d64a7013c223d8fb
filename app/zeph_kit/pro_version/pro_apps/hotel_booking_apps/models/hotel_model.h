#pragma once

#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/hotel_room_model.h"
#include "base/json_read.h"

#include <QString>
#include <QStringList>

#include <vector>

// The booking section's own address record. The account's postal address is
// another class of the same name (app/models/user.h); the namespace keeps the
// two apart.
namespace hotel_booking {

class AddressModel final {
public:
    QString address;
    QString country;

    static AddressModel fromJson(const Json &json);
};

} // namespace hotel_booking

// One amenity; the screens show its name only.
class Amenities final {
public:
    QString name;

    static Amenities fromJson(const Json &json);
    // The eleven sample rows {"name", "icon"}.
    static Json dummyData();
};

// A hotel of the hotel service. Its prices are texts.
class HotelModel final {
public:
    QString id;
    QString name;
    QString coverImage;
    hotel_booking::AddressModel address;
    QString rating;
    QString reviews;
    QString pricePerNight;
    QStringList images;
    QStringList highlightTags;
    // Always the sample amenity list, whatever the server sends.
    std::vector<Amenities> amenities;
    std::vector<HotelRoomModel> rooms;
    QStringList cancellationPolicy;
    QStringList otherPolicies;
    QString description;
    bool isFavourite = false;
    QString checkInTime;
    QString checkOutTime;

    // Throws JsonReadError when a key is missing or has the wrong type, a
    // room's among them.
    static HotelModel fromJson(const Json &json);
    // A row of dummyData(): its address is one text and it has no rooms.
    static HotelModel fromSampleJson(const Json &json);
    static HotelModel empty();
    // The ten sample hotels.
    static Json dummyData();
};
