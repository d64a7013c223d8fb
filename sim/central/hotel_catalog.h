#pragma once

#include "base/json_read.h"

#include <QString>

#include <chrono>
#include <optional>
#include <vector>

namespace sim {

class Simulator;

// The hotels of the central API's service "hotel" and their booking
// ("GET_HOTELS", "ADD_BOOKING"; its area state: sim.state<HotelCatalog>()).
// Both actions need a session the simulator issued. GET_HOTELS answers
// {"hotels": [...]} with pictures the upload server serves. ADD_BOOKING
// checks every item of its "data" against the catalog and turns each into a
// status-2 booking of the user in the bookings store (HotelBookings), its
// room served by the PBX at roomPbxHost; a bad body is 400 and stores
// nothing.
class HotelCatalog final {
public:
    // Two hotels with two rooms each, pictures on the upload server.
    static std::vector<Json> sampleHotels(const QString &uploadsUrl);

    // The served hotels; the samples until a test sets its own (a bad one is
    // sent as it is).
    std::optional<std::vector<Json>> hotels;
    QString roomPbxHost;
    // The extension a guest's room has on that PBX; the sample's when empty.
    QString roomExtension;

    // Scripted answers of ADD_BOOKING, which then store nothing: a status
    // with a body that reports success, or no answer at all.
    std::optional<int> addBookingStatus;
    bool addBookingStalls = false;
    // A wait before ADD_BOOKING answers.
    std::chrono::milliseconds addBookingDelay{0};

    // Every ADD_BOOKING request, in arrival order: {"username", "data"}.
    std::vector<Json> addBookingRequests;

    // The hotel of id among the served ones, or nullptr.
    [[nodiscard]] const Json *findHotel(Simulator &sim, const QString &id);
    [[nodiscard]] const std::vector<Json> &served(Simulator &sim);
};

} // namespace sim
