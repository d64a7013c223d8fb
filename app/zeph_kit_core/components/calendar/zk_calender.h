#pragma once

#include "app/zeph_kit_core/components/calendar/calendar_logic.h"
#include "app/zeph_kit_core/components/calendar/zk_calender_config.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;
class QScrollArea;
class ZKPageView;
class CalendarChoiceGrid;

// The kit's month calendar: a header with the month and year, arrows and a
// button for the year grid; a year grid and a month grid for long jumps; and
// the days of the shown month as horizontally paged tables, Monday first.
// Selections live while the calendar is shown and reach the caller only
// through the callback of the configured mode.
//
// The days are one stop of the Tab chain: there the arrows move a ring over
// the days (Left/Right a day, Up/Down a week, Home/End to the month's ends,
// Page Up/Down by a month, turning the pages as the ring leaves the shown
// month) and Enter, Return or Space picks the ringed day as a tap would.
class ZKCalender final : public QWidget {
    Q_OBJECT
public:
    using DateCallback = std::function<void(const QDateTime &)>;
    using DatesCallback = std::function<void(const QList<QDateTime> &)>;
    using RangeCallback = std::function<void(const QDateTime &, const QDateTime &)>;

    ZKCalender(QDateTime initialDate, QDateTime firstDate, QDateTime lastDate, DateCallback onDateSelected,
               DatesCallback onMultipleDatesSelected, RangeCallback onRangeSelected, ZKCalenderConfig config,
               QWidget *parent = nullptr);

    // Day view → year grid → day view; month grid → year grid.
    void toggleYearsView();

    // What the calendar shows, for the page that holds it.
    [[nodiscard]] QDate currentMonth() const { return _currentMonth; }
    [[nodiscard]] int pageIndex() const;
    [[nodiscard]] bool showsYears() const { return _showYears; }
    [[nodiscard]] bool showsMonths() const { return _showMonths; }
    [[nodiscard]] int selectedYear() const { return selectedYear_; }
    [[nodiscard]] QString title() const;
    // The day the keyboard is on while the days have the focus, else null.
    [[nodiscard]] QDate keyboardDay() const { return _shownCursor; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onDayTapped(const QDateTime &day);
    void onPageChanged(int index);
    void turnPage(int delta);
    void onYearTapped(int index);
    void onMonthTapped(int index);
    void updateView();
    void updateTitle();
    QWidget *buildDayTable(QWidget *parent);
    bool onDayKey(int key);
    void moveCursor(QDate to);
    void showCursor(bool shown);
    void repaintDays();

    QDateTime _initialDate;
    QDateTime _firstDate;
    QDateTime _lastDate;
    DateCallback _onDateSelected;
    DatesCallback _onMultipleDatesSelected;
    RangeCallback _onRangeSelected;
    ZKCalenderConfig _config;

    calendar::Selection _selection;
    QDate _currentMonth;
    int _initialPage = 0;
    bool _showYears = false;
    bool _showMonths = false;
    int selectedYear_ = 0;
    // The keyboard's day, and the same while the days have the focus (what
    // the day cells paint).
    QDate _cursor;
    QDate _shownCursor;

    QLabel *_title = nullptr;
    QToolButton *_back = nullptr;
    QToolButton *_forward = nullptr;
    QToolButton *_yearsButton = nullptr;
    QScrollArea *_yearsBox = nullptr;
    CalendarChoiceGrid *_years = nullptr;
    QScrollArea *_monthsBox = nullptr;
    CalendarChoiceGrid *_months = nullptr;
    QWidget *_weekdays = nullptr;
    ZKPageView *_pages = nullptr;
};
