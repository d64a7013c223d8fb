/*
 * Reads the few facts the call logic needs from an SDP text and works out hold directions. read
 * walks the lines once, collects one Section for each "m=" line, and then picks the section whose
 * direction speaks for the call. Attributes before the first "m=" line are session defaults; later
 * ones belong to the latest section. The direction functions are pure: holdsUs takes the peer's
 * view, offerDirection and answerDirection give ours.
 */
#include "platform/sip/sdp_info.h"

#include <QStringList>

namespace platform::sip::sdp {

namespace {

// Compares the whole line, so the caller must trim it first. Other lines give nullopt, which lets
// read use this as the last test of its chain.
std::optional<MediaDirection> directionAttribute(QStringView line)
{
    if (line == u"a=sendrecv")
        return MediaDirection::sendrecv;
    if (line == u"a=sendonly")
        return MediaDirection::sendonly;
    if (line == u"a=recvonly")
        return MediaDirection::recvonly;
    if (line == u"a=inactive")
        return MediaDirection::inactive;
    return std::nullopt;
}

// The optionals keep "not stated" apart from a stated value, so that a session-level default
// applies only where the section is silent.
struct Section {
    QString type;
    bool active = false;
    std::optional<MediaDirection> direction;
    std::optional<bool> nullAddress; // its own "c=" line reads 0.0.0.0
    bool ice = false;
};

} // namespace

Info read(const QString &text)
{
    Info info;
    std::optional<MediaDirection> sessionDirection;
    bool sessionNull = false;
    bool sessionIce = false;
    QList<Section> sections;
    bool sawVersion = false;
    for (QStringView raw : QStringView(text).split(QLatin1Char('\n'))) {
        // Splitting at the line feed leaves the carriage return of a CRLF ending; trimming drops
        // it, or the exact matches below would fail.
        QStringView line = raw.trimmed();
        // The size test must come first, as it guards the access to line[1].
        if (line.size() < 2 || line[1] != QLatin1Char('='))
            continue;
        if (line.startsWith(u"v=")) {
            sawVersion = true;
        } else if (line.startsWith(u"o=")) {
            const auto parts = line.mid(2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // "o=alice 4611 2 IN IP4 host" gives the parts alice, 4611, 2 and so on, and origin
            // becomes "4611 2". A shorter line leaves origin empty.
            if (parts.size() >= 3)
                info.origin = parts[1].toString() + QLatin1Char(' ') + parts[2].toString();
        } else if (line.startsWith(u"m=")) {
            const auto parts = line.mid(2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            Section s;
            s.type = parts.value(0).toString().toLower();
            // "m=video 0 RTP/AVP 96" starts inactive; a later bundle-only line of the same section
            // can still turn it active.
            s.active = parts.size() > 1 && parts[1] != u"0";
            sections << s;
        } else if (line.startsWith(u"c=")) {
            const bool null = line.endsWith(u" 0.0.0.0");
            if (sections.isEmpty())
                sessionNull = null;
            else
                sections.last().nullAddress = null;
        } else if (line == u"a=bundle-only") {
            // Port 0 with bundle-only is a section carried on the bundle's
            // transport (RFC 8843), not a refused one.
            if (!sections.isEmpty())
                sections.last().active = true;
        } else if (line.startsWith(u"a=ice-ufrag:")) {
            if (sections.isEmpty())
                sessionIce = true;
            else
                sections.last().ice = true;
        } else if (auto d = directionAttribute(line)) {
            if (sections.isEmpty())
                sessionDirection = d;
            else
                sections.last().direction = d;
        }
    }
    info.valid = sawVersion && !sections.isEmpty();
    const Section *chosen = nullptr;
    // chosen points into sections, so the list must not change from here on.
    for (const Section &s : sections) {
        if (s.type == QLatin1String("video") && s.active)
            info.hasVideo = true;
        if (!chosen && s.type == QLatin1String("audio") && s.active)
            chosen = &s;
    }
    // Second pass, for a description without active audio: the first active section of another
    // type decides.
    for (const Section &s : sections) {
        if (!chosen && s.active)
            chosen = &s;
    }
    if (chosen) {
        // With "a=sendonly" at session level and "a=recvonly" in the chosen section, the result is
        // recvonly. If no section is active, direction keeps its default of sendrecv.
        info.direction = chosen->direction.value_or(sessionDirection.value_or(MediaDirection::sendrecv));
        // 0.0.0.0 is the old way to hold (RFC 2543), except under ICE, where
        // it only says that no default candidate is known (RFC 8839): every
        // WebRTC peer writes it.
        if (chosen->nullAddress.value_or(sessionNull) && !chosen->ice && !sessionIce)
            info.direction = MediaDirection::inactive;
    }
    return info;
}

bool isSdpType(const QString &contentType)
{
    // "Application/SDP; charset=utf-8" is cut at the semicolon, trimmed and matched without regard
    // to case.
    return contentType.section(QLatin1Char(';'), 0, 0).trimmed().compare(u"application/sdp", Qt::CaseInsensitive) == 0;
}

bool carriesSdp(const Message &message)
{
    return !message.body.isEmpty() && isSdpType(message.contentType);
}

bool holdsUs(MediaDirection remote)
{
    return remote == MediaDirection::sendonly || remote == MediaDirection::inactive;
}

MediaDirection offerDirection(bool localHold, bool remoteHold)
{
    if (localHold && remoteHold)
        return MediaDirection::inactive;
    if (localHold)
        return MediaDirection::sendonly;
    if (remoteHold)
        return MediaDirection::recvonly;
    return MediaDirection::sendrecv;
}

MediaDirection answerDirection(MediaDirection offer, bool localHold)
{
    // The offer states the peer's view, so sendonly there becomes recvonly here, or inactive while
    // we hold. A recvonly offer is answered sendonly either way, since holding only stops what we
    // receive.
    switch (offer) {
    case MediaDirection::sendrecv:
        return localHold ? MediaDirection::sendonly : MediaDirection::sendrecv;
    case MediaDirection::sendonly:
        return localHold ? MediaDirection::inactive : MediaDirection::recvonly;
    case MediaDirection::recvonly:
        return MediaDirection::sendonly;
    case MediaDirection::inactive:
        return MediaDirection::inactive;
    }
    return MediaDirection::sendrecv;
}

} // namespace platform::sip::sdp
