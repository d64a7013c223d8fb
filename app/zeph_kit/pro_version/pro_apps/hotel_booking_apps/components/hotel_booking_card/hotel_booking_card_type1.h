#pragma once

#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/booking_model.h"

#include <QWidget>

// One row of the bookings list: the booking's picture, hotel name, country
// and rating over its check-in date, length of stay and check-out date.
class HotelBookingCardType1 final : public QWidget {
    Q_OBJECT
public:
    explicit HotelBookingCardType1(const HotelBookingModel &booking, QWidget *parent = nullptr);
};
