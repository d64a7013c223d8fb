#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace platform {

// Plays one short sound at a time, once (never looping), from the app's
// assets: an asset name such as "ringtone.wav" is looked up under "assets/".
class TonePlayer {
public:
    virtual ~TonePlayer() = default;

    // Starts the asset from its beginning; a sound already playing is replaced.
    // A missing or unreadable asset is reported on the console and plays nothing.
    virtual void play(const QString &asset) = 0;
    // Stops at once; nothing happens when nothing plays.
    virtual void stop() = 0;
    // True from play() until the sound has ended or was stopped.
    [[nodiscard]] virtual bool isPlaying() const = 0;
};

// The registered maker of players: the system's unless a test registers
// another. Each call makes a new player.
using TonePlayerFactory = std::function<std::unique_ptr<TonePlayer>()>;
std::unique_ptr<TonePlayer> createTonePlayer();
void setTonePlayerFactory(TonePlayerFactory factory);

// This platform's player (Qt Multimedia, the default audio output), in the
// media module (platform/media/media_module.h); without the module a player
// that says so on the console and plays nothing.
std::unique_ptr<TonePlayer> createSystemTonePlayer();

} // namespace platform
