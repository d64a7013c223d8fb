#include "app/models/sip/mediaCapture.h"

namespace mediaCapture {

namespace {

Capture &registered()
{
    static Capture capture;
    return capture;
}

Release &registeredRelease()
{
    static Release instance;
    return instance;
}

} // namespace

void setRelease(Release r) { registeredRelease() = std::move(r); }

void release(const platform::sip::MediaStreamPtr &stream)
{
    if (stream && registeredRelease())
        registeredRelease()(stream);
}

void setCapture(Capture capture) { registered() = std::move(capture); }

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

} // namespace mediaCapture
