#include "app/plugin_registrar.h"

#include "app/models/sip/mediaCapture.h"

#include "platform/callbridge/call_bridge.h"
#include "platform/launcher/url_launcher.h"
#include "platform/media/media_devices.h"
#include "platform/network/network_info.h"
#include "platform/permissions/permissions.h"
#include "platform/prefs/preferences.h"
#include "platform/push/push_client.h"
#include "platform/sip/media_endpoint.h"
#include "platform/sipmedia/sip_media_endpoint.h"
#include "platform/webview/web_view.h"
#include "platform/window/window_manager.h"

void registerPlatformPlugins()
{
    platform::setPreferences(platform::createSystemPreferences());
    platform::setNetworkInfo(platform::createSystemNetworkInfo());
    platform::setConnectivity(platform::createSystemConnectivity());
    platform::setKeepAwake(platform::createSystemKeepAwake());
    platform::setPushClient(platform::createSystemPushClient());
    platform::setCallBridge(platform::createSystemCallBridge());
    platform::setWindowManager(platform::createSystemWindowManager());
    platform::setAppLifecycle(platform::createSystemAppLifecycle());
    platform::setWebViewFactory(platform::createSystemWebViewFactory());
    platform::setPermissions(platform::createSystemPermissions());
    platform::setUrlLauncher(platform::createSystemUrlLauncher());
    platform::setMediaDevices(platform::createSystemMediaDevices());
    // Calls carry media through the registered devices, and capture with them.
    platform::sip::setMediaEndpoint(std::make_shared<platform::SipMediaEndpoint>());
    mediaCapture::useMediaLayer();
}
