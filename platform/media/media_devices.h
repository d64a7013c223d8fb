#pragma once

#include "platform/media/media_stream.h"
#include "platform/media/media_types.h"
#include "platform/media/peer_connection.h"

#include <QList>

#include <QCoro/QCoroTask>

#include <memory>

namespace platform {

// The entry of the media layer: capture and peer connections.
class MediaDevices {
public:
    virtual ~MediaDevices() = default;

    // Captures the asked devices (the defaults unless a deviceId is given).
    // Fails with MediaError: "TypeError" when nothing is asked,
    // "NotFoundError" when a device is missing, "NotReadableError" when a
    // device does not start.
    [[nodiscard]] virtual QCoro::Task<std::shared_ptr<MediaStream>> getUserMedia(MediaConstraints constraints) = 0;

    [[nodiscard]] virtual QList<MediaDeviceInfo> enumerateDevices() = 0;

    [[nodiscard]] virtual std::unique_ptr<PeerConnection> createPeerConnection(const PeerConnectionConfig &config) = 0;

    // Makes ready ahead of the first call what calls need and is not loaded
    // yet (the system's media module); nothing where all is there.
    virtual void prepare() {}
};

// The registered implementation (the host registers the system's, tests a fake).
MediaDevices *mediaDevices();
void setMediaDevices(std::unique_ptr<MediaDevices> devices);

// This platform's implementation (GStreamer webrtcbin), in the media module
// data/media.so beside the program (media_module.h): opened at prepare() or
// at the first call that needs it, not with the program. With the environment
// variable QUORVEL_MEDIA_TEST=1 it captures test sources (a tone of
// QUORVEL_MEDIA_TONE_HZ, default 440 Hz, and a test pattern), plays remote
// audio nowhere and keeps ICE on the loopback address.
std::unique_ptr<MediaDevices> createSystemMediaDevices();

} // namespace platform
