#include "platform/media/sdp.h"

#include <QRegularExpression>

namespace platform::sdp {

namespace {

const QStringList directionNames = {QStringLiteral("sendrecv"), QStringLiteral("sendonly"), QStringLiteral("recvonly"),
                                    QStringLiteral("inactive")};

std::optional<MediaDirection> directionFromName(const QString &name)
{
    const int i = directionNames.indexOf(name);
    if (i < 0)
        return std::nullopt;
    return static_cast<MediaDirection>(i);
}

// "a=name:value" or "a=name" → value ("" for the bare form); nullopt otherwise.
std::optional<QString> attributeValue(const QString &line, const QString &name)
{
    if (!line.startsWith(QLatin1String("a=")))
        return std::nullopt;
    const qsizetype end = 2 + name.size();
    if (line.size() < end || QStringView(line).mid(2, name.size()) != name)
        return std::nullopt;
    if (line.size() == end)
        return QString();
    if (line.at(end) != QLatin1Char(':'))
        return std::nullopt;
    return line.mid(end + 1);
}

// The values of every "a=name" line, in order.
QStringList attributeValues(const QStringList &lines, const QString &name)
{
    QStringList out;
    for (const QString &line : lines)
        if (auto v = attributeValue(line, name))
            out.append(*v);
    return out;
}

std::optional<MediaDirection> directionIn(const QStringList &lines)
{
    std::optional<MediaDirection> found;
    for (const QString &line : lines) {
        if (!line.startsWith(QLatin1String("a=")))
            continue;
        if (auto d = directionFromName(line.mid(2)))
            found = d;
    }
    return found;
}

void removeDirections(QStringList &lines)
{
    lines.erase(std::remove_if(
                    lines.begin(), lines.end(),
                    [](const QString &l) { return l.startsWith(QLatin1String("a=")) && directionFromName(l.mid(2)); }),
                lines.end());
}

QStringList mLineFields(const QString &mline)
{
    return mline.mid(2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

QString Media::kind() const
{
    const QStringList f = mLineFields(lines.value(0));
    return f.value(0);
}

int Media::port() const
{
    const QStringList f = mLineFields(lines.value(0));
    bool ok = false;
    const int p = f.value(1).section(QLatin1Char('/'), 0, 0).toInt(&ok);
    return ok ? p : -1;
}

bool Media::rejected() const
{
    return port() == 0 && !attribute(QStringLiteral("bundle-only"));
}

QStringList Media::formats() const
{
    return mLineFields(lines.value(0)).mid(3);
}

void Media::setPort(int port)
{
    QStringList f = mLineFields(lines.value(0));
    if (f.size() < 2)
        return;
    f[1] = QString::number(port);
    lines[0] = QStringLiteral("m=") + f.join(QLatin1Char(' '));
}

QStringList Media::attributes(const QString &name) const
{
    return attributeValues(lines, name);
}

std::optional<QString> Media::attribute(const QString &name) const
{
    for (const QString &line : lines)
        if (auto v = attributeValue(line, name))
            return v;
    return std::nullopt;
}

void Media::removeAttributes(const QString &name)
{
    lines.erase(std::remove_if(lines.begin() + (lines.isEmpty() ? 0 : 1), lines.end(),
                               [&](const QString &l) { return attributeValue(l, name).has_value(); }),
                lines.end());
}

void Media::addAttribute(const QString &name, const QString &value)
{
    lines.append(value.isEmpty() ? QStringLiteral("a=") + name : QStringLiteral("a=%1:%2").arg(name, value));
}

void Media::setAttribute(const QString &name, const QString &value)
{
    for (QString &line : lines) {
        if (attributeValue(line, name)) {
            line = value.isEmpty() ? QStringLiteral("a=") + name : QStringLiteral("a=%1:%2").arg(name, value);
            return;
        }
    }
    addAttribute(name, value);
}

std::optional<MediaDirection> Media::ownDirection() const
{
    return directionIn(lines);
}

void Media::setDirection(MediaDirection direction)
{
    const auto isDirection = [](const QString &l) {
        return l.startsWith(QLatin1String("a=")) && directionFromName(l.mid(2)).has_value();
    };
    const QString line = QStringLiteral("a=") + mediaDirectionName(direction);
    qsizetype first = -1;
    for (qsizetype i = lines.size() - 1; i > 0; --i) {
        if (!isDirection(lines[i]))
            continue;
        if (first >= 0)
            lines.removeAt(first); // a later duplicate would override the one set
        first = i;
    }
    if (first < 0)
        lines.append(line);
    else
        lines[first] = line;
}

int Media::payloadType(const QString &encoding, int clockRate) const
{
    const QStringList fmts = formats();
    for (const QString &map : attributes(QStringLiteral("rtpmap"))) {
        // "<pt> <encoding>/<clock>[/<params>]"
        const qsizetype space = map.indexOf(QLatin1Char(' '));
        if (space <= 0)
            continue;
        bool ok = false;
        const int pt = map.left(space).toInt(&ok);
        if (!ok || pt < 0 || pt > 127 || !fmts.contains(QString::number(pt)))
            continue;
        const QStringList parts = map.mid(space + 1).trimmed().split(QLatin1Char('/'));
        if (parts.size() < 2)
            continue;
        if (parts[0].compare(encoding, Qt::CaseInsensitive) == 0 && parts[1].toInt() == clockRate)
            return pt;
    }
    return -1;
}

void Media::addFormat(int payloadType, const QString &rtpmap, const QString &fmtp)
{
    const QString pt = QString::number(payloadType);
    if (!formats().contains(pt))
        lines[0] += QLatin1Char(' ') + pt;
    // Keep the format's attributes beside the other rtpmaps, before the rest.
    qsizetype at = lines.size();
    for (qsizetype i = lines.size() - 1; i > 0; --i) {
        if (lines[i].startsWith(QLatin1String("a=rtpmap:")) || lines[i].startsWith(QLatin1String("a=fmtp:")) ||
            lines[i].startsWith(QLatin1String("a=rtcp-fb:"))) {
            at = i + 1;
            break;
        }
    }
    QStringList add{QStringLiteral("a=rtpmap:%1 %2").arg(pt, rtpmap)};
    if (!fmtp.isEmpty())
        add.append(QStringLiteral("a=fmtp:%1 %2").arg(pt, fmtp));
    for (qsizetype i = 0; i < add.size(); ++i)
        lines.insert(at + i, add[i]);
}

int Media::freeDynamicPayloadType(int preferred) const
{
    const QStringList used = formats();
    if (!used.contains(QString::number(preferred)))
        return preferred;
    for (int pt = 96; pt <= 127; ++pt)
        if (!used.contains(QString::number(pt)))
            return pt;
    return -1;
}

Description Description::parse(const QString &text)
{
    Description d;
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")), Qt::SkipEmptyParts);
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (line.size() < 2 || line.at(1) != QLatin1Char('='))
            throw MediaError(QStringLiteral("InvalidAccessError"),
                             QStringLiteral("malformed session description line"));
        if (line.startsWith(QLatin1String("m="))) {
            d.media.append(Media{{line}});
        } else if (d.media.isEmpty()) {
            d.session.append(line);
        } else {
            d.media.last().lines.append(line);
        }
    }
    if (d.session.isEmpty() || !d.session.first().startsWith(QLatin1String("v=")))
        throw MediaError(QStringLiteral("InvalidAccessError"), QStringLiteral("not a session description"));
    return d;
}

QString Description::toString() const
{
    QString out;
    for (const QString &l : session)
        out += l + QStringLiteral("\r\n");
    for (const Media &m : media)
        for (const QString &l : m.lines)
            out += l + QStringLiteral("\r\n");
    return out;
}

int Description::indexOf(const QString &kind) const
{
    for (qsizetype i = 0; i < media.size(); ++i)
        if (media[i].kind() == kind)
            return int(i);
    return -1;
}

MediaDirection Description::direction(int index) const
{
    if (index >= 0 && index < media.size())
        if (auto own = media[index].ownDirection())
            return *own;
    return directionIn(session).value_or(MediaDirection::sendrecv);
}

void Description::setDirection(int index, MediaDirection direction)
{
    if (index < 0 || index >= media.size())
        return;
    media[index].setDirection(direction);
}

void Description::normaliseDirections()
{
    removeDirections(session);
    for (Media &m : media)
        m.setDirection(MediaDirection::sendrecv);
}

std::optional<QString> Description::sessionAttribute(const QString &name) const
{
    for (const QString &line : session)
        if (auto v = attributeValue(line, name))
            return v;
    return std::nullopt;
}

QStringList Description::sessionAttributes(const QString &name) const
{
    return attributeValues(session, name);
}

void Description::removeSessionAttributes(const QString &name)
{
    session.erase(std::remove_if(session.begin(), session.end(),
                                 [&](const QString &l) { return attributeValue(l, name).has_value(); }),
                  session.end());
}

QString Description::iceUfrag() const
{
    for (const Media &m : media)
        if (auto v = m.attribute(QStringLiteral("ice-ufrag")))
            return *v;
    return sessionAttribute(QStringLiteral("ice-ufrag")).value_or(QString());
}

QList<Fingerprint> dtlsFingerprints(const Description &d)
{
    const QString name = QStringLiteral("fingerprint");
    QList<Fingerprint> out;
    auto take = [&](QStringList values) {
        if (values.isEmpty())
            values = d.sessionAttributes(name);
        for (const QString &v : std::as_const(values)) {
            const QStringList parts = v.simplified().split(QLatin1Char(' '));
            const Fingerprint f{parts.value(0).toLower(), parts.value(1)};
            if (parts.size() == 2 && !out.contains(f))
                out.append(f);
        }
    };
    for (const QString &group : d.sessionAttributes(QStringLiteral("group"))) {
        const QStringList mids = group.simplified().split(QLatin1Char(' '));
        if (mids.size() < 2 || mids.first() != QLatin1String("BUNDLE"))
            continue;
        for (const Media &m : d.media) {
            if (!m.rejected() && m.attribute(QStringLiteral("mid")) == mids.at(1)) {
                take(m.attributes(name));
                return out;
            }
        }
    }
    for (const Media &m : d.media)
        if (!m.rejected())
            take(m.attributes(name));
    return out;
}

bool hasVideo(const QString &text)
{
    try {
        const Description d = Description::parse(text);
        for (const Media &m : d.media)
            if (m.kind() == QLatin1String("video") && !m.rejected())
                return true;
    } catch (const MediaError &) {
    }
    return false;
}

} // namespace platform::sdp
