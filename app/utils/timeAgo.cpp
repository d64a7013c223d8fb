#include "app/utils/timeAgo.h"

namespace {

// "MM/dd/yyyy h:m:s" of en_US in local time: the hour of the 12-hour clock
// without a morning or afternoon mark, minute and second without zeros.
QString dateText(const QDateTime &time)
{
    const QDateTime local = time.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    const int hour12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    return QStringLiteral("%1/%2/%3 %4:%5:%6")
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(hour12)
        .arg(t.minute())
        .arg(t.second());
}

} // namespace

QString TimeAgo::timeAgoSinceDateUTC(const QDateTime &time)
{
    return timeAgoSinceDateUTC(time, QDateTime::currentDateTimeUtc());
}

QString TimeAgo::timeAgoSinceDateUTC(const QDateTime &time, const QDateTime &now)
{
    // Integer division truncates toward zero, as the whole units must.
    const qint64 micros = time.msecsTo(now) * 1000;
    const qint64 days = micros / 86'400'000'000LL;
    if (days > 8)
        return dateText(time);
    if (days / 7 >= 1)
        return QStringLiteral("1 week ago");
    if (days > 1)
        return QString::number(days) + QStringLiteral(" days ago");
    if (days == 1)
        return QStringLiteral("1 day ago");
    const qint64 hours = micros / 3'600'000'000LL;
    if (hours > 1)
        return QString::number(hours) + QStringLiteral(" hours ago");
    if (hours == 1)
        return QStringLiteral("1 hour ago");
    const qint64 minutes = micros / 60'000'000LL;
    if (minutes > 1)
        return QString::number(minutes) + QStringLiteral(" minutes ago");
    if (minutes == 1)
        return QStringLiteral("1 minute ago");
    const qint64 seconds = micros / 1'000'000LL;
    if (seconds < 3)
        return QStringLiteral("Just now");
    return QString::number(seconds) + QStringLiteral(" seconds ago");
}
