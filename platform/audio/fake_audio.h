#pragma once

#include "platform/audio/audio_recorder.h"

#include <QStringList>

#include <vector>

namespace platform {

// A recorder that records nothing: it keeps the state a real one would, logs
// what it is asked ("open", "start tau_file.mp4", "stop") and can be told to
// fail.
class FakeAudioRecorder final : public AudioRecorder {
public:
    FakeAudioRecorder();
    ~FakeAudioRecorder() override;

    QCoro::Task<void> open() override;
    void close() override;
    bool isEncoderSupported(AudioCodec) const override { return true; }
    QCoro::Task<void> startRecorder(QString name, AudioCodec codec) override;
    QCoro::Task<QString> stopRecorder() override;
    RecorderState state() const override { return recorderState; }

    // Makes every new recorder and player a fake.
    static void install();
    static const std::vector<FakeAudioRecorder *> &instances();

    QStringList operations;
    RecorderState recorderState = RecorderState::stopped;
    QString failOpen;             // raised by open() when not empty
    QString failStart;            // raised by startRecorder() when not empty
    QString recording;            // the name being recorded
    static inline int closed = 0; // close() calls of all fakes
};

// A player that plays until stopped or until the test calls finish().
class FakeAudioPlayer final : public AudioPlayer {
public:
    FakeAudioPlayer();
    ~FakeAudioPlayer() override;

    QCoro::Task<void> open() override;
    void close() override;
    QCoro::Task<void> startPlayer(QString path, std::function<void()> whenFinished) override;
    QCoro::Task<void> stopPlayer() override;
    PlayerState state() const override { return playerState; }

    // The file reached its end.
    void finish();

    static const std::vector<FakeAudioPlayer *> &instances();

    QStringList operations;
    PlayerState playerState = PlayerState::stopped;
    std::function<void()> whenFinished;
    static inline int closed = 0;
};

} // namespace platform
