#include "platform/media/media_types.h"

namespace platform {

MediaError::MediaError(const QString &name, const QString &message)
    : std::runtime_error((name + QStringLiteral(": ") + message).toStdString()), _name(name), _message(message)
{
}

QString mediaKindName(MediaKind kind)
{
    return kind == MediaKind::audio ? QStringLiteral("audio") : QStringLiteral("video");
}

namespace {

TrackConstraints readTrack(const nlohmann::ordered_json &json, const char *key)
{
    TrackConstraints track;
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return track;
    if (it->is_boolean()) {
        track.requested = it->get<bool>();
        return track;
    }
    if (!it->is_object())
        throw MediaError(
            QStringLiteral("TypeError"),
            QStringLiteral("constraint \"%1\" must be a truth value or an object").arg(QLatin1String(key)));
    track.requested = true;
    const auto id = it->find("deviceId");
    if (id == it->end() || id->is_null())
        return track;
    if (id->is_string()) {
        track.deviceId = QString::fromStdString(id->get<std::string>());
    } else if (id->is_object() && id->contains("exact") && (*id)["exact"].is_string()) {
        track.deviceId = QString::fromStdString((*id)["exact"].get<std::string>());
    } else {
        throw MediaError(QStringLiteral("TypeError"), QStringLiteral("\"deviceId\" must be a text"));
    }
    return track;
}

} // namespace

MediaConstraints MediaConstraints::of(bool audio, bool video)
{
    MediaConstraints c;
    c.audio.requested = audio;
    c.video.requested = video;
    return c;
}

MediaConstraints MediaConstraints::fromJson(const nlohmann::ordered_json &json)
{
    if (!json.is_object())
        throw MediaError(QStringLiteral("TypeError"), QStringLiteral("constraints must be an object"));
    MediaConstraints c;
    c.audio = readTrack(json, "audio");
    c.video = readTrack(json, "video");
    return c;
}

nlohmann::ordered_json MediaConstraints::toJson() const
{
    auto one = [](const TrackConstraints &t) -> nlohmann::ordered_json {
        if (!t.requested || t.deviceId.isEmpty())
            return t.requested;
        return {{"deviceId", t.deviceId.toStdString()}};
    };
    return {{"audio", one(audio)}, {"video", one(video)}};
}

QString mediaDirectionName(MediaDirection direction)
{
    switch (direction) {
    case MediaDirection::sendrecv:
        return QStringLiteral("sendrecv");
    case MediaDirection::sendonly:
        return QStringLiteral("sendonly");
    case MediaDirection::recvonly:
        return QStringLiteral("recvonly");
    case MediaDirection::inactive:
        return QStringLiteral("inactive");
    }
    return QStringLiteral("sendrecv");
}

bool directionSends(MediaDirection direction)
{
    return direction == MediaDirection::sendrecv || direction == MediaDirection::sendonly;
}

bool directionReceives(MediaDirection direction)
{
    return direction == MediaDirection::sendrecv || direction == MediaDirection::recvonly;
}

MediaDirection directionOf(bool sends, bool receives)
{
    if (sends && receives)
        return MediaDirection::sendrecv;
    if (sends)
        return MediaDirection::sendonly;
    if (receives)
        return MediaDirection::recvonly;
    return MediaDirection::inactive;
}

QString peerConnectionStateName(PeerConnectionState state)
{
    switch (state) {
    case PeerConnectionState::created:
        return QStringLiteral("new");
    case PeerConnectionState::connecting:
        return QStringLiteral("connecting");
    case PeerConnectionState::connected:
        return QStringLiteral("connected");
    case PeerConnectionState::disconnected:
        return QStringLiteral("disconnected");
    case PeerConnectionState::failed:
        return QStringLiteral("failed");
    case PeerConnectionState::closed:
        return QStringLiteral("closed");
    }
    return QStringLiteral("new");
}

} // namespace platform
