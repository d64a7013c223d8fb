// The entry points of the media module data/media.so (platform/media/media_module.h).
#include "base/console.h"
#include "platform/audio/qt_audio.h"
#include "platform/files/qt_media_picker.h"
#include "platform/media/gst/gst_media_devices.h"
#include "platform/media/media_module.h"

extern "C" {

Q_DECL_EXPORT void quorvelMediaModuleStart(const platform::mediamodule::Host *host)
{
    // The module carries a console of its own; its lines go to the app's.
    if (host && host->print)
        console::setSink([print = host->print](const QString &line) { print(line); });
}

Q_DECL_EXPORT platform::MediaDevices *quorvelCreateMediaDevices()
{
    return new platform::gstmedia::GstMediaDevices(platform::gstmedia::GstMediaOptions::fromEnvironment());
}

Q_DECL_EXPORT platform::TonePlayer *quorvelCreateTonePlayer()
{
    return platform::createQtTonePlayer().release();
}

Q_DECL_EXPORT platform::AudioRecorder *quorvelCreateAudioRecorder()
{
    return platform::createQtAudioRecorder().release();
}

Q_DECL_EXPORT platform::AudioPlayer *quorvelCreateAudioPlayer()
{
    return platform::createQtAudioPlayer().release();
}

Q_DECL_EXPORT platform::MediaPicker *quorvelCreateMediaPicker()
{
    return platform::createQtMediaPicker().release();
}

Q_DECL_EXPORT platform::VideoController *quorvelCreateVideoController(const QUrl &source)
{
    return platform::createQtVideoController(source).release();
}

} // extern "C"
