#pragma once

#include "platform/sip/media_endpoint.h"

#include <memory>

namespace platform {

class MediaDevices;

// The SIP agent's media endpoint on the media layer: every session is one
// peer connection. Local streams must come from the media layer's capture
// (wrapMediaStream); remote streams are handed out wrapped the same way.
//
// Errors of the media layer reach the agent as sip::MediaError, with the
// layer's error name and message ("OperationError: …"). DTMF that cannot go
// out (the peer took no telephone-events, or our audio is not being sent)
// raises sip::MediaError too, so that the caller learns that no tone left.
class SipMediaEndpoint final : public sip::MediaEndpoint {
public:
    // Sessions on `devices`; none means the registered ones (platform::mediaDevices()),
    // looked up for each new session.
    explicit SipMediaEndpoint(MediaDevices *devices = nullptr);

    [[nodiscard]] std::unique_ptr<sip::MediaSession> createSession(const sip::MediaSessionConfig &config) override;
    // What the media layer could not take at all (platform::sdp::refusalOf).
    [[nodiscard]] std::optional<sip::OfferRefusal> refuseOffer(const QString &sdp) const override;
    // What the calls of a registration learn of the STUN servers.
    [[nodiscard]] std::shared_ptr<sip::IceServerMemory> newIceMemory() override;
    // Has the media layer make ready what calls need, and looks the STUN
    // servers up and asks them, unless that is known already.
    void prepare(const sip::MediaSessionConfig &config) override;

private:
    MediaDevices *_devices;
};

} // namespace platform
