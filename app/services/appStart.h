#pragma once

#include "app/globals/httpAnswer.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

// The app-start data of the central API.
namespace appStart {

// GET of "/api/appstart" as JSON with userAgent; none when no answer came
// within timeout. Raises common::TransportError when no HTTP answer came.
[[nodiscard]] QCoro::Task<std::optional<common::HttpAnswer>> get(const char *userAgent,
                                                                 std::chrono::milliseconds timeout);

} // namespace appStart
