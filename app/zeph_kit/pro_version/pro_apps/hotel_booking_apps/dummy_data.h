#pragma once

#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/hotel_booking_location_model.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/hotel_model.h"

#include <vector>

// The sample tables of the demonstration screens, each built on first use
// from its record's sample rows. Nothing of them is sent to a server; their
// pictures are bundled assets.
const std::vector<Amenities> &amenitiesDummyData();
const std::vector<HotelBookingAppLocationModel> &hotelBookingLocationDummyData();
const std::vector<HotelModel> &hotelsDummyData();
