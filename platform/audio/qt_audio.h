#pragma once

#include "platform/audio/audio_recorder.h"
#include "platform/audio/tone_player.h"

#include <memory>

// This platform's players and recorder on Qt Multimedia (the default
// devices). They live in the media module, which createSystemTonePlayer(),
// createSystemAudioRecorder() and createSystemAudioPlayer() open.
namespace platform {

std::unique_ptr<TonePlayer> createQtTonePlayer();
std::unique_ptr<AudioRecorder> createQtAudioRecorder();
std::unique_ptr<AudioPlayer> createQtAudioPlayer();

} // namespace platform
