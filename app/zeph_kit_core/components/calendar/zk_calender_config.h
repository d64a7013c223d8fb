#pragma once

#include "app/zeph_kit_core/components/calendar/calendar_selection_type.h"
#include "app/zeph_kit_core/theme/kit_theme.h"

#include "app/zeph_kit_core/theme/kit_fonts.h"

#include <QColor>
#include <QFont>

// How a text of the calendar is drawn: in the kit's text family, as every
// text of the kit.
struct ZKCalendarTextStyle {
    QColor color = ZKPalette::black;
    qreal fontSize = 14;
    int weight = 400;

    [[nodiscard]] QFont font() const { return ZKFonts::text(fontSize, weight); }
};

// The background of a day cell: a filled rectangle, optionally rounded.
struct ZKCalendarDecoration {
    QColor color = ZKPalette::transparent;
    qreal radius = 0;
};

// The look of the day cells and the selection mode. The defaults are the
// calendar's standard look: blue highlight with white text, grey days of the
// neighbouring months, black days, a 20-pixel title, white strip and pages.
struct ZKCalenderConfig {
    ZKCalendarTextStyle selectedTextStyle{ZKPalette::white};
    ZKCalendarTextStyle otherMonthTextStyle{ZKPalette::grey};
    ZKCalendarTextStyle dayTextStyle{ZKPalette::black};
    ZKCalendarTextStyle headerTextStyle{ZKPalette::black, 20};
    ZKCalendarDecoration selectedDecoration{ZKPalette::blue};
    ZKCalendarDecoration otherMonthDecoration{ZKPalette::transparent};
    QColor weekdayStripColor = ZKPalette::white;
    QColor pageColor = ZKPalette::white;
    CalendarSelectionType selectionType = CalendarSelectionType::single;
};
