/*
 * Edits parsed session descriptions in place so that webrtcbin and other kinds of peer can read
 * each other's. The functions keep no state: each works on the descriptions it is given, matching
 * lines by prefix and sections by index or mid. Mids tie the steps together, since bundling names
 * sections by mid and passes over those that have none, so addMissingMids has to run on an offer
 * before bundleRejectedSections. Candidates are read through parseCandidate, ranked by defaultOf
 * and then written into the port, address and RTCP lines by putDefaultCandidates.
 */
#include "platform/media/sdp_interop.h"

#include <QHash>
#include <QSet>

namespace platform::sdp {

namespace {

// ICE and DTLS attributes may stand at session level or in a section, so one hit in either place
// is enough.
bool anywhere(const Description &d, const QString &name)
{
    if (d.sessionAttribute(name))
        return true;
    for (const Media &m : d.media)
        if (m.attribute(name))
            return true;
    return false;
}

QString midOf(const Media &m)
{
    // A missing mid and a blank one both come out empty, so callers need a single isEmpty() test.
    // Trimming lets the value match the space-separated names of a group line.
    return m.attribute(QStringLiteral("mid")).value_or(QString()).trimmed();
}

int typeRank(const QString &type)
{
    // Rank goes before priority in defaultOf. An unknown type gets 0 and is chosen when nothing
    // better is there.
    if (type == QLatin1String("relay"))
        return 3;
    if (type == QLatin1String("srflx") || type == QLatin1String("prflx"))
        return 2;
    return type == QLatin1String("host") ? 1 : 0;
}

// The best candidate of one component, by the order RFC 8839 5.1 recommends.
std::optional<Candidate> defaultOf(const QList<Candidate> &all, int component)
{
    std::optional<Candidate> best;
    for (const Candidate &c : all) {
        // Component 1 is RTP and 2 is RTCP. TCP candidates are passed over, as the default goes
        // into lines that describe a UDP transport.
        if (c.component != component || c.transport.compare(u"udp", Qt::CaseInsensitive) != 0)
            continue;
        // A relay candidate of priority 100 beats a host candidate of priority 2000000, because
        // priority counts only between equal ranks. On a full tie the earlier candidate stays, as
        // both comparisons are strict.
        if (!best || typeRank(c.type) > typeRank(best->type) ||
            (typeRank(c.type) == typeRank(best->type) && c.priority > best->priority))
            best = c;
    }
    return best;
}

QString addressType(const QString &address)
{
    // Only IPv6 literals hold a colon, so host names are labelled IP4 as well.
    return address.contains(QLatin1Char(':')) ? QStringLiteral("IP6") : QStringLiteral("IP4");
}

// The address of a "c=IN IP4 <address>" line.
QString connectionAddress(const QStringList &lines)
{
    for (const QString &l : lines) {
        if (!l.startsWith(QLatin1String("c=")))
            continue;
        const QStringList f = l.mid(2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // After "c=" the fields are network type, address type and address, so the address is
        // field 2. A short line gives an empty string, and a multicast suffix such as "/127" is
        // cut off. The first "c=" line decides, even when it is unreadable.
        return f.value(2).section(QLatin1Char('/'), 0, 0);
    }
    return {};
}

// An address or host name as a line may carry it: letters, digits and
// the separators of IPv4, IPv6 and host names.
bool isAddressToken(const QString &text)
{
    // Empty text is refused, which sends setOrigin on to its next source. Spaces and line breaks
    // fail too, so an accepted value cannot add fields or lines to the origin.
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool alnum = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
        if (!alnum && u != u'.' && u != u':' && u != u'-')
            return false;
    }
    return true;
}

} // namespace

std::optional<Refusal> refusalOf(const Description &d)
{
    // The checks run in a fixed order and the first failure is the one reported: a plain RTP offer
    // without Opus gets 302, not 305. The first audio section alone is judged, so a later one does
    // not make up for it.
    const int audio = d.indexOf(QStringLiteral("audio"));
    if (audio < 0 || d.media[audio].rejected())
        return Refusal{304, QStringLiteral("no audio section")};
    if (!anywhere(d, QStringLiteral("ice-ufrag")) || !anywhere(d, QStringLiteral("ice-pwd")) ||
        !anywhere(d, QStringLiteral("fingerprint")))
        return Refusal{302, QStringLiteral("the media are not ICE with DTLS-SRTP")};
    if (d.media[audio].payloadType(QStringLiteral("opus"), 48000) < 0)
        return Refusal{305, QStringLiteral("no common audio codec (Opus)")};
    return std::nullopt;
}

QList<int> sectionsWithoutMid(const Description &d)
{
    QList<int> out;
    // Indices come out in ascending order and refer to this description. They are good for another
    // description only if its sections are in the same order.
    for (qsizetype i = 0; i < d.media.size(); ++i)
        if (midOf(d.media[i]).isEmpty())
            out.append(int(i));
    return out;
}

void addMissingMids(Description &offer)
{
    // All existing mids are collected before any is made up, so a new one cannot clash with a
    // later section's.
    QSet<QString> used;
    for (const Media &m : std::as_const(offer.media))
        used.insert(midOf(m));
    for (qsizetype i = 0; i < offer.media.size(); ++i) {
        Media &m = offer.media[i];
        if (!midOf(m).isEmpty())
            continue;
        // The index is the first choice. If section 1 has no mid but another section is already
        // called "1", the loop tries "1-0", then "1-1", until one is free.
        QString mid = QString::number(i);
        for (int n = 0; used.contains(mid); ++n)
            mid = QStringLiteral("%1-%2").arg(i).arg(n);
        used.insert(mid);
        // An "a=mid" with a blank value also counts as missing, so it is removed first; otherwise
        // the section would carry two.
        m.removeAttributes(QStringLiteral("mid"));
        m.addAttribute(QStringLiteral("mid"), mid);
    }
}

void takeMidsOf(Description &answer, const Description &ourOffer)
{
    // Sections are paired by index up to the shorter list; sections beyond that stay as they are.
    for (qsizetype i = 0; i < answer.media.size() && i < ourOffer.media.size(); ++i) {
        Media &m = answer.media[i];
        const QString ours = midOf(ourOffer.media[i]);
        // A mid the peer did send is kept, even where it differs from ours.
        if (!midOf(m).isEmpty() || ours.isEmpty())
            continue;
        m.removeAttributes(QStringLiteral("mid"));
        m.addAttribute(QStringLiteral("mid"), ours);
    }
}

void matchOffersGrouping(Description &answer, const Description &theirOffer)
{
    // This must be the offer as the peer sent it. After addMissingMids every section has a mid,
    // and the answer would keep names the peer never used.
    bool grouped = false;
    for (const QString &g : theirOffer.session)
        if (g.startsWith(QLatin1String("a=group:BUNDLE")))
            grouped = true;
    if (!grouped) {
        // Every "a=group:" line goes here, not just the BUNDLE ones.
        answer.session.erase(std::remove_if(answer.session.begin(), answer.session.end(),
                                            [](const QString &l) { return l.startsWith(QLatin1String("a=group:")); }),
                             answer.session.end());
    }
    for (int i : sectionsWithoutMid(theirOffer))
        if (i < answer.media.size())
            answer.media[i].removeAttributes(QStringLiteral("mid"));
    if (!grouped)
        return;
    // The mids of all offered BUNDLE groups are pooled into one list. The prefix "a=group:BUNDLE"
    // is 14 characters long, so mid(14) leaves just the names.
    QStringList offered;
    for (const QString &g : theirOffer.session)
        if (g.startsWith(QLatin1String("a=group:BUNDLE")))
            offered += g.mid(14).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (qsizetype l = 0; l < answer.session.size(); ++l) {
        QString &g = answer.session[l];
        if (!g.startsWith(QLatin1String("a=group:BUNDLE")))
            continue;
        QStringList kept;
        for (const QString &mid : g.mid(14).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            bool taken = false;
            // The mid has to belong to a section of the answer that is not rejected. Mids stripped
            // above no longer match, so they drop out of the group too.
            for (const Media &m : std::as_const(answer.media))
                taken = taken || (midOf(m) == mid && !m.rejected());
            if (taken && offered.contains(mid))
                kept.append(mid);
        }
        // Stepping l back makes the loop's ++l land on the line that moved into the gap. Removing
        // index 0 takes l to -1 and back to 0, which works because qsizetype is signed.
        if (kept.isEmpty())
            answer.session.removeAt(l--);
        else
            g = QStringLiteral("a=group:BUNDLE ") + kept.join(QLatin1Char(' '));
    }
}

bool takesAnyFormat(const Media &offered)
{
    // The encoding must be there at this exact clock rate. Kinds other than audio and video, such
    // as "application", are never taken.
    if (offered.kind() == QLatin1String("audio"))
        return offered.payloadType(QStringLiteral("opus"), 48000) >= 0;
    if (offered.kind() == QLatin1String("video"))
        return offered.payloadType(QStringLiteral("VP8"), 90000) >= 0;
    return false;
}

QList<int> sectionsToReject(const Description &offer)
{
    QList<int> out;
    for (qsizetype i = 0; i < offer.media.size(); ++i)
        if (offer.media[i].rejected() || !takesAnyFormat(offer.media[i]))
            out.append(int(i));
    return out;
}

void bundleRejectedSections(Description &offer, const QList<int> &rejected)
{
    QString firstTaken;
    const Media *taken = nullptr;
    // The first section not in the list gives the group its mid and its credentials.
    for (qsizetype i = 0; i < offer.media.size() && !taken; ++i) {
        if (!rejected.contains(int(i))) {
            taken = &offer.media[i];
            firstTaken = midOf(*taken);
        }
    }
    // Nothing is changed when no section is rejected, when all are, or when the first one taken
    // has no mid to name in a group.
    if (rejected.isEmpty() || firstTaken.isEmpty())
        return;
    // A bundle's sections share their ICE credentials.
    const std::optional<QString> ufrag = taken->attribute(QStringLiteral("ice-ufrag"));
    // The credentials are read from the section itself. If it does not have both, the rejected
    // sections keep their own.
    const std::optional<QString> pwd = taken->attribute(QStringLiteral("ice-pwd"));
    qsizetype group = -1;
    for (qsizetype l = 0; l < offer.session.size(); ++l) {
        if (!offer.session[l].startsWith(QLatin1String("a=group:BUNDLE")))
            continue;
        if (offer.session[l].mid(14).split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(firstTaken))
            group = l;
    }
    // An offer without a fitting group gets one that starts with the taken section, so there is
    // always a line for the loop below to extend.
    if (group < 0) {
        offer.session.append(QStringLiteral("a=group:BUNDLE ") + firstTaken);
        group = offer.session.size() - 1;
    }
    for (const int i : rejected) {
        if (i < 0 || i >= offer.media.size())
            continue;
        Media &m = offer.media[i];
        const QString mid = midOf(m);
        if (mid.isEmpty())
            continue;
        // Port 0 would still read as rejected or bundle-only, so the section gets a nonzero port
        // and loses "a=bundle-only", which belongs to port 0.
        if (m.port() == 0)
            m.setPort(9);
        m.removeAttributes(QStringLiteral("bundle-only"));
        if (ufrag && pwd) {
            m.setAttribute(QStringLiteral("ice-ufrag"), *ufrag);
            m.setAttribute(QStringLiteral("ice-pwd"), *pwd);
        }
        for (qsizetype l = 0; l < offer.session.size(); ++l) {
            // Out of any other group, into the first section's.
            if (l == group || !offer.session[l].startsWith(QLatin1String("a=group:BUNDLE")))
                continue;
            QStringList mids = offer.session[l].mid(14).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            mids.removeAll(mid);
            offer.session[l] = QStringLiteral("a=group:BUNDLE ") + mids.join(QLatin1Char(' '));
        }
        QStringList mids = offer.session[group].mid(14).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // With group "0" and rejected section "1" the line becomes "a=group:BUNDLE 0 1". A mid
        // that is already listed is not added twice.
        if (!mids.contains(mid))
            offer.session[group] += QLatin1Char(' ') + mid;
    }
}

Media rejectedAnswer(const Media &offered, const Media &ours)
{
    // Copying the whole "m=" line keeps the offer's kind, protocol and format list; only the port
    // changes.
    Media m{{offered.lines.value(0)}};
    m.setPort(0);
    // "c=" must come before the attributes, so it is appended before any of them is added.
    m.lines.append(QStringLiteral("c=IN IP4 0.0.0.0"));
    for (const QString &name : {QStringLiteral("ice-ufrag"), QStringLiteral("ice-pwd"), QStringLiteral("fingerprint"),
                                QStringLiteral("setup")})
        if (const auto v = ours.attribute(name))
            m.addAttribute(name, *v);
    if (const QString mid = midOf(offered); !mid.isEmpty())
        m.addAttribute(QStringLiteral("mid"), mid);
    m.addAttribute(QStringLiteral("inactive"));
    return m;
}

std::optional<Candidate> parseCandidate(const QString &value)
{
    // Takes a whole "a=candidate:" line, the same without "a=", or the bare value that
    // attributes() returns.
    QString v = value.trimmed();
    if (v.startsWith(QLatin1String("a=")))
        v = v.mid(2);
    if (v.startsWith(QLatin1String("candidate:")))
        v = v.mid(10);
    const QStringList f = v.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Once the prefix is gone, field 0 is the foundation, 1 to 5 are component, transport,
    // priority, address and port, 6 is the word "typ" and 7 the type. Extensions after these eight
    // are ignored.
    if (f.size() < 8 || f[6] != QLatin1String("typ"))
        return std::nullopt;
    Candidate c;
    bool ok = false;
    c.component = f[1].toInt(&ok);
    if (!ok)
        return std::nullopt;
    c.transport = f[2];
    c.priority = f[3].toUInt(&ok);
    if (!ok)
        return std::nullopt;
    c.address = f[4];
    c.port = f[5].toInt(&ok);
    // Port 0 is refused because putDefaultCandidates would write it into the "m=" line, where it
    // means a rejected section.
    if (!ok || c.port <= 0 || c.port > 65535 || c.address.isEmpty())
        return std::nullopt;
    c.type = f[7];
    return c;
}

void putDefaultCandidates(Description &d)
{
    // The default of each transport, by its ICE user fragment.
    QHash<QString, Candidate> byUfrag;
    QList<std::optional<Candidate>> rtcpOf;
    QList<std::optional<Candidate>> rtpOf;
    // Defaults are gathered for all sections before any line is rewritten, so a section can also
    // borrow from one that comes after it.
    for (const Media &m : std::as_const(d.media)) {
        QList<Candidate> all;
        for (const QString &value : m.attributes(QStringLiteral("candidate")))
            if (auto c = parseCandidate(value))
                all.append(*c);
        // Both lists get an entry for every section, empty or not, so they stay aligned with
        // d.media by index.
        rtpOf.append(defaultOf(all, 1));
        rtcpOf.append(defaultOf(all, 2));
        if (rtpOf.last())
            byUfrag.insert(m.attribute(QStringLiteral("ice-ufrag")).value_or(QString()), *rtpOf.last());
    }
    for (qsizetype i = 0; i < d.media.size(); ++i) {
        Media &m = d.media[i];
        if (m.port() == 0)
            continue; // rejected, or carried on the bundle's transport
        // A bundled section without candidates of its own is on the
        // transport whose credentials it shares (RFC 8843).
        const QString ufrag = m.attribute(QStringLiteral("ice-ufrag")).value_or(QString());
        // Its own candidate wins over the one found through the shared user fragment.
        const std::optional<Candidate> rtp =
            rtpOf[i] ? rtpOf[i] : (byUfrag.contains(ufrag) ? std::optional(byUfrag.value(ufrag)) : std::nullopt);
        if (!rtp)
            continue;
        m.setPort(rtp->port);
        const QString connection = QStringLiteral("c=IN %1 %2").arg(addressType(rtp->address), rtp->address);
        bool replaced = false;
        for (qsizetype l = 1; l < m.lines.size(); ++l) {
            if (m.lines[l].startsWith(QLatin1String("c="))) {
                m.lines[l] = connection;
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            // "c=" comes after "i=" and before "b=" and the attributes (RFC 4566 5).
            qsizetype at = 1;
            while (at < m.lines.size() && m.lines[at].startsWith(QLatin1String("i=")))
                ++at;
            m.lines.insert(at, connection);
        }
        const std::optional<Candidate> &rtcp = rtcpOf[i];
        // An old "a=rtcp" goes even when no new one follows, as it would describe the previous
        // address. With RTP on port 5000 and RTCP on 5001, the new value starts with "5001 IN".
        m.removeAttributes(QStringLiteral("rtcp"));
        if (rtcp && (rtcp->port != rtp->port || rtcp->address != rtp->address))
            m.addAttribute(
                QStringLiteral("rtcp"),
                QStringLiteral("%1 IN %2 %3").arg(rtcp->port).arg(addressType(rtcp->address), rtcp->address));
    }
}

void setOrigin(Description &d, const QString &sessionId, quint64 version)
{
    // The sources are tried in turn: the first section's "c=", the session's "c=", then 0.0.0.0.
    QString address = d.media.isEmpty() ? QString() : connectionAddress(d.media[0].lines);
    if (!isAddressToken(address))
        address = connectionAddress(d.session);
    // A peer's "c=" line may carry anything; our origin names an address.
    if (!isAddressToken(address))
        address = QStringLiteral("0.0.0.0");
    const QString line =
        QStringLiteral("o=- %1 %2 IN %3 %4").arg(sessionId).arg(version).arg(addressType(address), address);
    for (QString &l : d.session) {
        if (l.startsWith(QLatin1String("o="))) {
            l = line;
            return;
        }
    }
    // With no "o=" line to replace, the new one goes in right after "v=", where SDP requires it.
    d.session.insert(d.session.isEmpty() ? 0 : 1, line);
}

bool sameApartFromOrigin(const Description &a, const Description &b)
{
    if (a.media.size() != b.media.size())
        return false;
    // Lines are compared as text and in order, so the same attributes in another order count as a
    // difference.
    for (qsizetype i = 0; i < a.media.size(); ++i)
        if (a.media[i].lines != b.media[i].lines)
            return false;
    // The list is taken by value, so the descriptions compared keep their origin lines.
    auto withoutOrigin = [](QStringList s) {
        s.erase(std::remove_if(s.begin(), s.end(), [](const QString &l) { return l.startsWith(QLatin1String("o=")); }),
                s.end());
        return s;
    };
    return withoutOrigin(a.session) == withoutOrigin(b.session);
}

} // namespace platform::sdp
