#include "platform/audio/qt_audio.h"

#include "base/console.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QAudioOutput>
#include <QFile>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaPlayer>
#include <QMediaRecorder>
#include <QUrl>

#include <QCoro/QCoroSignal>

#include <chrono>

namespace platform {

using namespace std::chrono_literals;

namespace {

QMediaFormat formatOf(AudioCodec)
{
    QMediaFormat format(QMediaFormat::MPEG4);
    format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    return format;
}

class SystemAudioRecorder final : public AudioRecorder {
public:
    SystemAudioRecorder()
    {
        _session.setRecorder(&_recorder);
        QObject::connect(&_recorder, &QMediaRecorder::errorOccurred, &_recorder,
                         [this](QMediaRecorder::Error, const QString &text) {
                             _lastError = text;
                             print(QStringLiteral("audio recorder: ") + text);
                         });
    }

    ~SystemAudioRecorder() override { close(); }

    QCoro::Task<void> open() override
    {
        if (QMediaDevices::audioInputs().isEmpty())
            throw AudioError("No microphone");
        if (!_input) {
            _input = std::make_unique<QAudioInput>(QMediaDevices::defaultAudioInput());
            _session.setAudioInput(_input.get());
        }
        co_return;
    }

    void close() override
    {
        if (_recorder.recorderState() != QMediaRecorder::StoppedState)
            _recorder.stop();
        _session.setAudioInput(nullptr);
        _input.reset();
    }

    bool isEncoderSupported(AudioCodec codec) const override
    {
        return formatOf(codec).isSupported(QMediaFormat::Encode);
    }

    QCoro::Task<void> startRecorder(QString name, AudioCodec codec) override
    {
        if (!_input)
            throw AudioError("Recorder is not open");
        const QString path = recordingPath(name);
        if (path.isEmpty())
            throw AudioError("Not a file name: " + name.toStdString());
        if (_recorder.recorderState() != QMediaRecorder::StoppedState) {
            _recorder.stop();
            co_await qCoro(&_recorder, &QMediaRecorder::recorderStateChanged, 3s);
        }
        QFile::remove(path); // a new recording replaces the old one
        _path = path;
        _lastError.clear();
        _recorder.setMediaFormat(formatOf(codec));
        _recorder.setOutputLocation(QUrl::fromLocalFile(path));
        _recorder.record();
        if (_recorder.recorderState() != QMediaRecorder::RecordingState)
            co_await qCoro(&_recorder, &QMediaRecorder::recorderStateChanged, 3s);
        if (_recorder.recorderState() != QMediaRecorder::RecordingState)
            throw AudioError(_lastError.isEmpty() ? "Recording did not start" : _lastError.toStdString());
    }

    QCoro::Task<QString> stopRecorder() override
    {
        if (_recorder.recorderState() == QMediaRecorder::StoppedState)
            co_return QString();
        _recorder.stop();
        if (_recorder.recorderState() != QMediaRecorder::StoppedState)
            co_await qCoro(&_recorder, &QMediaRecorder::recorderStateChanged, 3s);
        const QUrl actual = _recorder.actualLocation();
        co_return actual.isLocalFile() ? actual.toLocalFile() : _path;
    }

    RecorderState state() const override
    {
        return _recorder.recorderState() == QMediaRecorder::StoppedState ? RecorderState::stopped
                                                                         : RecorderState::recording;
    }

private:
    QMediaCaptureSession _session;
    QMediaRecorder _recorder;
    std::unique_ptr<QAudioInput> _input;
    QString _path;
    QString _lastError;
};

class SystemAudioPlayer final : public AudioPlayer {
public:
    SystemAudioPlayer()
    {
        _player.setAudioOutput(&_output);
        QObject::connect(&_player, &QMediaPlayer::mediaStatusChanged, &_player,
                         [this](QMediaPlayer::MediaStatus status) {
                             if (status == QMediaPlayer::EndOfMedia)
                                 finished();
                         });
        QObject::connect(&_player, &QMediaPlayer::errorOccurred, &_player,
                         [this](QMediaPlayer::Error, const QString &text) {
                             print(QStringLiteral("audio player: ") + text);
                             _player.stop();
                             finished();
                         });
    }

    ~SystemAudioPlayer() override { close(); }

    QCoro::Task<void> open() override { co_return; }

    void close() override
    {
        _whenFinished = nullptr;
        _player.stop();
        _player.setSource(QUrl());
    }

    QCoro::Task<void> startPlayer(QString path, std::function<void()> whenFinished) override
    {
        if (path.isEmpty() || !QFile::exists(path))
            throw AudioError("No such file: " + path.toStdString());
        _whenFinished = nullptr;
        _player.stop();
        _player.setSource(QUrl::fromLocalFile(path));
        _whenFinished = std::move(whenFinished);
        _player.play();
        co_return;
    }

    QCoro::Task<void> stopPlayer() override
    {
        _whenFinished = nullptr;
        _player.stop();
        co_return;
    }

    PlayerState state() const override
    {
        return _player.playbackState() == QMediaPlayer::PlayingState ? PlayerState::playing : PlayerState::stopped;
    }

private:
    void finished()
    {
        // Once per start: the end and an error may both be reported.
        if (auto done = std::exchange(_whenFinished, nullptr))
            done();
    }

    QAudioOutput _output;
    QMediaPlayer _player;
    std::function<void()> _whenFinished;
};

} // namespace

std::unique_ptr<AudioRecorder> createQtAudioRecorder()
{
    return std::make_unique<SystemAudioRecorder>();
}
std::unique_ptr<AudioPlayer> createQtAudioPlayer()
{
    return std::make_unique<SystemAudioPlayer>();
}

} // namespace platform
