#include "app/ui/components/floatingButton.h"

#include "app/zeph_kit_core/theme/kit_theme.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kDiameter = 56;
constexpr int kShadow = 3;
constexpr double kGlyphSize = 24;
} // namespace

FloatingButton::FloatingButton(char32_t glyph, const QString &tooltip, std::function<void()> onPressed, QWidget *parent)
    : QAbstractButton(parent), _glyph{glyph, ZKFonts::IconStyle::filled}
{
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    if (onPressed)
        connect(this, &QAbstractButton::clicked, this, [onPressed = std::move(onPressed)] { onPressed(); });
}

QSize FloatingButton::sizeHint() const
{
    return QSize(kDiameter + 2 * kShadow, kDiameter + 2 * kShadow);
}

void FloatingButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(kShadow, kShadow - 1, kDiameter, kDiameter);
    painter.setPen(Qt::NoPen);
    for (int i = kShadow; i > 0; --i) {
        painter.setBrush(QColor(0, 0, 0, 14));
        painter.drawEllipse(disc.translated(0, 2).adjusted(-i, -i, i, i));
    }
    QColor fill = ZKPalette::blue;
    if (isDown())
        fill = fill.darker(115);
    painter.setBrush(fill);
    painter.drawEllipse(disc);
    const QRectF glyph(disc.center().x() - kGlyphSize / 2, disc.center().y() - kGlyphSize / 2, kGlyphSize, kGlyphSize);
    _glyph.paint(painter, glyph, ZKPalette::white);
}
