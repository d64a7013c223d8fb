#include "app/zeph_kit_core/components/calendar/calendar_logic.h"

#include <QTime>

namespace calendar {

QDateTime utcMidnight(QDate date)
{
    return QDateTime(date, QTime(0, 0), Qt::UTC);
}

int monthsBetween(QDate from, QDate to)
{
    return (to.year() - from.year()) * 12 + (to.month() - from.month());
}

int initialPageIndex(QDate firstDate, QDate initialDate)
{
    return std::max(0, monthsBetween(firstDate, initialDate));
}

QDate monthForPage(QDate firstDate, int index)
{
    return QDate(firstDate.year(), firstDate.month(), 1).addMonths(index);
}

QList<QDateTime> daysInMonth(QDate month)
{
    const QDate first(month.year(), month.month(), 1);
    if (!first.isValid())
        return {};
    const QDate last = first.addDays(first.daysInMonth() - 1);
    const QDate start = first.addDays(-(first.dayOfWeek() - 1));
    const QDate end = last.addDays(7 - last.dayOfWeek());
    QList<QDateTime> days;
    days.reserve(static_cast<int>(start.daysTo(end)) + 1);
    for (QDate d = start; d <= end; d = d.addDays(1))
        days.append(utcMidnight(d));
    return days;
}

int rowsInMonth(QDate month)
{
    return static_cast<int>((daysInMonth(month).size() + 6) / 7);
}

Report Selection::tap(CalendarSelectionType type, const QDateTime &day)
{
    Report report;
    switch (type) {
    case CalendarSelectionType::multi: {
        const auto it = std::find(multiSelectedDates.begin(), multiSelectedDates.end(), day);
        if (it != multiSelectedDates.end())
            multiSelectedDates.erase(it);
        else
            multiSelectedDates.append(day);
        report.kind = Report::Kind::dates;
        report.dates = multiSelectedDates;
        return report;
    }
    case CalendarSelectionType::range:
        if (!rangeStart || rangeEnd) {
            rangeStart = day;
            rangeEnd.reset();
        } else if (day > *rangeStart) {
            rangeEnd = day;
            report.kind = Report::Kind::range;
            report.date = *rangeStart;
            report.end = day;
        } else {
            rangeStart = day;
        }
        return report;
    case CalendarSelectionType::single:
        break;
    }
    selectedDate = day;
    report.kind = Report::Kind::date;
    report.date = day;
    return report;
}

bool Selection::isSelected(const QDateTime &day) const
{
    return selectedDate.isValid() && selectedDate == day;
}

bool Selection::isSelectedInMulti(const QDateTime &day) const
{
    return multiSelectedDates.contains(day);
}

bool Selection::isInRange(const QDateTime &day) const
{
    if (!rangeStart || !rangeEnd)
        return false;
    return (day > *rangeStart && day < *rangeEnd) || day == *rangeStart || day == *rangeEnd;
}

bool Selection::isFirstSelectedInRange(const QDateTime &day) const
{
    return rangeStart && !rangeEnd && day == *rangeStart;
}

bool Selection::isHighlighted(const QDateTime &day) const
{
    return isSelected(day) || isSelectedInMulti(day) || isInRange(day) || isFirstSelectedInRange(day);
}

bool isNotInCurrentMonth(const QDateTime &day, QDate currentMonth)
{
    return day.toUTC().date().month() != currentMonth.month();
}

} // namespace calendar
