#include "app/zeph_kit_core/components/carousel/zk_indicator.h"

#include "app/zeph_kit_core/components/paging/curves.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>

namespace {

QColor mix(const QColor &a, const QColor &b, double t)
{
    const auto lerp = [t](double x, double y) { return x + (y - x) * t; };
    return QColor::fromRgbF(
        static_cast<float>(lerp(a.redF(), b.redF())), static_cast<float>(lerp(a.greenF(), b.greenF())),
        static_cast<float>(lerp(a.blueF(), b.blueF())), static_cast<float>(lerp(a.alphaF(), b.alphaF())));
}

} // namespace

ZKPageIndicator::ZKPageIndicator(int itemCount, int currentIndex, Look look, QWidget *parent)
    : QWidget(parent), _itemCount(std::max(0, itemCount)), _currentIndex(currentIndex), _look(std::move(look))
{
    for (int i = 0; i < _itemCount; ++i) {
        _from.append(targetColor(i));
        _to.append(targetColor(i));
    }
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(static_cast<int>(std::ceil(_look.itemHeight)));
}

QColor ZKPageIndicator::targetColor(int index) const
{
    return index == _currentIndex ? _look.activeColor : _look.inactiveColor;
}

QColor ZKPageIndicator::markColor(int index) const
{
    if (index < 0 || index >= _itemCount)
        return {};
    return mix(_from.at(index), _to.at(index), _look.curve.valueForProgress(_progress));
}

bool ZKPageIndicator::isFading() const
{
    return _fade && _fade->state() == QAbstractAnimation::Running;
}

void ZKPageIndicator::setCurrentIndex(int index)
{
    if (index == _currentIndex)
        return;
    // Each mark fades from the colour it shows now, also mid-fade.
    for (int i = 0; i < _itemCount; ++i)
        _from[i] = markColor(i);
    _currentIndex = index;
    for (int i = 0; i < _itemCount; ++i)
        _to[i] = targetColor(i);
    _progress = 0;
    if (!_fade) {
        _fade = new QVariantAnimation(this);
        _fade->setStartValue(0.0);
        _fade->setEndValue(1.0);
        connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            _progress = value.toDouble();
            update();
        });
    }
    _fade->stop();
    _fade->setDuration(static_cast<int>(std::max<qint64>(1, _look.duration.count())));
    _fade->start();
    update();
}

QRectF ZKPageIndicator::markRect(int index) const
{
    const double slot = _look.itemWidth + _look.spacing;
    const double rowWidth = slot * _itemCount;
    const double left = (width() - rowWidth) / 2 + index * slot + _look.spacing / 2;
    return QRectF(left, (height() - _look.itemHeight) / 2, _look.itemWidth, _look.itemHeight);
}

QSize ZKPageIndicator::sizeHint() const
{
    return QSize(static_cast<int>(std::ceil((_look.itemWidth + _look.spacing) * _itemCount)),
                 static_cast<int>(std::ceil(_look.itemHeight)));
}

void ZKPageIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < _itemCount; ++i) {
        const QRectF mark = markRect(i);
        painter.setBrush(markColor(i));
        if (_look.shape == Shape::circle) {
            painter.drawEllipse(mark);
        } else {
            // The frame is transparent and the fill runs under it, so the
            // mark shows as one rounded bar.
            const double r = _look.radius.value_or(0);
            painter.drawRoundedRect(mark, r, r);
        }
    }
}

ZKIndicator1::ZKIndicator1(Options o, QWidget *parent)
    : ZKPageIndicator(o.itemCount, o.currentIndex,
                      Look{o.inactiveColor, o.activeColor, o.spacing, o.itemWidth, o.itemHeight, o.duration, o.radius,
                           o.borderWidth, Shape::rectangle, QEasingCurve(QEasingCurve::Linear)},
                      parent)
{
}

ZKIndicator2::ZKIndicator2(Options o, QWidget *parent)
    : ZKPageIndicator(o.itemCount, o.currentIndex,
                      Look{o.inactiveColor, o.activeColor, o.spacing, o.itemWidth, o.itemHeight, o.duration,
                           std::nullopt, std::nullopt, Shape::circle, zkcurves::easeInOut()},
                      parent)
{
}
