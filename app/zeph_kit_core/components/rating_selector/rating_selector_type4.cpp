#include "app/zeph_kit_core/components/rating_selector/rating_selector_type4.h"

#include "app/zeph_kit_core/theme/kit_fonts.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "app/zeph_kit_core/theme/theme_icon.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr double kBox = 30;
constexpr double kBoxRadius = 10;
constexpr double kBoxBorder = 0.2;
constexpr double kCheckSize = 15;
constexpr double kStarSize = 20;
constexpr double kSidePadding = 12;
constexpr double kStarGap = 5;

// One row: the check box, then, 12 in from either side, the star and the value.
class SelectorRow final : public QWidget {
public:
    SelectorRow(int value, const QList<int> *chosen, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), _value(value), _chosen(chosen), _onTap(std::move(onTap))
    {
        setFixedHeight(static_cast<int>(kBox));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const bool on = _chosen->contains(_value);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(kBoxBorder / 2, kBoxBorder / 2, kBox - kBoxBorder, kBox - kBoxBorder);
        QPainterPath path;
        path.addRoundedRect(box, kBoxRadius, kBoxRadius);
        if (on)
            painter.fillPath(path, ZKPalette::accent);
        painter.setPen(QPen(ZKPalette::accent, kBoxBorder));
        painter.drawPath(path);
        if (on) {
            const double inset = (kBox - kCheckSize) / 2;
            ZKIconWidget::paintGlyph(painter, QRectF(inset, inset, kCheckSize, kCheckSize), ZKIcon::checkMark,
                                     ZKPalette::white);
        }
        const double starLeft = kBox + kSidePadding;
        const double top = (height() - kStarSize) / 2;
        ZKIconWidget::paintGlyph(painter, QRectF(starLeft, top, kStarSize, kStarSize), ZKIcon::star,
                                 on ? ZKPalette::accent : ZKPalette::slate);
        painter.setFont(ZKFonts::text(ZKSizes::appDefaultTextSize, 700));
        painter.setPen(on ? ZKPalette::accent : ZKPalette::darkText);
        const double textLeft = starLeft + kStarSize + kStarGap;
        painter.drawText(QRectF(textLeft, 0, width() - textLeft - kSidePadding, height()),
                         Qt::AlignLeft | Qt::AlignVCenter, QString::number(_value));
    }
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    int _value;
    const QList<int> *_chosen;
    std::function<void()> _onTap;
};

} // namespace

ZKRatingSelectorType4::ZKRatingSelectorType4(QList<int> values, std::function<void(int)> onSelected,
                                             std::function<void(int)> onDeselected, int itemHeight, int spacing,
                                             QWidget *parent)
    : QWidget(parent), _values(std::move(values)), _onSelected(std::move(onSelected)),
      _onDeselected(std::move(onDeselected))
{
    // The box is as high as the values at itemHeight each; the rows in it
    // do not scroll.
    setFixedHeight(static_cast<int>(_values.size()) * std::max(0, itemHeight));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(std::max(0, spacing));
    for (int value : _values) {
        auto *row = new SelectorRow(
            value, &_chosen, [this, value] { toggle(value); }, this);
        _rows << row;
        column->addWidget(row);
    }
    column->addStretch(1);
}

QWidget *ZKRatingSelectorType4::rowOf(int value) const
{
    const auto index = _values.indexOf(value);
    return index < 0 ? nullptr : _rows.at(index);
}

void ZKRatingSelectorType4::toggle(int value)
{
    if (_chosen.contains(value)) {
        _chosen.removeOne(value);
        if (_onDeselected)
            _onDeselected(value);
    } else {
        _chosen.append(value);
        if (_onSelected)
            _onSelected(value);
    }
    for (QWidget *row : _rows)
        row->update();
}
