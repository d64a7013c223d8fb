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

} // namespace DateTimeExtensions
