#include "platform/prefs/preferences.h"

namespace platform {

namespace {
std::unique_ptr<Preferences> &registered()
{
    static std::unique_ptr<Preferences> instance;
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
