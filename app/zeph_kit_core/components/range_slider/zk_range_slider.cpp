#include "app/zeph_kit_core/components/range_slider/zk_range_slider.h"

#include "app/zeph_kit_core/helper/number_text.h"
#include "app/zeph_kit_core/theme/kit_fonts.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
// Enough marks for any track a screen can show; a tiny interval must not
// make the slider draw millions of them.
constexpr int kMaxTicks = 1000;
} // namespace

ZKRangeSlider::ZKRangeSlider(Options options, QWidget *parent)
    : QWidget(parent), _min(std::min(options.min, options.max)), _max(std::max(options.min, options.max)),
      _range(options.range ? std::move(options.range) : std::make_shared<ZKSliderRange>()),
      _onChanged(std::move(options.onChanged)), _trackWidth(std::max(0.0, options.trackWidth)),
      _interval(options.interval), _step(options.step), _type(options.type), _activeColor(options.activeColor),
      _inactiveColor(options.inactiveColor)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

double ZKRangeSlider::valueForPosition(double y, double height, double min, double max, double step)
{
    if (!(height > 0))
        return min;
    double v = min + (y / height) * (max - min);
    if (step > 0)
        v = min + std::round((v - min) / step) * step;
    return v;
}

double ZKRangeSlider::gap() const
{
    return minThumbDistance / height() * (_max - _min);
}

std::optional<double> ZKRangeSlider::startValueFor(double y) const
{
    if (height() <= 0)
        return std::nullopt;
    const double lo = _min;
    const double hi = _range->end - gap();
    if (!(lo <= hi))
        return std::nullopt;
    return std::clamp(valueForPosition(y, height(), _min, _max, _step), lo, hi);
}

std::optional<double> ZKRangeSlider::endValueFor(double y) const
{
    if (height() <= 0)
        return std::nullopt;
    const double lo = _range->start + gap();
    const double hi = _max;
    if (!(lo <= hi))
        return std::nullopt;
    return std::clamp(valueForPosition(y, height(), _min, _max, _step), lo, hi);
}

double ZKRangeSlider::trackLength() const
{
    return std::max(0.0, height() - 2 * trackInset);
}

double ZKRangeSlider::trackOffset(double value) const
{
    if (!(_max > _min) || !std::isfinite(value))
        return 0;
    // A value outside min..max is drawn at the nearer end of the track.
    return trackLength() * std::clamp((value - _min) / (_max - _min), 0.0, 1.0);
}

QRectF ZKRangeSlider::thumbRect(double value) const
{
    return QRectF(0, trackOffset(value), thumbSize, thumbSize);
}

QList<double> ZKRangeSlider::tickValues() const
{
    if (!(_interval > 0) || !std::isfinite(_interval) || !(_max > _min))
        return _max > _min ? QList<double>{_min, _max} : QList<double>{_min};
    const double count = std::floor((_max - _min) / _interval) + 1;
    const int n = count > kMaxTicks ? kMaxTicks : static_cast<int>(count);
    QList<double> values;
    values.reserve(n);
    for (int i = 0; i < n; ++i)
        values.append(_min + i * _interval);
    return values;
}

bool ZKRangeSlider::isInsideSpan(double value) const
{
    return _range->start <= value && value <= _range->end;
}

QSize ZKRangeSlider::sizeHint() const
{
    const QFontMetricsF metrics(ZKFonts::appDefault(labelSize));
    double labels = 0;
    for (double v : tickValues())
        labels = std::max(labels, metrics.horizontalAdvance(zkNumberText(v)));
    return QSize(static_cast<int>(std::ceil(leadColumn + _trackWidth + tickColumn + labels + 4)), 300);
}

void ZKRangeSlider::paintEvent(QPaintEvent *)
{
    if (height() <= 0 || width() <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double h = trackLength();

    painter.fillRect(QRectF(leadColumn, trackInset, _trackWidth, h), _inactiveColor);
    const double a = trackOffset(_range->start);
    const double b = trackOffset(_range->end);
    painter.fillRect(QRectF(leadColumn, trackInset + std::min(a, b), _trackWidth, std::abs(b - a)), _activeColor);

    const QList<double> ticks = tickValues();
    const QFont font = ZKFonts::appDefault(labelSize);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    const double tickX = leadColumn + _trackWidth;
    const double labelX = tickX + tickColumn;
    const auto n = ticks.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QColor color = isInsideSpan(ticks.at(i)) ? _inactiveColor : _activeColor;
        // Spread like a column with space between: the first at the top of
        // the track, the last ending at its bottom.
        const double share = n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0;
        painter.fillRect(QRectF(tickX, trackInset + share * std::max(0.0, h - 1), tickColumn, 1), color);
        painter.setPen(color);
        const double labelTop = trackInset + share * std::max(0.0, h - metrics.height());
        painter.drawText(QPointF(labelX, labelTop + metrics.ascent()), zkNumberText(ticks.at(i)));
    }

    painter.setPen(Qt::NoPen);
    painter.setBrush(_activeColor);
    painter.drawEllipse(thumbRect(_range->start));
    painter.drawEllipse(thumbRect(_range->end));
}

void ZKRangeSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPointF at = event->position();
    // The end thumb lies above the start thumb, so it takes the press first.
    if (thumbRect(_range->end).contains(at))
        _dragging = Thumb::end;
    else if (thumbRect(_range->start).contains(at))
        _dragging = Thumb::start;
    else {
        event->ignore();
        return;
    }
    dragTo(at.y());
}

void ZKRangeSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (_dragging != Thumb::none && (event->buttons() & Qt::LeftButton))
        dragTo(event->position().y());
}

void ZKRangeSlider::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || _dragging == Thumb::none)
        return;
    _dragging = Thumb::none;
    update();
}

void ZKRangeSlider::dragTo(double y)
{
    const bool start = _dragging == Thumb::start;
    const std::optional<double> value = start ? startValueFor(y) : endValueFor(y);
    if (!value)
        return;
    (start ? _range->start : _range->end) = *value;
    update();
    if (_onChanged)
        _onChanged(ZKSliderRange{_range->start, _range->end});
}
