#include "app/zeph_kit_core/components/material_glyph.h"

#include <QPainter>

#include <cmath>

void MaterialGlyph::paint(QPainter &painter, const QRectF &square, const QColor &color) const
{
    painter.save();
    painter.setFont(ZKFonts::icon(style, square.height()));
    painter.setPen(color);
    painter.drawText(square, Qt::AlignCenter, QString::fromUcs4(&codepoint, 1));
    painter.restore();
}

MaterialGlyphView::MaterialGlyphView(MaterialGlyph glyph, double size, QColor color, QWidget *parent)
    : QWidget(parent), _glyph(glyph), _size(size), _color(color)
{
    const int side = static_cast<int>(std::ceil(size));
    setFixedSize(side, side);
}

void MaterialGlyphView::setGlyph(MaterialGlyph glyph)
{
    _glyph = glyph;
    update();
}

void MaterialGlyphView::setColor(const QColor &color)
{
    _color = color;
    update();
}

QSize MaterialGlyphView::sizeHint() const
{
    const int side = static_cast<int>(std::ceil(_size));
    return QSize(side, side);
}

void MaterialGlyphView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    _glyph.paint(painter, QRectF(0, 0, _size, _size), _color);
}
