#include "platform/prefs/preferences.h"

#include "base/process_reset.h"

namespace platform {

namespace {
std::unique_ptr<Preferences> &registered()
{
    static std::unique_ptr<Preferences> instance;
    [[maybe_unused]] static const bool reset = processReset::add([] { instance.reset(); });
    return instance;
}
} // namespace

Preferences *preferences()
{
    return registered().get();
}
void setPreferences(std::unique_ptr<Preferences> prefs)
{
    registered() = std::move(prefs);
}

} // namespace platform
