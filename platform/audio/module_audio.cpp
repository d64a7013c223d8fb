#include "base/console.h"
#include "platform/audio/audio_recorder.h"
#include "platform/audio/tone_player.h"
#include "platform/media/media_module.h"

namespace platform {

namespace {

// Without the media module there is no sound: a tone says so on the console
// and plays nothing, a recorder or player fails to open with the reason.
class SilentTonePlayer final : public TonePlayer {
public:
    explicit SilentTonePlayer(QString error) : _error(std::move(error)) {}
    void play(const QString &asset) override
    {
        print(QStringLiteral("tone player: ") + asset + QStringLiteral(": ") + _error);
    }
    void stop() override {}
    bool isPlaying() const override { return false; }

private:
    QString _error;
};

class NoAudioRecorder final : public AudioRecorder {
public:
    explicit NoAudioRecorder(QString error) : _error(std::move(error)) {}
    QCoro::Task<void> open() override
    {
        throw AudioError(_error.toStdString());
        co_return;
    }
    void close() override {}
    bool isEncoderSupported(AudioCodec) const override { return false; }
    QCoro::Task<void> startRecorder(QString, AudioCodec) override
    {
        throw AudioError(_error.toStdString());
        co_return;
    }
    QCoro::Task<QString> stopRecorder() override { co_return QString(); }
    RecorderState state() const override { return RecorderState::stopped; }

private:
    QString _error;
};

class NoAudioPlayer final : public AudioPlayer {
public:
    explicit NoAudioPlayer(QString error) : _error(std::move(error)) {}
    QCoro::Task<void> open() override
    {
        throw AudioError(_error.toStdString());
        co_return;
    }
    void close() override {}
    QCoro::Task<void> startPlayer(QString, std::function<void()>) override
    {
        throw AudioError(_error.toStdString());
        co_return;
    }
    QCoro::Task<void> stopPlayer() override { co_return; }
    PlayerState state() const override { return PlayerState::stopped; }

private:
    QString _error;
};

// The module's maker of that name, or the stand-in with the reason it is missing.
template <typename Interface, typename Missing> std::unique_ptr<Interface> makeInModule(const char *symbol)
{
    QString error;
    if (const auto make = reinterpret_cast<Interface *(*)()>(mediamodule::entryPoint(symbol, &error)))
        if (Interface *made = make())
            return std::unique_ptr<Interface>(made);
    return std::make_unique<Missing>(error.isEmpty() ? QStringLiteral("the media module made nothing") : error);
}

} // namespace

std::unique_ptr<TonePlayer> createSystemTonePlayer()
{
    return makeInModule<TonePlayer, SilentTonePlayer>(mediamodule::tonePlayerSymbol);
}

std::unique_ptr<AudioRecorder> createSystemAudioRecorder()
{
    return makeInModule<AudioRecorder, NoAudioRecorder>(mediamodule::audioRecorderSymbol);
}

std::unique_ptr<AudioPlayer> createSystemAudioPlayer()
{
    return makeInModule<AudioPlayer, NoAudioPlayer>(mediamodule::audioPlayerSymbol);
}

} // namespace platform
