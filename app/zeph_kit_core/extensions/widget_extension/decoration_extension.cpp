#include "app/zeph_kit_core/extensions/widget_extension/decoration_extension.h"

#include "app/zeph_kit_core/extensions/widget_extension/generic_widget_extension.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

ZKDecoratedBox::ZKDecoratedBox(QWidget *view, Kind kind, double radius, double borderWidth, const QColor &borderColor,
                               QWidget *parent)
    : QWidget(parent), _kind(kind), _radius(radius), _borderWidth(borderWidth), _borderColor(borderColor)
{
    const double innerRadius = kind == Kind::border ? std::max(0.0, radius - 1) : radius;
    _clip = ClipRectExtension::round(view, innerRadius);
    // The border takes its width of space around the view, rounded up to
    // whole pixels so that an opaque view never covers a thin line.
    const int inset = int(std::ceil(borderWidth));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(0);
    layout->addWidget(_clip);
    if (kind == Kind::shadow) {
        auto *effect = new QGraphicsDropShadowEffect(this);
        effect->setColor(QColor(0, 0, 0, 64));
        effect->setOffset(2, 2);
        effect->setBlurRadius(4);
        setGraphicsEffect(effect);
    }
}

void ZKDecoratedBox::setBorderColor(const QColor &color)
{
    _borderColor = color;
    update();
}

void ZKDecoratedBox::paintEvent(QPaintEvent *)
{
    if (_kind != Kind::border || _borderWidth <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(_borderColor, _borderWidth);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const double half = _borderWidth / 2;
    const QRectF box = QRectF(rect()).adjusted(half, half, -half, -half);
    const double r = std::max(0.0, std::min({_radius - half, box.width() / 2, box.height() / 2}));
    painter.drawRoundedRect(box, r, r);
}

namespace DecorationExtension {

ZKDecoratedBox *border(QWidget *view, double radius, double width, const QColor &color)
{
    return new ZKDecoratedBox(view, ZKDecoratedBox::Kind::border, radius, width, color);
}

ZKDecoratedBox *shadow(QWidget *view)
{
    return new ZKDecoratedBox(view, ZKDecoratedBox::Kind::shadow, 10, 0, ZKPalette::transparent);
}

} // namespace DecorationExtension
