#include "app/zeph_kit_core/components/calendar/date_button.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

DateButton::DateButton(QDateTime date, QDate currentMonth, const calendar::Selection *selection,
                       std::function<void(const QDateTime &)> onTap, const ZKCalenderConfig *config, QWidget *parent)
    : QWidget(parent), _date(std::move(date)), _currentMonth(currentMonth), _selection(selection),
      _onTap(std::move(onTap)), _config(config)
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
