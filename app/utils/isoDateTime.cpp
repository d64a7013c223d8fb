#include "app/utils/isoDateTime.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <chrono>

namespace isoDateTime {

qint64 nowMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

QString localText(qint64 micros)
{
    const qint64 millis = micros >= 0 ? micros / 1000 : (micros - 999) / 1000;
    const int extra = static_cast<int>(micros - millis * 1000);
    QString text = QDateTime::fromMSecsSinceEpoch(millis).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (extra != 0)
        text += QStringLiteral("%1").arg(extra, 3, 10, QLatin1Char('0'));
    return text;
}

std::optional<qint64> parseMicros(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})(?:[T ](\\d{2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d{1,6}))?)?)?"
                       "(Z|[+-]\\d{2}(?::?\\d{2})?)?$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    QString fraction = m.captured(7);
    fraction = fraction.leftJustified(6, QLatin1Char('0'));
    const qint64 fractionMicros = fraction.toLongLong();

    const QString zone = m.captured(8);
    QDateTime at;
    if (zone.isEmpty()) {
        at = QDateTime(date, time);
    } else if (zone == QLatin1String("Z")) {
        at = QDateTime(date, time, QTimeZone::utc());
    } else {
        const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
        const QString digits = QString(zone.mid(1)).remove(QLatin1Char(':'));
        const int hours = digits.left(2).toInt();
        const int minutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
        at = QDateTime(date, time, QTimeZone(sign * (hours * 3600 + minutes * 60)));
    }
    if (!at.isValid())
        return std::nullopt;
    return at.toMSecsSinceEpoch() * 1000 + fractionMicros;
}

} // namespace isoDateTime
