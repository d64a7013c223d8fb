/*
 * Turns the records' sample rows into typed tables. Each function keeps its table in a
 * function-local static, so the rows are read once and callers share one read-only vector.
 */
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/dummy_data.h"

namespace {

// Keeps the order of the rows. An exception from the reader leaves the static unset, so the next
// call reads the rows again.
template <typename Record, typename Reader> std::vector<Record> readRows(const Json &rows, Reader reader)
{
    std::vector<Record> out;
    for (const Json &row : rows)
        out.push_back(reader(row));
    return out;
}

} // namespace

const std::vector<Amenities> &amenitiesDummyData()
{
    static const std::vector<Amenities> table = readRows<Amenities>(Amenities::dummyData(), Amenities::fromJson);
    return table;
}

const std::vector<HotelBookingAppLocationModel> &hotelBookingLocationDummyData()
{
    static const std::vector<HotelBookingAppLocationModel> table = readRows<HotelBookingAppLocationModel>(
        HotelBookingAppLocationModel::dummyData(), HotelBookingAppLocationModel::fromJson);
    return table;
}

const std::vector<HotelModel> &hotelsDummyData()
{
    static const std::vector<HotelModel> table =
        readRows<HotelModel>(HotelModel::dummyData(), HotelModel::fromSampleJson);
    return table;
}
