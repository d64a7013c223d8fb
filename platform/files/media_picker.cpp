#include "platform/files/media_picker.h"

#include "base/process_reset.h"

namespace platform {

namespace {
std::unique_ptr<MediaPicker> &registeredPicker()
{
    static std::unique_ptr<MediaPicker> picker;
    [[maybe_unused]] static const bool reset = processReset::add([] { picker.reset(); });
    return picker;
}
VideoControllerFactory &registeredVideos()
{
    static VideoControllerFactory factory;
    [[maybe_unused]] static const bool reset = processReset::add([] { factory = {}; });
    return factory;
}
} // namespace

MediaPicker *mediaPicker()
{
    return registeredPicker().get();
}
void setMediaPicker(std::unique_ptr<MediaPicker> picker)
{
    registeredPicker() = std::move(picker);
}

std::unique_ptr<VideoController> createVideoController(const QUrl &source)
{
    return registeredVideos() ? registeredVideos()(source) : nullptr;
}
void setVideoControllerFactory(VideoControllerFactory factory)
{
    registeredVideos() = std::move(factory);
}

} // namespace platform
