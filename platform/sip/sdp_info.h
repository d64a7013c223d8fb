#pragma once

#include "platform/sip/media_endpoint.h"
#include "platform/sip/message.h"

#include <QString>

// The few facts the agent reads from a session description (RFC 4566): the
// media layer makes and takes the descriptions, but hold, video and session
// refreshes are signalling matters.
namespace platform::sip::sdp {

struct Info {
    bool valid = false;    // has "v=" and at least one "m=" line
    bool hasVideo = false; // a video section with a port other than 0, or bundle-only
    // The direction of the first active audio (else any) section: its own
    // attribute, else the session's, else sendrecv; a connection address of
    // 0.0.0.0 (the older form of hold) reads as inactive, except under ICE.
    MediaDirection direction = MediaDirection::sendrecv;
    QString origin; // the "o=" line's session id and version: "4611 2"
};

[[nodiscard]] Info read(const QString &sdp);

// "application/sdp", parameters aside.
[[nodiscard]] bool isSdpType(const QString &contentType);
// The message carries a session description.
[[nodiscard]] bool carriesSdp(const Message &message);

// The peer puts us on hold when it stops receiving from us.
[[nodiscard]] bool holdsUs(MediaDirection remote);

// The direction we offer: sendonly while we hold, recvonly while the peer
// holds us, inactive when both do (RFC 3264 8.4).
[[nodiscard]] MediaDirection offerDirection(bool localHold, bool remoteHold);
// The direction we answer to an offer, while we hold or not.
[[nodiscard]] MediaDirection answerDirection(MediaDirection offer, bool localHold);

// "sendrecv", "sendonly", "recvonly", "inactive".
[[nodiscard]] inline QString directionName(MediaDirection direction)
{
    switch (direction) {
    case MediaDirection::sendonly:
        return QStringLiteral("sendonly");
    case MediaDirection::recvonly:
        return QStringLiteral("recvonly");
    case MediaDirection::inactive:
        return QStringLiteral("inactive");
    case MediaDirection::sendrecv:
        break;
    }
    return QStringLiteral("sendrecv");
}

} // namespace platform::sip::sdp
