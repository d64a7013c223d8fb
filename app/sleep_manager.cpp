#include "app/sleep_manager.h"

#include "platform/network/network_info.h"

#include <stdexcept>

namespace sleep_manager {

QCoro::Task<void> preventSleep()
{
    platform::KeepAwake *keepAwake = platform::keepAwake();
    if (!keepAwake)
        throw std::runtime_error("no keep-awake service registered");
    keepAwake->preventSleep();
    co_return;
}

} // namespace sleep_manager
