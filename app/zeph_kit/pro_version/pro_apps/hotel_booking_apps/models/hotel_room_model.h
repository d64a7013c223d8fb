#pragma once

#include "base/json_read.h"

#include <QString>

// A room type of a hotel. Unlike the hotel's, its prices are numbers.
class HotelRoomModel final {
public:
    QString id;
    QString name;
    QString coverImage;
    double pricePerNight = 0;
    double salePricePerNight = 0;

    // Throws JsonReadError when a key is missing or has the wrong type.
    static HotelRoomModel fromJson(const Json &json);
    static HotelRoomModel empty() { return {}; }
};
