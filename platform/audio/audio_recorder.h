#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <stdexcept>

// Voice notes: a recorder that writes the microphone into a file of the app's
// own data folder, and a player for audio files. Both run on the Qt thread;
// their waits are coroutines that never block the event loop.
namespace platform {

enum class AudioCodec { aacMP4 }; // AAC audio in an MP4 container
enum class RecorderState { stopped, recording };
enum class PlayerState { stopped, playing };

// Raised by an operation that cannot be done (no microphone, not open, a
// name that is not a plain file name, an encoder error); the text says why.
class AudioError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class AudioRecorder {
public:
    virtual ~AudioRecorder() = default;

    // Prepares the recorder; throws AudioError when nothing can be recorded.
    [[nodiscard]] virtual QCoro::Task<void> open() = 0;
    // Stops any recording and releases the microphone.
    virtual void close() = 0;
    [[nodiscard]] virtual bool isEncoderSupported(AudioCodec codec) const = 0;
    // Records into name, a plain file name ("note.mp4") in the app's data
    // folder; an earlier file of that name is replaced. Answers once
    // recording runs.
    [[nodiscard]] virtual QCoro::Task<void> startRecorder(QString name, AudioCodec codec) = 0;
    // Stops; answers the full path of the file written, "" when nothing was
    // being recorded.
    [[nodiscard]] virtual QCoro::Task<QString> stopRecorder() = 0;
    [[nodiscard]] virtual RecorderState state() const = 0;
};

class AudioPlayer {
public:
    virtual ~AudioPlayer() = default;

    [[nodiscard]] virtual QCoro::Task<void> open() = 0;
    virtual void close() = 0;
    // Plays the file at path from its start, replacing what plays. Answers
    // once playing runs; whenFinished is called when the file has played to
    // its end or playing failed on the way, not after stopPlayer().
    [[nodiscard]] virtual QCoro::Task<void> startPlayer(QString path, std::function<void()> whenFinished) = 0;
    [[nodiscard]] virtual QCoro::Task<void> stopPlayer() = 0;
    [[nodiscard]] virtual PlayerState state() const = 0;
};

// The registered makers: the system's unless a test registers others.
using AudioRecorderFactory = std::function<std::unique_ptr<AudioRecorder>()>;
using AudioPlayerFactory = std::function<std::unique_ptr<AudioPlayer>()>;
std::unique_ptr<AudioRecorder> createAudioRecorder();
std::unique_ptr<AudioPlayer> createAudioPlayer();
void setAudioRecorderFactory(AudioRecorderFactory factory);
void setAudioPlayerFactory(AudioPlayerFactory factory);

// This platform's recorder and player (Qt Multimedia, default devices), in
// the media module (platform/media/media_module.h); without the module they
// fail to open with AudioError.
std::unique_ptr<AudioRecorder> createSystemAudioRecorder();
std::unique_ptr<AudioPlayer> createSystemAudioPlayer();

// The folder the recorder writes into (created when missing), and the full
// path of a name there; "" when name is not a plain file name.
QString recordingsFolder();
QString recordingPath(const QString &name);

} // namespace platform
