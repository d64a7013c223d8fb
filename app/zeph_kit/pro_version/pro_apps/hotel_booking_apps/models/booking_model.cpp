/*
 * Reads a booking and its room from JSON and rejects incomplete records. Keys without a field are
 * still checked through bookingJson, so a record fails even when only an unused key is missing.
 * The first bad key throws, which means that a caller never receives a half-filled record.
 */
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/booking_model.h"

#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/booking_readers.h"

HotelBookingRoomModel HotelBookingRoomModel::fromJson(const Json &json)
{
    const Json &obj = jr::object(json, "booked room");
    HotelBookingRoomModel r;
    // The checks run in the order written, which decides the key an error names when several are
    // bad.
    bookingJson::requireTextList(obj, "assigned");
    for (const char *key : {"id", "room_num", "exten_num"})
        bookingJson::requireText(obj, key);
    r.sip_hostname = jr::textRequired(obj, "sip_hostname");
    for (const char *key : {"hotel_room_id", "status"})
        bookingJson::requireText(obj, key);
    return r;
}

HotelBookingModel HotelBookingModel::fromJson(const Json &json)
{
    const Json &obj = jr::object(json, "booking");
    HotelBookingModel b;
    b.address = hotel_booking::AddressModel::fromJson(bookingJson::objectAt(obj, "address"));
    // The id may arrive as a number or a text and is kept as text, while the name must be a text.
    b.id = jr::textAlways(obj, "id");
    b.name = jr::textRequired(obj, "name");
    b.image = jr::textRequired(obj, "image");
    b.rating = jr::textRequired(obj, "rating");
    bookingJson::requireText(obj, "reviews");
    bookingJson::requireDecimal(obj, "cost");
    b.checkInDateStr = jr::textRequired(obj, "checkInDateStr");
    bookingJson::requireText(obj, "checkInTimeStr");
    bookingJson::requireDateTime(obj, "checkInDateTime");
    b.checkOutDateStr = jr::textRequired(obj, "checkOutDateStr");
    bookingJson::requireText(obj, "checkOutTimeStr");
    bookingJson::requireDateTime(obj, "checkOutDateTime");
    b.numberOfDayStay = jr::intRequired(obj, "numberOfDayStay");
    bookingJson::requireText(obj, "locationType");
    // The number is stored without a check against Status, so code that reads it must cope with
    // values outside the enum.
    b.status = jr::intRequired(obj, "status");
    // An error inside the room fails the whole booking.
    b.room = HotelBookingRoomModel::fromJson(bookingJson::objectAt(obj, "room"));
    return b;
}
