#include "app/zeph_kit_core/extensions/date_extension.h"

#include <QLocale>

namespace DateTimeExtensions {

QDateTime dateOnly(const QDateTime &value)
{
    return QDateTime(value.date(), QTime(0, 0), Qt::LocalTime);
}

QString dateOnlyString(const QDateTime &value)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(value.date(), QStringLiteral("yyyy-MM-dd"));
}

QString monthName(const QDateTime &value)
{
    static const char *const names[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
    const int month = value.date().month();
    return month >= 1 && month <= 12 ? QString::fromLatin1(names[month - 1]) : QString();
}

} // namespace DateTimeExtensions
