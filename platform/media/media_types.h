#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

namespace platform {

// A capture or negotiation failure. `name` is one of the WebRTC error names
// ("NotFoundError", "NotReadableError", "TypeError", "InvalidStateError",
// "OperationError", "InvalidAccessError"), `message` says what went wrong.
class MediaError final : public std::runtime_error {
public:
    MediaError(const QString &name, const QString &message);

    [[nodiscard]] const QString &name() const { return _name; }
    [[nodiscard]] const QString &message() const { return _message; }

private:
    QString _name;
    QString _message;
};

enum class MediaKind { audio, video };

QString mediaKindName(MediaKind kind);

// One kind of capture asked for: whether at all, and optionally which device.
struct TrackConstraints {
    bool requested = false;
    QString deviceId;
};

// The constraints of a capture, {"audio": …, "video": …}: each value is a
// truth value or an object whose "deviceId" (a text, or {"exact": text})
// names the device.
struct MediaConstraints {
    TrackConstraints audio;
    TrackConstraints video;

    static MediaConstraints of(bool audio, bool video);
    // Throws MediaError ("TypeError") for a value of the wrong form.
    static MediaConstraints fromJson(const nlohmann::ordered_json &json);
    [[nodiscard]] nlohmann::ordered_json toJson() const;
};

struct MediaDeviceInfo {
    enum class Kind { audioInput, videoInput, audioOutput };
    QString deviceId;
    QString label;
    Kind kind = Kind::audioInput;
};

enum class SdpType { offer, answer };

// Direction of a media section (RFC 3264).
enum class MediaDirection { sendrecv, sendonly, recvonly, inactive };

QString mediaDirectionName(MediaDirection direction);
bool directionSends(MediaDirection direction);
bool directionReceives(MediaDirection direction);
MediaDirection directionOf(bool sends, bool receives);

enum class PeerConnectionState { created, connecting, connected, disconnected, failed, closed };

QString peerConnectionStateName(PeerConnectionState state);

class StunServers;

struct PeerConnectionConfig {
    // ICE servers as URLs ("stun:host:port"); the first STUN server is used.
    QStringList iceServers;
    // What is known of the STUN servers, shared by the calls of one
    // registration (a silent server is waited for once); none: this
    // connection finds out for itself.
    std::shared_ptr<StunServers> stunServers;
    // The longest an offer or answer waits for ICE candidates before it is
    // handed out with those gathered so far. Gathering ends before that as
    // soon as it is complete, or once the STUN server is known to give
    // nothing: its name does not resolve, it refuses, or it stays silent
    // for the wait of `stunServers`.
    std::chrono::milliseconds iceGatheringTimeout{1000};
    // Local addresses ICE may use; empty means every interface (or the media
    // layer's own default, which is loopback in test mode).
    QStringList localAddresses;
    // Whether the call carries video. Unset: as the local stream has it.
    // true: the offer has a video section even without a camera (receive
    // only). false: a camera track is not sent and an offered video section
    // is answered inactive.
    std::optional<bool> video;
};

// Packet counters of one connection, for diagnostics and tests.
struct MediaStats {
    quint64 audioPacketsSent = 0;
    quint64 audioPacketsReceived = 0;
    quint64 videoPacketsSent = 0;
    quint64 videoPacketsReceived = 0;
    quint64 telephoneEventPacketsSent = 0;
    quint64 telephoneEventPacketsReceived = 0;
};

} // namespace platform
