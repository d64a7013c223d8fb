#include "platform/audio/fake_audio.h"

#include <algorithm>

namespace platform {

namespace {

template <typename T> std::vector<T *> &live()
{
    static std::vector<T *> instances;
    return instances;
}

template <typename T> void forget(T *instance)
{
    auto &all = live<T>();
    all.erase(std::remove(all.begin(), all.end(), instance), all.end());
}

} // namespace

FakeAudioRecorder::FakeAudioRecorder()
{
    live<FakeAudioRecorder>().push_back(this);
}
FakeAudioRecorder::~FakeAudioRecorder()
{
    forget(this);
}

QCoro::Task<void> FakeAudioRecorder::open()
{
    operations << QStringLiteral("open");
    if (!failOpen.isEmpty())
        throw AudioError(failOpen.toStdString());
    co_return;
}

void FakeAudioRecorder::close()
{
    operations << QStringLiteral("close");
    ++closed;
    recorderState = RecorderState::stopped;
}

QCoro::Task<void> FakeAudioRecorder::startRecorder(QString name, AudioCodec)
{
    operations << QStringLiteral("start ") + name;
    if (!failStart.isEmpty())
        throw AudioError(failStart.toStdString());
    if (recordingPath(name).isEmpty())
        throw AudioError("Not a file name");
    recording = name;
    recorderState = RecorderState::recording;
    co_return;
}

QCoro::Task<QString> FakeAudioRecorder::stopRecorder()
{
    operations << QStringLiteral("stop");
    if (recorderState == RecorderState::stopped)
        co_return QString();
    recorderState = RecorderState::stopped;
    co_return recordingPath(recording);
}

void FakeAudioRecorder::install()
{
    setAudioRecorderFactory([] { return std::make_unique<FakeAudioRecorder>(); });
    setAudioPlayerFactory([] { return std::make_unique<FakeAudioPlayer>(); });
}

const std::vector<FakeAudioRecorder *> &FakeAudioRecorder::instances()
{
    return live<FakeAudioRecorder>();
}

FakeAudioPlayer::FakeAudioPlayer()
{
    live<FakeAudioPlayer>().push_back(this);
}
FakeAudioPlayer::~FakeAudioPlayer()
{
    forget(this);
}

QCoro::Task<void> FakeAudioPlayer::open()
{
    operations << QStringLiteral("open");
    co_return;
}

void FakeAudioPlayer::close()
{
    operations << QStringLiteral("close");
    ++closed;
    playerState = PlayerState::stopped;
    whenFinished = nullptr;
}

QCoro::Task<void> FakeAudioPlayer::startPlayer(QString path, std::function<void()> done)
{
    operations << QStringLiteral("play ") + path;
    playerState = PlayerState::playing;
    whenFinished = std::move(done);
    co_return;
}

QCoro::Task<void> FakeAudioPlayer::stopPlayer()
{
    operations << QStringLiteral("stop");
    playerState = PlayerState::stopped;
    whenFinished = nullptr;
    co_return;
}

void FakeAudioPlayer::finish()
{
    playerState = PlayerState::stopped;
    if (auto done = std::exchange(whenFinished, nullptr))
        done();
}

const std::vector<FakeAudioPlayer *> &FakeAudioPlayer::instances()
{
    return live<FakeAudioPlayer>();
}

} // namespace platform
