#pragma once

#include "base/json_read.h"
#include "sim/core/http.h"

#include <QString>

#include <chrono>
#include <deque>
#include <map>
#include <vector>

namespace sim {

// The guests' bookings of the central API's service "hotel" ("GET_MYBOOKINGS",
// "GET_MYBOOKINGDETAIL", "CHECKIN", "CHECKOUT"; its area state:
// sim.state<HotelBookings>()). Every action needs a session the simulator
// issued and sees only that user's bookings; a booking's status moves 2 -> 3
// on check-in and 3 -> 4 on check-out. A non-200 answer of an action is
// scripted with CentralActions::refuse.
class HotelBookings final {
public:
    struct Stay {
        QString username;
        Json booking; // sent as it is, so a test may store a bad one
        Json hotel;
    };

    // A booking that reads, with its room served by the PBX at sipHostname.
    static Json sampleBooking(const QString &id, int status, const QString &sipHostname);
    // A hotel that reads, with one room.
    static Json sampleHotel(const QString &id);

    Stay &add(const QString &username, Json booking, Json hotel);
    // The stay of username whose booking id reads as id, or nullptr.
    [[nodiscard]] Stay *find(const QString &username, const QString &id);

    std::vector<Stay> stays;

    // Scripted answers: GET_MYBOOKINGS without "mybookings"; CHECKIN with a
    // booking that has no "id"; CHECKIN that leaves the status as it was.
    bool withoutMyBookings = false;
    bool checkInWithoutId = false;
    bool checkInKeepsStatus = false;
    // The next requests that many, of any action, lose their connection
    // without an answer.
    int dropNext = 0;
    // Waits before the next answers of an action, one taken per request.
    std::map<QString, std::deque<std::chrono::milliseconds>> delays;
    // Answers in place of the next answers of an action, one taken per
    // request of a signed-in user: a lost or unreadable answer. With
    // carriedOut the action is carried out first, and only its answer is lost.
    struct LostAnswer {
        Response answer;
        bool carriedOut = false;
    };
    std::map<QString, std::deque<LostAnswer>> lostAnswers;

    // Every request, in arrival order: {"action", "username", "data"}.
    std::vector<Json> requests;
};

} // namespace sim
