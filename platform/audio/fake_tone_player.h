#pragma once

#include "platform/audio/tone_player.h"

#include <QStringList>

#include <vector>

namespace platform {

// Records what is asked ("play ringtone.wav", "stop"); plays until stopped
// or until the test calls finish(), as a sound that reached its end.
class FakeTonePlayer final : public TonePlayer {
public:
    FakeTonePlayer();
    ~FakeTonePlayer() override;

    void play(const QString &asset) override;
    void stop() override;
    bool isPlaying() const override { return playing; }

    void finish() { playing = false; }

    // Makes every new player a fake (setTonePlayerFactory).
    static void install();
    // Every fake alive, oldest first.
    static const std::vector<FakeTonePlayer *> &instances();

    QStringList operations;
    bool playing = false;
};

} // namespace platform
