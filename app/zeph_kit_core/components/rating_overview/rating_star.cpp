#include "app/zeph_kit_core/components/rating_overview/rating_star.h"

#include "app/zeph_kit_core/components/material_glyph.h"
#include "app/zeph_kit_core/theme/kit_theme.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace {
constexpr int kStars = 5;
constexpr int kCountMs = 500;
} // namespace

ZKRatingStar::ZKRatingStar(double rating, double size, QWidget *parent)
    : QWidget(parent), _rating(rating), _size(size > 0 ? size : 15)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

int ZKRatingStar::shownStars() const
{
    return std::clamp(static_cast<int>(std::floor(_value)), 0, kStars);
}

bool ZKRatingStar::isHalf(int index) const
{
    return index == _rating - 0.5;
}

QColor ZKRatingStar::colorOf(int index) const
{
    return index < _rating ? ZKPalette::accent : ZKPalette::slate;
}

int ZKRatingStar::perLine(int width) const
{
    return std::max(1, static_cast<int>(std::floor(width / _size)));
}

QSize ZKRatingStar::sizeHint() const
{
    return QSize(static_cast<int>(std::ceil(kStars * _size)), static_cast<int>(std::ceil(_size)));
}

int ZKRatingStar::heightForWidth(int width) const
{
    const int lines = (kStars + perLine(width) - 1) / perLine(width);
    return static_cast<int>(std::ceil(lines * _size));
}

void ZKRatingStar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (_count)
        return;
    _count = new QVariantAnimation(this);
    _count->setStartValue(0.0);
    _count->setEndValue(static_cast<double>(kStars));
    _count->setDuration(kCountMs);
    _count->setEasingCurve(QEasingCurve::Linear);
    connect(_count, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        _value = value.toDouble();
        update();
    });
    _count->start();
}

void ZKRatingStar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const int line = perLine(width());
    for (int i = 0; i < shownStars(); ++i) {
        const QRectF square((i % line) * _size, (i / line) * _size, _size, _size);
        const MaterialGlyph glyph{isHalf(i) ? MaterialGlyph::starHalf : MaterialGlyph::star};
        glyph.paint(painter, square, colorOf(i));
    }
}
