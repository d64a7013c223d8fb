#pragma once

#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/hotel_room_model.h"
#include "base/ordered_map.h"

#include <QString>

// A room in the cart, at least once while it is there.
class MyCartItemModel final {
public:
    qint64 quantity = 1;
    HotelRoomModel room;
};

// The booking flow's cart: rooms by their id, in the order they were added.
class MyCartModel final {
public:
    OrderedMap<QString, MyCartItemModel> items;

    // Sets the room's quantity: below 1 removes it; a room already there keeps
    // its place and the record stored first; a new one goes to the end.
    void updateItem(const HotelRoomModel &room, qint64 quantity);
    // The sum of quantity times price per night; the sale price takes no part.
    [[nodiscard]] double total() const;
};
