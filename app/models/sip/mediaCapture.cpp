#include "app/models/sip/mediaCapture.h"

#include "base/process_reset.h"
#include "platform/media/media_devices.h"
#include "platform/sipmedia/sip_media_stream.h"

#include <nlohmann/json.hpp>

namespace mediaCapture {

namespace {

Capture &registered()
{
    static Capture capture;
    [[maybe_unused]] static const bool reset = processReset::add([] { capture = {}; });
    return capture;
}

Release &registeredRelease()
{
    static Release instance;
    [[maybe_unused]] static const bool reset = processReset::add([] { instance = {}; });
    return instance;
}

QString captureFailure(const platform::MediaError &error, bool audio, bool video)
{
    const QString what = audio && video ? QStringLiteral("the microphone and the camera")
                         : audio        ? QStringLiteral("the microphone")
                                        : QStringLiteral("the camera");
    return QStringLiteral("cannot capture %1: %2 (%3)").arg(what, error.message(), error.name());
}

QCoro::Task<platform::sip::MediaStreamPtr> captureWithMediaLayer(bool audio, bool video)
{
    platform::MediaDevices *devices = platform::mediaDevices();
    if (!devices)
        throw CaptureError("no media layer is registered");
    const nlohmann::ordered_json asked = {{"audio", audio}, {"video", video}};
    std::shared_ptr<platform::MediaStream> stream;
    try {
        const platform::MediaConstraints constraints = platform::MediaConstraints::fromJson(asked);
        stream = co_await devices->getUserMedia(constraints);
    } catch (const platform::MediaError &e) {
        throw CaptureError(captureFailure(e, audio, video).toStdString());
    }
    co_return platform::wrapMediaStream(std::move(stream));
}

} // namespace

void setRelease(Release r)
{
    registeredRelease() = std::move(r);
}

void release(const platform::sip::MediaStreamPtr &stream)
{
    if (stream && registeredRelease())
        registeredRelease()(stream);
}

void setCapture(Capture capture)
{
    registered() = std::move(capture);
}

QCoro::Task<platform::sip::MediaStreamPtr> getUserMedia(bool audio, bool video)
{
    const Capture capture = registered();
    if (!capture)
        throw CaptureError("no media capture is registered");
    platform::sip::MediaStreamPtr stream = co_await capture(audio, video);
    if (!stream)
        throw CaptureError("the media layer gave no stream");
    co_return stream;
}

void useMediaLayer()
{
    setCapture(captureWithMediaLayer);
    setRelease([](const platform::sip::MediaStreamPtr &stream) {
        if (const std::shared_ptr<platform::MediaStream> media = platform::unwrapMediaStream(stream))
            media->dispose();
    });
}

} // namespace mediaCapture
