#include "app/zeph_kit_core/components/rating_bar/zk_rating_bar.h"

#include "app/zeph_kit_core/theme/kit_theme.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

ZKRatingBar::ZKRatingBar(Options options, QWidget *parent)
    : QWidget(parent), _starCount(std::max(0, options.starCount)), _size(std::max(0.0, options.size)),
      _color(options.color.value_or(ZKPalette::accent)), _filledIcon(options.filledIcon), _halfIcon(options.halfIcon),
      _emptyIcon(options.emptyIcon), _currentRating(options.initialRating),
      _onRatingChanged(std::move(options.onRatingChanged))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
}

ZKRatingBar::Star ZKRatingBar::starFor(int index, double rating)
{
    if (index + 1 <= rating)
        return Star::full;
    const double whole = std::floor(rating);
    const double fraction = rating - whole;
    if (index == whole && fraction >= 0.25 && fraction <= 0.75)
        return Star::half;
    return Star::empty;
}

double ZKRatingBar::ratingForPress(int index, double x, double size)
{
    return x > size / 2 ? index + 1 : index + 0.5;
}

QSize ZKRatingBar::sizeHint() const
{
    return QSize(static_cast<int>(std::ceil(_starCount * _size)), static_cast<int>(std::ceil(_size)));
}

void ZKRatingBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (int i = 0; i < _starCount; ++i) {
        const Star star = starAt(i);
        const MaterialGlyph &glyph = star == Star::full ? _filledIcon : star == Star::half ? _halfIcon : _emptyIcon;
        glyph.paint(painter, QRectF(i * _size, 0, _size, _size), _color);
    }
}

void ZKRatingBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || _size <= 0) {
        event->ignore();
        return;
    }
    const double x = event->position().x();
    const int index = static_cast<int>(std::floor(x / _size));
    if (index < 0 || index >= _starCount) {
        event->ignore();
        return;
    }
    _currentRating = ratingForPress(index, x - index * _size, _size);
    update();
    if (_onRatingChanged)
        _onRatingChanged(_currentRating);
}
