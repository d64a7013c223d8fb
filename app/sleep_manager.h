#pragma once

#include <QCoro/QCoroTask>

namespace sleep_manager {

// Asks the system to keep the computer and its display awake until the
// process ends; never withdrawn. Asked again, it changes nothing.
[[nodiscard]] QCoro::Task<void> preventSleep();

} // namespace sleep_manager
