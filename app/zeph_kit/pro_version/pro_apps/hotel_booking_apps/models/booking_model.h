#pragma once

#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/hotel_model.h"
#include "base/json_read.h"

#include <QString>

// The room a booking holds. Its own "status" is a text, unlike the booking's.
class HotelBookingRoomModel final {
public:
    // The PBX server that serves the room: check-in joins it, check-out
    // leaves it.
    QString sip_hostname;

    // Throws JsonReadError when a key is missing or has the wrong type.
    static HotelBookingRoomModel fromJson(const Json &json);
    static HotelBookingRoomModel empty() { return {}; }
};

// A booking of the signed-in user.
class HotelBookingModel final {
public:
    // 1 and 2 upcoming (check-in allowed for 2 only), 3 checked in, 4
    // completed, 10 cancelled.
    enum Status { upcomingWaiting = 1, upcomingReady = 2, checkedIn = 3, completed = 4, cancelled = 10 };

    hotel_booking::AddressModel address;
    QString id;
    QString name;
    QString image;
    QString rating;
    QString checkInDateStr;
    QString checkOutDateStr;
    qint64 numberOfDayStay = 1;
    qint64 status = 0;
    HotelBookingRoomModel room;

    // Throws JsonReadError when a key is missing or has the wrong type.
    static HotelBookingModel fromJson(const Json &json);
    static HotelBookingModel empty() { return {}; }
};
