#include "app/zeph_kit_core/components/loader/loader1.h"

#include <QPainter>

#include <cmath>

ZKLoader1::ZKLoader1(double dotSize, double spacing, const QColor &activeColor, const QColor &trailColor,
                     const QColor &inactiveColor, std::chrono::milliseconds duration, QWidget *parent)
    : QWidget(parent), _dotSize(dotSize), _spacing(spacing), _activeColor(activeColor), _trailColor(trailColor),
      _inactiveColor(inactiveColor), _duration(std::max<qint64>(1, duration.count()))
{
    // Frequent enough to meet every change of position on time.
    _ticker.setInterval(16);
    connect(&_ticker, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

int ZKLoader1::positionAt(qint64 elapsedMs, qint64 durationMs)
{
    if (durationMs <= 0 || elapsedMs < 0)
        return 0;
    const double t = double(elapsedMs % durationMs) / double(durationMs);
    // Halves round up.
    return std::min(2, int(std::floor(2 * t + 0.5)));
}

int ZKLoader1::position() const
{
    if (_timeSource)
        return positionAt(_timeSource(), _duration);
    return _clock.isValid() ? positionAt(_clock.elapsed(), _duration) : 0;
}

QColor ZKLoader1::dotColor(int index) const
{
    const int v = position();
    if (index == v)
        return _activeColor;
    if ((index + 1) % 3 == v)
        return _trailColor;
    return _inactiveColor;
}

void ZKLoader1::setTimeSource(std::function<qint64()> source)
{
    _timeSource = std::move(source);
    update();
}

QSize ZKLoader1::sizeHint() const
{
    return {int(std::ceil(3 * _dotSize + 2 * _spacing)), int(std::ceil(_dotSize))};
}

void ZKLoader1::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double rowWidth = 3 * _dotSize + 2 * _spacing;
    const double left = (width() - rowWidth) / 2;
    const double top = (height() - _dotSize) / 2;
    for (int i = 0; i < 3; ++i) {
        painter.setBrush(dotColor(i));
        painter.drawEllipse(QRectF(left + i * (_dotSize + _spacing), top, _dotSize, _dotSize));
    }
}

void ZKLoader1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!_clock.isValid())
        _clock.start();
    _ticker.start();
}

void ZKLoader1::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    _ticker.stop();
}
