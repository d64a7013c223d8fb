#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/hotel_room_model.h"

#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/booking_readers.h"

HotelRoomModel HotelRoomModel::fromJson(const Json &json)
{
    const Json &obj = jr::object(json, "room");
    HotelRoomModel room;
    room.id = jr::textAlways(obj, "id");
    room.name = jr::textRequired(obj, "name");
    room.coverImage = jr::textRequired(obj, "coverImage");
    bookingJson::requireTextList(obj, "images");
    bookingJson::requireText(obj, "description");
    bookingJson::requireInt(obj, "capacity");
    room.pricePerNight = jr::numberRequired(obj, "pricePerNight");
    room.salePricePerNight = jr::numberRequired(obj, "salePricePerNight");
    bookingJson::requireText(obj, "bedType");
    bookingJson::requireText(obj, "roomSize");
    return room;
}
