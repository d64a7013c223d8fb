#pragma once

#include "app/zeph_kit_core/components/calendar/calendar_selection_type.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The calendar's arithmetic, kept apart from its widgets. Days are UTC
// midnights built from calendar dates, never by adding seconds, so that no
// daylight-saving change of the local zone can move a day.
namespace calendar {

[[nodiscard]] QDateTime utcMidnight(QDate date);

// Calendar months from the month of `from` to the month of `to`; negative
// when `to` lies in an earlier month.
[[nodiscard]] int monthsBetween(QDate from, QDate to);

// The page that shows first: the months from the first date's month to the
// initial date's month, never below page 0.
[[nodiscard]] int initialPageIndex(QDate firstDate, QDate initialDate);

// The 1st of the month that page `index` stands for.
[[nodiscard]] QDate monthForPage(QDate firstDate, int index);

// The days of a month's table: the month's days, led by the days of the
// previous month back to a Monday and followed by those of the next month up
// to a Sunday, as UTC midnights (28 to 42 entries).
[[nodiscard]] QList<QDateTime> daysInMonth(QDate month);
[[nodiscard]] int rowsInMonth(QDate month);

// What a tap reports to the caller.
struct Report {
    enum class Kind { none, date, dates, range };
    Kind kind = Kind::none;
    QDateTime date;         // date: the tapped day; range: the start
    QDateTime end;          // range: the end
    QList<QDateTime> dates; // dates: the whole multiple selection after the change
};

// The selections of one shown calendar.
struct Selection {
    QDateTime selectedDate;
    QList<QDateTime> multiSelectedDates;
    std::optional<QDateTime> rangeStart;
    std::optional<QDateTime> rangeEnd;

    // One tap on a day of the shown month, in the given mode.
    Report tap(CalendarSelectionType type, const QDateTime &day);

    [[nodiscard]] bool isSelected(const QDateTime &day) const;
    [[nodiscard]] bool isSelectedInMulti(const QDateTime &day) const;
    [[nodiscard]] bool isInRange(const QDateTime &day) const;
    [[nodiscard]] bool isFirstSelectedInRange(const QDateTime &day) const;
    // Any of the four, whatever the mode.
    [[nodiscard]] bool isHighlighted(const QDateTime &day) const;
};

// Whether a day of the table lies outside the shown month (months only;
// years are not compared).
[[nodiscard]] bool isNotInCurrentMonth(const QDateTime &day, QDate currentMonth);

} // namespace calendar
