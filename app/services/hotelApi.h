#pragma once

#include "app/globals/common.h"
#include "base/json_read.h"

#include <QCoro/QCoroTask>

#include <optional>

// The booking section's requests to the central API's "hotel" service.
namespace hotelApi {

// Posts {"action", "session", "data"} (without data when none is given) with
// the current session and completes with {"statusCode": n, "data": decoded
// body}, as common::httpApi does; a failure of the transport raises
// common::TransportError.
[[nodiscard]] QCoro::Task<Json> request(const char *action, std::optional<Json> data = std::nullopt);
// The same request, telling also whether its answer came and read
// (common::httpApiOutcome): the booking actions reload what they cannot know.
[[nodiscard]] QCoro::Task<common::ApiOutcome> requestOutcome(const char *action, Json data);

} // namespace hotelApi
