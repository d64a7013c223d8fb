#include "app/plugin_registrar.h"

#include "platform/callbridge/call_bridge.h"
#include "platform/network/network_info.h"
#include "platform/prefs/preferences.h"
#include "platform/push/push_client.h"

void registerPlatformPlugins()
{
    platform::setPreferences(platform::createSystemPreferences());
    platform::setNetworkInfo(platform::createSystemNetworkInfo());
    platform::setConnectivity(platform::createSystemConnectivity());
    platform::setKeepAwake(platform::createSystemKeepAwake());
    platform::setPushClient(platform::createSystemPushClient());
    platform::setCallBridge(platform::createSystemCallBridge());
}
