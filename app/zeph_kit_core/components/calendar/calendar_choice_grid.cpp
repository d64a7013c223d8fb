#include "app/zeph_kit_core/components/calendar/calendar_choice_grid.h"

#include "app/zeph_kit_core/theme/kit_fonts.h"
#include "app/zeph_kit_core/theme/kit_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>

namespace {
constexpr int kColumns = 4;
constexpr qreal kMargin = 8;
constexpr qreal kRadius = 5;
} // namespace

class CalendarChoiceCells final : public QWidget {
public:
    explicit CalendarChoiceCells(CalendarChoiceGrid *grid) : QWidget(grid), _grid(grid)
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(ZKFonts::text(14, 400));
        for (int i = 0; i < _grid->_items.size(); ++i) {
            const QRectF cell = QRectF(_grid->cellRect(i)).adjusted(kMargin, kMargin, -kMargin, -kMargin);
            const bool on = i == _grid->_highlighted;
            if (on) {
                QPainterPath path;
                path.addRoundedRect(cell, kRadius, kRadius);
                painter.fillPath(path, ZKPalette::blue);
            }
            painter.setPen(on ? ZKPalette::white : ZKPalette::black);
            painter.drawText(cell, Qt::AlignCenter, _grid->_items.at(i));
        }
    }
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        const QPoint at = event->position().toPoint();
        for (int i = 0; i < _grid->_items.size(); ++i) {
            if (_grid->cellRect(i).contains(at)) {
                if (_grid->_onTap)
                    _grid->_onTap(i);
                return;
            }
        }
    }

private:
    CalendarChoiceGrid *_grid;
};

CalendarChoiceGrid::CalendarChoiceGrid(std::function<void(int)> onTap, QWidget *parent)
    : QScrollArea(parent), _onTap(std::move(onTap))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(new CalendarChoiceCells(this));
    widget()->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
}

void CalendarChoiceGrid::setItems(QStringList items)
{
    _items = std::move(items);
    layoutCells();
}

void CalendarChoiceGrid::setHighlighted(int index)
{
    _highlighted = index;
    widget()->update();
}

QRect CalendarChoiceGrid::cellRect(int index) const
{
    const qreal w = static_cast<qreal>(widget()->width()) / kColumns;
    const qreal h = w / 2;
    const int row = index / kColumns;
    const int column = index % kColumns;
    return QRectF(column * w, row * h, w, h).toRect();
}

void CalendarChoiceGrid::layoutCells()
{
    const int w = viewport()->width();
    const qreal cellHeight = static_cast<qreal>(w) / kColumns / 2;
    widget()->resize(w, qCeil(rowCount() * cellHeight));
    widget()->update();
}

void CalendarChoiceGrid::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    layoutCells();
}
