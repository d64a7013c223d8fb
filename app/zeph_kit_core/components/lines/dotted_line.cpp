#include "app/zeph_kit_core/components/lines/dotted_line.h"

#include <QPainter>

#include <cmath>

DottedLinePainter::DottedLinePainter(const QColor &color, double thickness, double gap, double dashLength,
                                     Qt::Orientation axis)
    : _color(color), _thickness(thickness), _gap(gap), _dashLength(dashLength), _axis(axis)
{
}

QList<QLineF> DottedLinePainter::dashes(const QSizeF &size) const
{
    QList<QLineF> out;
    const double step = _dashLength + _gap;
    // A step of nothing would never end.
    if (step <= 0)
        return out;
    const double length = _axis == Qt::Horizontal ? size.width() : size.height();
    for (double at = 0; at < length; at += step) {
        if (_axis == Qt::Horizontal)
            out << QLineF(at, 0, at + _dashLength, 0);
        else
            out << QLineF(0, at, 0, at + _dashLength);
    }
    return out;
}

void DottedLinePainter::paint(QPainter &painter, const QSizeF &size) const
{
    QPen pen(_color, _thickness);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    // Stroke along the middle of the first line of pixels, so that a line
    // 1 thick fills its strip exactly.
    const QPointF half = _axis == Qt::Horizontal ? QPointF(0, _thickness / 2) : QPointF(_thickness / 2, 0);
    for (const QLineF &dash : dashes(size))
        painter.drawLine(dash.translated(half));
}

ZKDottedLine::ZKDottedLine(double height, std::optional<QColor> color, double thickness, double gap, double dashLength,
                           std::optional<double> width, Qt::Orientation axis, QWidget *parent)
    : QWidget(parent), _painter(color.value_or(ZKPalette::darkText), thickness, gap, dashLength, axis)
{
    setFixedHeight(int(std::ceil(height)));
    if (width)
        setFixedWidth(int(std::ceil(*width)));
    setSizePolicy(width ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ZKDottedLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    _painter.paint(painter, size());
}
