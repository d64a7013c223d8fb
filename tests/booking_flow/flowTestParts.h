#pragma once

#include "app/zeph_kit_core/components/buttons/zk_buttons.h"
#include "app/zeph_kit_core/components/calendar/date_button.h"
#include "app/zeph_kit_core/components/calendar/zk_calender.h"

#include <QWidget>

// What the booking flow's tests look up on the screen.
namespace flowtest {

// The visible kit button of a title below root, or null.
inline ButtonType1 *buttonTitled(const QWidget *root, const QString &title)
{
    for (ButtonType1 *b : root->findChildren<ButtonType1 *>())
        if (b->isVisibleTo(root->window()) && b->title() == title)
            return b;
    return nullptr;
}

// The shown cell of a day of the calendar's current month, or null.
inline DateButton *dayCell(const ZKCalender *calendar, int day)
{
    for (DateButton *cell : calendar->findChildren<DateButton *>())
        if (cell->isVisible() && !cell->isNotInCurrentMonth() && cell->date().date().day() == day)
            return cell;
    return nullptr;
}

} // namespace flowtest
