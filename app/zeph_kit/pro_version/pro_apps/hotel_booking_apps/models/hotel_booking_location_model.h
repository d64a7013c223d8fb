#pragma once

#include "base/json_read.h"

#include <QString>

// A sample destination; the screens show its name only.
class HotelBookingAppLocationModel final {
public:
    QString name;

    // Throws JsonReadError when a key is missing or has the wrong type.
    static HotelBookingAppLocationModel fromJson(const Json &json);
    // The thirteen sample destinations.
    static Json dummyData();
};
