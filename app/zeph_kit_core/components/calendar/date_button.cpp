#include "app/zeph_kit_core/components/calendar/date_button.h"

#include "app/zeph_kit_core/theme/kit_theme.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

DateButton::DateButton(QDateTime date, QDate currentMonth, const calendar::Selection *selection,
                       std::function<void(const QDateTime &)> onTap, const ZKCalenderConfig *config,
                       const QDate *cursor, QWidget *parent)
    : QWidget(parent), _date(std::move(date)), _currentMonth(currentMonth), _selection(selection),
      _onTap(std::move(onTap)), _config(config), _cursor(cursor)
{
    setMinimumHeight(1);
    if (!isNotInCurrentMonth())
        setCursor(Qt::PointingHandCursor);
}

bool DateButton::isNotInCurrentMonth() const
{
    return calendar::isNotInCurrentMonth(_date, _currentMonth);
}

bool DateButton::isHighlighted() const
{
    return _selection && _selection->isHighlighted(_date);
}

bool DateButton::hasCursor() const
{
    return _cursor && _cursor->isValid() && *_cursor == _date.toUTC().date() && !isNotInCurrentMonth();
}

void DateButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ZKCalendarDecoration *decoration = nullptr;
    const ZKCalendarTextStyle *style = &_config->dayTextStyle;
    if (isHighlighted()) {
        decoration = &_config->selectedDecoration;
        style = &_config->selectedTextStyle;
    } else if (isNotInCurrentMonth()) {
        decoration = &_config->otherMonthDecoration;
        style = &_config->otherMonthTextStyle;
    }
    if (decoration && decoration->color.alpha() > 0) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), decoration->radius, decoration->radius);
        painter.fillPath(path, decoration->color);
    }
    painter.setFont(style->font());
    painter.setPen(style->color);
    painter.drawText(rect(), Qt::AlignCenter, QString::number(_date.toUTC().date().day()));
    if (hasCursor()) {
        // Dark outside, white inside: one of them stands out on any fill.
        const double radius = decoration ? decoration->radius : 4;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(ZKPalette::darkBorder, 3));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), radius, radius);
        painter.setPen(QPen(ZKPalette::white, 1.5));
        painter.drawRoundedRect(QRectF(rect()).adjusted(3.75, 3.75, -3.75, -3.75), radius, radius);
    }
}

void DateButton::mousePressEvent(QMouseEvent *event)
{
    // Days of the neighbouring months take no taps; the press goes on to the
    // pages beneath, which may start a swipe.
    if (event->button() != Qt::LeftButton || isNotInCurrentMonth()) {
        event->ignore();
        return;
    }
    _pressed = true;
    _pressAt = event->globalPosition();
    event->accept();
}

void DateButton::mouseMoveEvent(QMouseEvent *event)
{
    // A press that travels past the drag distance is a swipe of the pages,
    // never a tap, even if it comes back. The move goes on to the pages.
    if (_pressed && (event->globalPosition() - _pressAt).manhattanLength() >= QApplication::startDragDistance())
        _pressed = false;
    event->ignore();
}

void DateButton::mouseReleaseEvent(QMouseEvent *event)
{
    const bool tapped = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    _pressed = false;
    if (tapped && _onTap)
        _onTap(_date);
}
