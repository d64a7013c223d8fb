#pragma once

#include "app/zeph_kit_core/components/calendar/calendar_selection_type.h"

#include <QColor>
#include <QFont>

// How a text of the calendar is drawn.
struct ZKCalendarTextStyle {
    QColor color = Qt::black;
    qreal fontSize = 14;
    int weight = 400;

    [[nodiscard]] QFont font() const
    {
        QFont f;
        f.setPixelSize(std::max(1, qRound(fontSize)));
        f.setWeight(static_cast<QFont::Weight>(weight));
        return f;
    }
};

// The background of a day cell: a filled rectangle, optionally rounded.
struct ZKCalendarDecoration {
    QColor color = Qt::transparent;
    qreal radius = 0;
};

// The look of the day cells and the selection mode. The defaults are the
// calendar's standard look: blue highlight with white text, grey days of the
// neighbouring months, black days, a 20-pixel title, white strip and pages.
struct ZKCalenderConfig {
    ZKCalendarTextStyle selectedTextStyle{QColor(0xFF, 0xFF, 0xFF)};
    ZKCalendarTextStyle otherMonthTextStyle{QColor(0x9E, 0x9E, 0x9E)};
    ZKCalendarTextStyle dayTextStyle{QColor(0, 0, 0)};
    ZKCalendarTextStyle headerTextStyle{QColor(0, 0, 0), 20};
    ZKCalendarDecoration selectedDecoration{QColor(0x21, 0x96, 0xF3)};
    ZKCalendarDecoration otherMonthDecoration{Qt::transparent};
    QColor weekdayStripColor = Qt::white;
    QColor pageColor = Qt::white;
    CalendarSelectionType selectionType = CalendarSelectionType::single;
};
