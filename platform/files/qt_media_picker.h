#pragma once

#include "platform/files/media_picker.h"

#include <memory>

// This platform's picker (file dialogs, the camera) and videos (a media
// player) on Qt Multimedia. They live in the media module, which
// createSystemMediaPicker() and createSystemVideoController() open.
namespace platform {

std::unique_ptr<MediaPicker> createQtMediaPicker();
std::unique_ptr<VideoController> createQtVideoController(const QUrl &source);

} // namespace platform
