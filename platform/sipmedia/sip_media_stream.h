#pragma once

#include "platform/sip/media_endpoint.h"

#include <memory>

namespace platform {

class MediaStream;

// A media-layer stream as the SIP agent carries it: a call's local stream
// (captured by the app) or the stream its peer sends. Which media it has is
// asked of its live tracks each time, so a track that ends or arrives later
// counts as it is now.
class SipMediaStream final : public sip::MediaStream {
public:
    explicit SipMediaStream(std::shared_ptr<platform::MediaStream> media);

    [[nodiscard]] bool hasAudio() const override;
    [[nodiscard]] bool hasVideo() const override;

    [[nodiscard]] const std::shared_ptr<platform::MediaStream> &media() const { return _media; }

private:
    std::shared_ptr<platform::MediaStream> _media;
};

// None for none.
[[nodiscard]] sip::MediaStreamPtr wrapMediaStream(std::shared_ptr<platform::MediaStream> media);

// The media-layer stream behind a stream of the SIP agent (a call's local or
// remote stream), to attach renderers or read its tracks. None for none, and
// for a stream that the media layer did not make (a test's fake).
[[nodiscard]] std::shared_ptr<platform::MediaStream> unwrapMediaStream(const sip::MediaStreamPtr &stream);

} // namespace platform
