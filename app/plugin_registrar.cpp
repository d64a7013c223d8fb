#include "app/plugin_registrar.h"

#include "platform/network/network_info.h"
#include "platform/prefs/preferences.h"

void registerPlatformPlugins()
{
    platform::setPreferences(platform::createSystemPreferences());
    platform::setNetworkInfo(platform::createSystemNetworkInfo());
    platform::setConnectivity(platform::createSystemConnectivity());
    platform::setKeepAwake(platform::createSystemKeepAwake());
}
