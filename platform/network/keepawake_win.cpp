#include "platform/network/system_network.h"

#include <windows.h>

namespace platform {

struct SystemKeepAwake::Private {};

SystemKeepAwake::SystemKeepAwake() : d(std::make_unique<Private>()) {}
SystemKeepAwake::~SystemKeepAwake() = default;

void SystemKeepAwake::preventSleep()
{
    // ES_CONTINUOUS keeps the request in force for this (the UI) thread until
    // it ends; it is never cleared.
    SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED);
}

} // namespace platform
