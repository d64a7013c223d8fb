#include "app/plugin_registrar.h"

#include "app/models/sip/mediaCapture.h"
#include "base/host_interface.h"

#include "platform/audio/audio_recorder.h"
#include "platform/audio/tone_player.h"
#include "platform/callbridge/call_bridge.h"
#include "platform/files/media_picker.h"
#include "platform/installer/installer_launcher.h"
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

#include <QLatin1String>
#include <QWidget>

#include <memory>
#include <vector>

// The registrar the program passes back to the registration: the layer's
// name and the program's window.
struct QuorvelPluginRegistrar {
    QString name;
    QWidget *hostWindow = nullptr;
};

namespace {

// One layer under its registration name; no install for a layer that the app
// calls nowhere on this platform (registered, nothing to install).
struct Layer {
    const char *name;
    void (*install)(QWidget *hostWindow);
};

const Layer layers[] = {
    {"audio_playback",
     [](QWidget *) {
         platform::setTonePlayerFactory(platform::createSystemTonePlayer);
         platform::setAudioPlayerFactory(platform::createSystemAudioPlayer);
     }},
    {"connectivity",
     [](QWidget *) {
         platform::setConnectivity(platform::createSystemConnectivity());
         platform::setNetworkInfo(platform::createSystemNetworkInfo());
     }},
    {"web_view_window", nullptr},
    {"file_dialogs",
     [](QWidget *) {
         platform::setMediaPicker(platform::createSystemMediaPicker());
         platform::setVideoControllerFactory(platform::createSystemVideoController);
     }},
    {"cloud_core", nullptr},
    {"in_app_web_view", [](QWidget *) { platform::setWebViewFactory(platform::createSystemWebViewFactory()); }},
    {"text_to_speech", nullptr},
    {"webrtc_media",
     [](QWidget *) {
         platform::setMediaDevices(platform::createSystemMediaDevices());
         // Calls carry media through the registered devices, and capture with them.
         platform::sip::setMediaEndpoint(std::make_shared<platform::SipMediaEndpoint>());
         mediaCapture::useMediaLayer();
     }},
    {"location", nullptr},
    {"permissions", [](QWidget *) { platform::setPermissions(platform::createSystemPermissions()); }},
    {"screen_info", nullptr},
    {"url_launcher", [](QWidget *) { platform::setUrlLauncher(platform::createSystemUrlLauncher()); }},
    {"webview2_view", nullptr},
    {"window_manager",
     [](QWidget *hostWindow) {
         platform::setWindowManager(platform::createSystemWindowManager(hostWindow));
         platform::setAppLifecycle(platform::createSystemAppLifecycle());
     }},
    // Bringing the window forward is the window layer's show and focus.
    {"bring_to_front", nullptr},
};

const Layer *findLayer(const QString &name)
{
    for (const Layer &layer : layers) {
        if (name == QLatin1String(layer.name))
            return &layer;
    }
    return nullptr;
}

} // namespace

bool registerPlatformPlugin(const QString &name, QWidget *hostWindow)
{
    const Layer *layer = findLayer(name);
    if (!layer)
        return false;
    if (layer->install)
        layer->install(hostWindow);
    return true;
}

void registerAppServices()
{
    platform::setPreferences(platform::createSystemPreferences());
    platform::setKeepAwake(platform::createSystemKeepAwake());
    platform::setPushClient(platform::createSystemPushClient());
    platform::setCallBridge(platform::createSystemCallBridge());
    platform::setInstallerLauncher(platform::createSystemInstallerLauncher());
}

void registerPlatformPlugins()
{
    for (const char *name : hostinterface::pluginNames)
        registerPlatformPlugin(QString::fromLatin1(name), nullptr);
    registerAppServices();
}

QUORVEL_APP_ENTRY QuorvelPluginRegistrar *quorvelPluginRegistrar(const char *pluginName, QWidget *hostWindow)
{
    if (!pluginName)
        return nullptr;
    const QString name = QString::fromUtf8(pluginName);
    if (!findLayer(name))
        return nullptr;
    // Kept for the process: the program may hold a registrar as long as it runs.
    static std::vector<std::unique_ptr<QuorvelPluginRegistrar>> registrars;
    registrars.push_back(std::make_unique<QuorvelPluginRegistrar>(QuorvelPluginRegistrar{name, hostWindow}));
    return registrars.back().get();
}

QUORVEL_APP_ENTRY void quorvelRegisterPlugin(QuorvelPluginRegistrar *registrar)
{
    if (registrar)
        registerPlatformPlugin(registrar->name, registrar->hostWindow);
}
