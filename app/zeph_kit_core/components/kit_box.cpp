#include "app/zeph_kit_core/components/kit_box.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

void ZKBox::setFill(std::optional<QColor> fill)
{
    _fill = fill;
    update();
}

void ZKBox::setBorder(const QColor &color, double width)
{
    _borderColor = color;
    _borderWidth = std::max(0.0, width);
    update();
}

void ZKBox::setRadius(double radius)
{
    _radius = std::max(0.0, radius);
    update();
}

void ZKBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double half = _borderWidth / 2;
    const QRectF box = QRectF(rect()).adjusted(half, half, -half, -half);
    const double radius = std::min({_radius, box.height() / 2, box.width() / 2});
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    if (_fill && _fill->alpha() > 0)
        painter.fillPath(path, *_fill);
    if (_borderWidth > 0 && _borderColor.alpha() > 0) {
        painter.setPen(QPen(_borderColor, _borderWidth));
        painter.drawPath(path);
    }
}
