#pragma once

#include "platform/sip/media_endpoint.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <stdexcept>

// The capture of a call's local media, {"audio": audio, "video": video}, as
// the dial chain asks for it. The host registers the media layer's capture
// here; tests register their own. With none registered every capture fails.
namespace mediaCapture {

// A failed capture: a device or the permission is missing, or nothing captures.
class CaptureError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Completes with a stream, or raises (CaptureError or the media layer's own error).
using Capture = std::function<QCoro::Task<platform::sip::MediaStreamPtr>(bool audio, bool video)>;

void setCapture(Capture capture);

// Stops every track of a captured stream and disposes it, releasing its
// devices. Registered with the capture; with none registered it does nothing.
using Release = std::function<void(const platform::sip::MediaStreamPtr &)>;
void setRelease(Release release);
void release(const platform::sip::MediaStreamPtr &stream);

[[nodiscard]] QCoro::Task<platform::sip::MediaStreamPtr> getUserMedia(bool audio, bool video);

// Registers the media layer's capture (platform::mediaDevices()) and its
// release. Its streams are the media layer's, wrapped for the SIP agent
// (platform::unwrapMediaStream gives them back); its failures are
// CaptureErrors that say what could not be captured and why.
void useMediaLayer();

} // namespace mediaCapture
