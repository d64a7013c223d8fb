#pragma once

// What the program `quorvel` and the app library data/app.so say to each
// other. The program loads the library at run time and finds these entry
// points by their names; it links nothing of the app. The entry points are
// plain C functions so that a library built with hidden visibility exports
// exactly these names (QUORVEL_APP_ENTRY).

#include <QtGlobal>

class QWidget;

// One platform layer's registrar, handed out by the app library. The program
// never looks inside; it passes the registrar to the layer's registration.
struct QuorvelPluginRegistrar;

#define QUORVEL_APP_ENTRY extern "C" Q_DECL_EXPORT

namespace hostinterface {

// The app library's file under the program's folder.
inline constexpr const char *appLibraryPath = "data/app.so";

// QuorvelPluginRegistrar *quorvelPluginRegistrar(const char *pluginName, QWidget *hostWindow):
// the registrar of a layer by its registration name; null for a name the app
// does not know. The host window is the program's one top-level window.
inline constexpr const char *registrarSymbol = "quorvelPluginRegistrar";
using RegistrarFunction = QuorvelPluginRegistrar *(*)(const char *pluginName, QWidget *hostWindow);

// void quorvelRegisterPlugin(QuorvelPluginRegistrar *registrar): the
// registration of the app's platform layers; installs the layer the
// registrar was asked for.
inline constexpr const char *registerSymbol = "quorvelRegisterPlugin";
using RegisterFunction = void (*)(QuorvelPluginRegistrar *registrar);

// QWidget *quorvelAppEntry(int argc, const char *const *argv): the app's
// entry, run once every layer is registered. It gets the program's
// arguments after the program name as UTF-8 texts and returns the view that
// the window shows (parentless, owned by the caller), or null when the app
// cannot start.
inline constexpr const char *entrySymbol = "quorvelAppEntry";
using EntryFunction = QWidget *(*)(int argc, const char *const *argv);

// The registration names of the platform layers, in the order the program
// registers them.
inline constexpr const char *pluginNames[] = {
    "audio_playback",  // playing sounds and tones
    "connectivity",    // network connectivity
    "web_view_window", // a web page in a window of its own
    "file_dialogs",    // file open and save dialogs
    "cloud_core",      // the cloud core, part of the program itself
    "in_app_web_view", // the web view embedded in a page
    "text_to_speech",
    "webrtc_media", // capture devices and WebRTC media for calls
    "location",
    "permissions",    // permission requests
    "screen_info",    // screen information
    "url_launcher",   // addresses opened outside the app
    "webview2_view",  // the WebView2-type web view
    "window_manager", // the program's window
    "bring_to_front", // bringing the window to the front
};

// The layer whose registration the program holds itself.
inline constexpr const char *programPlugin = "cloud_core";

} // namespace hostinterface
