#pragma once

#include "platform/media/media_types.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform::sdp {

// A session description as lines, for the few edits the media layer makes
// (directions, telephone-event, candidates). Text it does not know
// passes through unchanged. Lines keep their "x=" prefix.
struct Media {
    QStringList lines; // lines[0] is the "m=" line

    [[nodiscard]] QString kind() const; // "audio", "video", …
    [[nodiscard]] int port() const;     // -1 when unreadable
    // Port 0 without "a=bundle-only" (RFC 8843 offers bundled sections on port 0).
    [[nodiscard]] bool rejected() const;
    [[nodiscard]] QStringList formats() const; // payload types of the m= line
    void setPort(int port);

    // Values of "a=name:value" (or "" for a bare "a=name") in order.
    [[nodiscard]] QStringList attributes(const QString &name) const;
    [[nodiscard]] std::optional<QString> attribute(const QString &name) const;
    void removeAttributes(const QString &name);
    void addAttribute(const QString &name, const QString &value = {});
    void setAttribute(const QString &name, const QString &value);

    [[nodiscard]] std::optional<MediaDirection> ownDirection() const;
    void setDirection(MediaDirection direction);

    // The payload type whose rtpmap names this encoding (case-insensitive) at
    // this clock rate, or -1.
    [[nodiscard]] int payloadType(const QString &encoding, int clockRate) const;
    // Adds a payload type with its rtpmap (and fmtp when not empty).
    void addFormat(int payloadType, const QString &rtpmap, const QString &fmtp = {});
    // A payload type in the dynamic range that this section does not use yet.
    [[nodiscard]] int freeDynamicPayloadType(int preferred) const;
};

struct Description {
    QStringList session; // from "v=" to the first "m="
    QList<Media> media;

    // Reads any text with "v=" first; throws MediaError ("InvalidAccessError")
    // for text that is not a session description.
    static Description parse(const QString &text);
    [[nodiscard]] QString toString() const; // CRLF line ends, as SIP bodies want

    [[nodiscard]] int indexOf(const QString &kind) const; // first section of that kind, or -1

    // The direction of a section: its own attribute, else the session's, else sendrecv.
    [[nodiscard]] MediaDirection direction(int index) const;
    void setDirection(int index, MediaDirection direction);
    // Every section sendrecv and no session-level direction.
    void normaliseDirections();

    [[nodiscard]] std::optional<QString> sessionAttribute(const QString &name) const;
    [[nodiscard]] QStringList sessionAttributes(const QString &name) const;
    void removeSessionAttributes(const QString &name);

    // The ICE user fragment of the first section (or of the session).
    [[nodiscard]] QString iceUfrag() const;
};

// One "a=fingerprint" (RFC 8122 5): the hash function's name in lower case
// ("sha-256") and the hex pairs as written.
struct Fingerprint {
    QString hash;
    QString value;
    bool operator==(const Fingerprint &) const = default;
};

// The fingerprints of the certificate a description's sender presents in
// its DTLS handshakes (RFC 5763 5): with BUNDLE those of the tagged section
// (the group's first mid, RFC 8843), else those of every section that is
// not rejected; a section without its own has the session's.
QList<Fingerprint> dtlsFingerprints(const Description &d);

// Whether the text holds a video section that is not rejected.
bool hasVideo(const QString &text);

} // namespace platform::sdp
