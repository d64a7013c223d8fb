#pragma once

#include <QString>

enum class CalendarSelectionType { single, multi, range };

[[nodiscard]] inline QString toString(CalendarSelectionType type)
{
    switch (type) {
    case CalendarSelectionType::single:
        return QStringLiteral("CalendarSelectionType.single");
    case CalendarSelectionType::multi:
        return QStringLiteral("CalendarSelectionType.multi");
    case CalendarSelectionType::range:
        return QStringLiteral("CalendarSelectionType.range");
    }
    return {};
}
