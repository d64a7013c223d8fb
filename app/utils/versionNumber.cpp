#include "app/utils/versionNumber.h"

#include <QRegularExpression>

namespace {

bool numeric(const QString &identifier)
{
    for (const QChar c : identifier) {
        if (!c.isDigit())
            return false;
    }
    return !identifier.isEmpty();
}

// Pre-release identifiers: numbers compare as numbers and rank below words,
// words compare as ASCII, and a longer list wins when the shorter is its start.
int comparePreRelease(const QStringList &a, const QStringList &b)
{
    for (qsizetype i = 0; i < a.size() && i < b.size(); ++i) {
        const bool an = numeric(a[i]);
        const bool bn = numeric(b[i]);
        if (an && bn) {
            const qulonglong x = a[i].toULongLong();
            const qulonglong y = b[i].toULongLong();
            if (x != y)
                return x < y ? -1 : 1;
        } else if (an != bn) {
            return an ? -1 : 1;
        } else if (const int c = QString::compare(a[i], b[i], Qt::CaseSensitive); c != 0) {
            return c < 0 ? -1 : 1;
        }
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

int compareNumber(qulonglong a, qulonglong b)
{
    return a == b ? 0 : (a < b ? -1 : 1);
}

} // namespace

VersionNumber VersionNumber::parse(const QString &text)
{
    static const QRegularExpression form(QStringLiteral(
        R"(^(0|[1-9]\d*)(?:\.(0|[1-9]\d*))?(?:\.(0|[1-9]\d*))?(?:-([0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*))?(?:\+[0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*)?$)"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        throw FormatError("Not a version number: " + text.toStdString());
    VersionNumber v;
    bool ok = true;
    v.major = match.captured(1).toULongLong(&ok);
    if (ok && match.hasCaptured(2))
        v.minor = match.captured(2).toULongLong(&ok);
    if (ok && match.hasCaptured(3))
        v.patch = match.captured(3).toULongLong(&ok);
    if (!ok)
        throw FormatError("Version number too large: " + text.toStdString());
    if (match.hasCaptured(4))
        v.preRelease = match.captured(4).split(QLatin1Char('.'));
    return v;
}

int VersionNumber::compare(const VersionNumber &other) const
{
    if (const int c = compareNumber(major, other.major))
        return c;
    if (const int c = compareNumber(minor, other.minor))
        return c;
    if (const int c = compareNumber(patch, other.patch))
        return c;
    if (preRelease.isEmpty() != other.preRelease.isEmpty())
        return preRelease.isEmpty() ? 1 : -1;
    return comparePreRelease(preRelease, other.preRelease);
}
