#pragma once

#include "app/zeph_kit_core/components/calendar/calendar_logic.h"
#include "app/zeph_kit_core/components/calendar/zk_calender_config.h"

#include <QDate>
#include <QDateTime>
#include <QWidget>

#include <functional>

// One day cell of the calendar. It reads the selections of its calendar when
// it paints, so a change of selection only needs a repaint.
class DateButton final : public QWidget {
    Q_OBJECT
public:
    // cursor, when given, is the day the keyboard is on (a null date while
    // the keyboard is elsewhere); that day paints a ring.
    DateButton(QDateTime date, QDate currentMonth, const calendar::Selection *selection,
               std::function<void(const QDateTime &)> onTap, const ZKCalenderConfig *config,
               const QDate *cursor = nullptr, QWidget *parent = nullptr);

    [[nodiscard]] const QDateTime &date() const { return _date; }
    [[nodiscard]] bool isNotInCurrentMonth() const;
    [[nodiscard]] bool isHighlighted() const;
    [[nodiscard]] bool hasCursor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QDateTime _date;
    QDate _currentMonth;
    const calendar::Selection *_selection;
    std::function<void(const QDateTime &)> _onTap;
    const ZKCalenderConfig *_config;
    const QDate *_cursor;
    bool _pressed = false;
    QPointF _pressAt;
};
