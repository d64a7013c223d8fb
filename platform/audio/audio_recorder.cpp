#include "platform/audio/audio_recorder.h"

#include "base/process_reset.h"

#include <QDir>
#include <QStandardPaths>

namespace platform {

namespace {

AudioRecorderFactory &recorderFactory()
{
    static AudioRecorderFactory instance;
    [[maybe_unused]] static const bool reset = processReset::add([] { instance = {}; });
    return instance;
}

AudioPlayerFactory &playerFactory()
{
    static AudioPlayerFactory instance;
    [[maybe_unused]] static const bool reset = processReset::add([] { instance = {}; });
    return instance;
}

} // namespace

std::unique_ptr<AudioRecorder> createAudioRecorder()
{
    if (recorderFactory())
        return recorderFactory()();
    return createSystemAudioRecorder();
}

std::unique_ptr<AudioPlayer> createAudioPlayer()
{
    if (playerFactory())
        return playerFactory()();
    return createSystemAudioPlayer();
}

void setAudioRecorderFactory(AudioRecorderFactory factory)
{
    recorderFactory() = std::move(factory);
}
void setAudioPlayerFactory(AudioPlayerFactory factory)
{
    playerFactory() = std::move(factory);
}

QString recordingsFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder);
    return folder;
}

QString recordingPath(const QString &name)
{
    // A name from a caller must never reach another folder.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
        return {};
    return QDir(recordingsFolder()).filePath(name);
}

} // namespace platform
