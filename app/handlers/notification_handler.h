#pragma once

#include "base/json_read.h"

#include <QString>

#include <QCoro/QCoroTask>

namespace platform {
struct PushMessage;
}

namespace notification_handler {

// Routes one push message onto the bus, or to the incoming-call bridge;
// returns at once. Push data is outside text: it reaches the bus only
// through the encoding writer.
void commonMessageHandler(const platform::PushMessage &message);

// Schedules the "myphone" work on the next turn and returns.
[[nodiscard]] QCoro::Task<void> _handleMyPhoneService(Json data, QString action);

// The options the incoming-call bridge is set up with.
Json callKeepOptions();

// The wait between bringing the window forward and acknowledging the call (1 s).
extern std::chrono::milliseconds &ackDelay;

} // namespace notification_handler
