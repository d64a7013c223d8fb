#pragma once

// What the app and the media module data/media.so say to each other. The
// module holds what only calls and sounds need: this platform's media layer
// (GStreamer, webrtcbin, libnice), its players and recorder, and the picture
// and video picker with its videos (Qt Multimedia), so that none of it is
// loaded while the program starts. It is opened at the first registration
// (MediaDevices::prepare()) or at the first use of one of its parts, once per
// run.

#include <QFunctionPointer>
#include <QString>

class QUrl;

namespace platform {

class AudioPlayer;
class AudioRecorder;
class MediaDevices;
class MediaPicker;
class TonePlayer;
class VideoController;

namespace mediamodule {

// The module's file under the program's folder, never the working folder.
inline constexpr const char *path = "data/media.so";

// What the module gets from the app: the app's console, so that the module's
// lines go where the app's own go.
struct Host {
    void (*print)(const QString &line);
};

// Its entry points, plain C functions found by these names. The start runs
// once, right after the module is opened; each maker gives a new object
// owned by the caller.
inline constexpr const char *startSymbol = "quorvelMediaModuleStart";
using StartFunction = void (*)(const Host *host);
// The media devices, set up from the environment as createSystemMediaDevices() says.
inline constexpr const char *mediaDevicesSymbol = "quorvelCreateMediaDevices";
using MediaDevicesFunction = MediaDevices *(*)();
inline constexpr const char *tonePlayerSymbol = "quorvelCreateTonePlayer";
using TonePlayerFunction = TonePlayer *(*)();
inline constexpr const char *audioRecorderSymbol = "quorvelCreateAudioRecorder";
using AudioRecorderFunction = AudioRecorder *(*)();
inline constexpr const char *audioPlayerSymbol = "quorvelCreateAudioPlayer";
using AudioPlayerFunction = AudioPlayer *(*)();
inline constexpr const char *mediaPickerSymbol = "quorvelCreateMediaPicker";
using MediaPickerFunction = MediaPicker *(*)();
inline constexpr const char *videoControllerSymbol = "quorvelCreateVideoController";
using VideoControllerFunction = VideoController *(*)(const QUrl &source);

// The entry point of that name, the module opened (and started) by the first
// call; null with *error saying why when the module or the entry point is
// missing. A module that could not be opened is not tried again this run.
QFunctionPointer entryPoint(const char *symbol, QString *error);

} // namespace mediamodule
} // namespace platform
