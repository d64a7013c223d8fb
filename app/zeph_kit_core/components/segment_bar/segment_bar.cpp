#include "app/zeph_kit_core/components/segment_bar/segment_bar.h"

#include "app/zeph_kit_core/helper/app_util.h"
#include "app/zeph_kit_core/theme/kit_fonts.h"
#include "app/zeph_kit_core/theme/kit_theme.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>

QString toString(SegmentType type)
{
    static const char *names[] = {"segmentType1", "segmentType2", "segmentType3",
                                  "segmentType4", "segmentType5", "segmentType6"};
    return QStringLiteral("SegmentType.") + QString::fromLatin1(names[static_cast<int>(type)]);
}

class SegmentStrip final : public QWidget {
public:
    explicit SegmentStrip(ZKSegmentBar *bar) : _bar(bar) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const int h = _bar->barHeight();
        for (int i = 0; i < _bar->itemCount(); ++i) {
            const QRectF cell = _bar->cellRect(i);
            if (cell.width() <= 0)
                continue;
            const bool selected = _bar->isSelected(i);
            const QFont font = ZKFonts::text(ZKSizes::segmentTitleSize, selected ? 700 : 600);
            const QFontMetricsF metrics(font);
            const double lineHeight = selected ? 2 : 1;
            // A column spread over the height: the gap, the title, the line.
            const double free = h - ZKSizes::segmentTopGap - metrics.height() - lineHeight;
            const double titleTop = ZKSizes::segmentTopGap + std::max(0.0, free / 2);
            painter.setFont(font);
            painter.setPen(selected ? ZKPalette::accent : ZKPalette::darkText);
            painter.drawText(QRectF(cell.left(), titleTop, cell.width(), metrics.height()),
                             Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, _bar->_items[std::size_t(i)].title);
            const QRectF line(cell.left(), h - lineHeight, cell.width(), lineHeight);
            if (selected) {
                QPainterPath path;
                path.addRoundedRect(line, 1, 1);
                painter.fillPath(path, ZKPalette::accent);
            } else {
                painter.fillRect(line, ZKPalette::segmentIdleLine);
            }
        }
    }
    // The strip scrolls as a touch strip does, by dragging it; a press that
    // travels past the drag distance is a drag, never a tap.
    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        _pressed = event->button() == Qt::LeftButton;
        _dragging = false;
        _pressX = event->globalPosition().x();
        _pressScroll = _bar->horizontalScrollBar()->value();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!_pressed)
            return;
        const double dx = event->globalPosition().x() - _pressX;
        if (!_dragging && std::abs(dx) >= QApplication::startDragDistance())
            _dragging = true;
        if (_dragging)
            _bar->horizontalScrollBar()->setValue(_pressScroll - int(std::lround(dx)));
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        event->accept();
        const bool tap = _pressed && !_dragging && event->button() == Qt::LeftButton;
        _pressed = false;
        _dragging = false;
        if (!tap)
            return;
        for (int i = 0; i < _bar->itemCount(); ++i) {
            if (_bar->cellRect(i).contains(event->position())) {
                _bar->select(i);
                return;
            }
        }
    }

private:
    ZKSegmentBar *_bar;
    bool _pressed = false;
    bool _dragging = false;
    double _pressX = 0;
    int _pressScroll = 0;
};

ZKSegmentBar::ZKSegmentBar(std::function<void(const GenericItem &)> onSelected, std::vector<GenericItem> items,
                           SegmentType type, QWidget *parent)
    : QScrollArea(parent), _onSelected(std::move(onSelected)), _items(std::move(items)), _type(type)
{
    if (!_items.empty())
        _selectedItem = _items.front();
    setFrameShape(QFrame::NoFrame);
    // The cells share the screen's width, so inside a padded page the row is
    // wider than the bar; a scroll bar would cover the titles and lines of
    // the fixed-height bar. It scrolls by dragging and by the wheel instead.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    auto *strip = new SegmentStrip(this);
    strip->resize(0, barHeight());
    setWidget(strip);
    setFixedHeight(barHeight());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

int ZKSegmentBar::barHeight() const
{
    switch (static_cast<int>(_type)) {
    case 0:
        return 100;
    case 1:
    case 2:
        return 40;
    case 3:
    case 4:
        return 110;
    default:
        return 40;
    }
}

double ZKSegmentBar::cellWidth() const
{
    // No items, no cells: nothing to share the width among.
    return _items.empty() ? 0 : _width / double(_items.size());
}

QRectF ZKSegmentBar::cellRect(int index) const
{
    if (index < 0 || index >= itemCount())
        return {};
    return {index * cellWidth(), 0, cellWidth(), double(barHeight())};
}

bool ZKSegmentBar::isSelected(int index) const
{
    return _selectedItem && index >= 0 && index < itemCount() &&
           _items[std::size_t(index)].title == _selectedItem->title;
}

const GenericItem *ZKSegmentBar::selectedItem() const
{
    return _selectedItem ? &*_selectedItem : nullptr;
}

void ZKSegmentBar::select(int index)
{
    if (index < 0 || index >= itemCount())
        return;
    const GenericItem item = _items[std::size_t(index)];
    _selectedItem = item;
    widget()->update();
    if (_onSelected)
        _onSelected(item);
}

void ZKSegmentBar::wheelEvent(QWheelEvent *event)
{
    // The row only scrolls sideways: an upright wheel moves it too.
    const QPoint delta = event->angleDelta();
    const int steps = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    QScrollBar *bar = horizontalScrollBar();
    // A row at its end in the wheel's direction (or one that fits) hands the
    // wheel on to the page it lies on.
    const bool atEnd =
        steps == 0 || (steps > 0 && bar->value() <= bar->minimum()) || (steps < 0 && bar->value() >= bar->maximum());
    if (atEnd) {
        event->ignore();
        return;
    }
    bar->setValue(bar->value() - steps * bar->singleStep() / 40);
    event->accept();
}

void ZKSegmentBar::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    if (_widthAsked)
        return;
    _widthAsked = true;
    const QPointer<ZKSegmentBar> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->setScreenWidth(AppUtil::width(self));
    });
}

void ZKSegmentBar::setScreenWidth(double width)
{
    _width = width;
    widget()->resize(int(std::ceil(_width)), barHeight());
    widget()->update();
}
