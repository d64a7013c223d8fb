#include "app/ui/components/bottomScrollHintBar.h"

#include "app/zeph_kit_core/components/material_glyph.h"
#include "app/zeph_kit_core/theme/kit_theme.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kRowPadding = 10;
constexpr int kBelowRow = 8;
constexpr int kShadeWidth = 28;
constexpr int kChevronGlyph = 20;
constexpr int kChevronPadding = 6;
constexpr int kChevronInset = 4;
constexpr int kIndicatorInset = 10;
constexpr int kIndicatorBottom = 4;
constexpr int kCardRadius = 12;
constexpr int kNudgeMs = 220;
constexpr int kPressMs = 180;
constexpr int kFadeMs = 150;

QColor cardColor(const QWidget *w)
{
    return w->palette().color(QPalette::Base);
}

// The shading at one end: the card's colour fading out towards the middle.
class Shade final : public QWidget {
public:
    Shade(bool left, QWidget *parent) : QWidget(parent), _left(left) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QLinearGradient g(_left ? QPointF(0, 0) : QPointF(width(), 0), _left ? QPointF(width(), 0) : QPointF(0, 0));
        const QColor card = cardColor(parentWidget());
        QColor clear = card;
        clear.setAlpha(0);
        g.setColorAt(0, card);
        g.setColorAt(1, clear);
        p.fillRect(rect(), g);
    }

private:
    bool _left;
};

// A chevron in a circle of the surface colour at 90 % opacity; a tap while
// it is shown calls onTap.
class Chevron final : public QWidget {
public:
    Chevron(bool left, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), _left(left), _onTap(std::move(onTap))
    {
        const int side = kChevronGlyph + 2 * kChevronPadding;
        setFixedSize(side, side);
        setCursor(Qt::PointingHandCursor);
    }

    bool shown = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor disc = cardColor(parentWidget());
        disc.setAlphaF(0.9);
        p.setPen(Qt::NoPen);
        p.setBrush(disc);
        p.drawEllipse(rect());
        const MaterialGlyph glyph{_left ? MaterialGlyph::chevronLeft : MaterialGlyph::chevronRight};
        glyph.paint(p, QRectF(kChevronPadding, kChevronPadding, kChevronGlyph, kChevronGlyph),
                    palette().color(QPalette::WindowText));
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (!shown || event->button() != Qt::LeftButton)
            event->ignore();
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (shown && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    bool _left;
    std::function<void()> _onTap;
};

} // namespace

// ---- BottomIndicator ----

BottomIndicator::Thumb BottomIndicator::thumbFor(double track, double visible, double extent, double offset)
{
    Thumb t;
    const double quotient = visible / (visible + extent) * track;
    t.length = std::isfinite(quotient) ? std::clamp(quotient, std::min(minThumbLength, track), track) : track;
    t.free = std::max(track - t.length, 1.0);
    t.start = extent > 0 ? t.free * offset / extent : 0;
    return t;
}

double BottomIndicator::pressTarget(double x, const Thumb &thumb, double extent)
{
    return extent * std::clamp((x - thumb.length / 2) / thumb.free, 0.0, 1.0);
}

BottomIndicator::BottomIndicator(QScrollBar *controller, QWidget *viewport, QWidget *parent)
    : QWidget(parent), _controller(controller), _viewport(viewport)
{
    setObjectName(QStringLiteral("BottomIndicator"));
    setFixedHeight(int(thickness));
    setCursor(Qt::SizeHorCursor);
}

BottomIndicator::Thumb BottomIndicator::thumb() const
{
    if (!_controller || !_viewport)
        return {};
    return thumbFor(width(), _viewport->width(), _controller->maximum(), _controller->value());
}

void BottomIndicator::paintEvent(QPaintEvent *)
{
    if (!_controller)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor track = ZKPalette::divider;
    track.setAlphaF(track.alphaF() * 0.5);
    QColor thumbColor = QApplication::palette().color(QPalette::Highlight);
    thumbColor.setAlphaF(0.7);
    p.setPen(Qt::NoPen);
    p.setBrush(track);
    p.drawRoundedRect(QRectF(0, 0, width(), thickness), 2, 2);
    const Thumb t = thumb();
    p.setBrush(thumbColor);
    p.drawRoundedRect(QRectF(t.start, 0, t.length, thickness), 2, 2);
}

void BottomIndicator::mousePressEvent(QMouseEvent *event)
{
    if (!_controller || _controller->maximum() <= 0 || event->button() != Qt::LeftButton)
        return;
    _pressed = true;
    _dragging = false;
    _pressX = event->position().x();
    Q_EMIT animateTo(pressTarget(_pressX, thumb(), _controller->maximum()), kPressMs);
}

void BottomIndicator::mouseMoveEvent(QMouseEvent *event)
{
    if (!_pressed || !_controller || _controller->maximum() <= 0)
        return;
    const double x = event->position().x();
    if (!_dragging) {
        if (std::abs(x - _pressX) < 1)
            return;
        _dragging = true;
        Q_EMIT dragStarted();
        _startX = x;
        _startOffset = _controller->value();
        _startFree = thumb().free;
        _startExtent = _controller->maximum();
        return;
    }
    const double target = _startOffset + _startExtent * ((x - _startX) / _startFree);
    _controller->setValue(int(std::lround(std::clamp(target, 0.0, double(_controller->maximum())))));
}

void BottomIndicator::mouseReleaseEvent(QMouseEvent *)
{
    _pressed = false;
    _dragging = false;
}

// ---- BottomScrollHintBar ----

BottomScrollHintBar::BottomScrollHintBar(const QList<QWidget *> &items, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BottomScrollHintBar"));
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("BottomScrollHintBarRow"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setWidgetResizable(true);
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea#BottomScrollHintBarRow { background: transparent; }"));

    _row = new QWidget();
    _row->setAutoFillBackground(false);
    _rowLayout = new QHBoxLayout(_row);
    _rowLayout->setContentsMargins(0, 0, 0, 0);
    _rowLayout->setSpacing(0);
    _rowLayout->setSizeConstraint(QLayout::SetMinimumSize);
    _rowLayout->addStretch(1);
    _scroll->setWidget(_row);

    _leftShade = new Shade(true, this);
    _rightShade = new Shade(false, this);
    _leftChevron = makeChevron(true);
    _rightChevron = makeChevron(false);
    _indicator = new BottomIndicator(controller(), _scroll->viewport(), this);
    _leftShade->hide();
    _rightShade->hide();
    _indicator->hide();

    _animation.setEasingCurve(QEasingCurve::OutCubic);
    connect(&_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { controller()->setValue(int(std::lround(v.toDouble()))); });
    connect(_indicator, &BottomIndicator::animateTo, this, [this](double target, int ms) { animateTo(target, ms); });
    connect(_indicator, &BottomIndicator::dragStarted, this, [this] { _animation.stop(); });

    QScrollBar *bar = controller();
    auto changed = [this] {
        _indicator->update();
        updateHints(false);
    };
    connect(bar, &QScrollBar::valueChanged, this, changed);
    connect(bar, &QScrollBar::rangeChanged, this, changed);

    setItems(items);
}

QWidget *BottomScrollHintBar::makeChevron(bool left)
{
    auto *chevron = new Chevron(
        left, [this, left] { nudge(left ? -nudgeDistance : nudgeDistance); }, this);
    chevron->setObjectName(left ? QStringLiteral("leftChevron") : QStringLiteral("rightChevron"));
    auto *effect = new QGraphicsOpacityEffect(chevron);
    effect->setOpacity(0);
    chevron->setGraphicsEffect(effect);
    return chevron;
}

void BottomScrollHintBar::setItems(const QList<QWidget *> &items)
{
    for (QWidget *old : std::as_const(_items)) {
        if (!items.contains(old)) {
            _rowLayout->removeWidget(old);
            old->hide();
            old->deleteLater();
        }
    }
    for (QWidget *old : std::as_const(_items))
        _rowLayout->removeWidget(old);
    _items = items;
    int at = 0;
    for (QWidget *item : items) {
        _rowLayout->insertWidget(at++, item, 0, Qt::AlignVCenter);
        item->show();
    }
    postBuildRecheck();
}

QScrollBar *BottomScrollHintBar::controller() const
{
    return _scroll->horizontalScrollBar();
}

double BottomScrollHintBar::offset() const
{
    return controller()->value();
}

double BottomScrollHintBar::extent() const
{
    return controller()->maximum();
}

double BottomScrollHintBar::visibleLength() const
{
    return _scroll->viewport()->width();
}

void BottomScrollHintBar::nudge(double distance)
{
    animateTo(std::clamp(offset() + distance, 0.0, extent()), kNudgeMs);
}

void BottomScrollHintBar::animateTo(double target, int durationMs)
{
    _animation.stop();
    _animation.setDuration(durationMs);
    _animation.setStartValue(offset());
    _animation.setEndValue(target);
    _animation.start();
}

void BottomScrollHintBar::updateHints(bool force)
{
    const double e = extent();
    const double o = offset();
    const bool scrollable = e > 0.5;
    const bool left = scrollable && o > 0.5;
    const bool right = scrollable && o < e - 0.5;
    const bool changed = scrollable != _scrollable || left != _canGoLeft || right != _canGoRight;
    _scrollable = scrollable;
    _canGoLeft = left;
    _canGoRight = right;
    if (!force && !changed)
        return;
    ++_hintRebuilds;
    _leftShade->setVisible(scrollable && left);
    _rightShade->setVisible(scrollable && right);
    fadeChevron(_leftChevron, left);
    fadeChevron(_rightChevron, right);
    _indicator->setVisible(scrollable);
    place();
}

void BottomScrollHintBar::fadeChevron(QWidget *chevron, bool shown)
{
    static_cast<Chevron *>(chevron)->shown = shown;
    (chevron == _leftChevron ? _leftShown : _rightShown) = shown;
    auto *effect = static_cast<QGraphicsOpacityEffect *>(chevron->graphicsEffect());
    auto *fade = new QPropertyAnimation(effect, "opacity", chevron);
    fade->setDuration(kFadeMs);
    fade->setEndValue(shown ? 1.0 : 0.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void BottomScrollHintBar::postBuildRecheck()
{
    if (_recheckPending)
        return;
    _recheckPending = true;
    QTimer::singleShot(0, this, [this] {
        _recheckPending = false;
        updateHints(false);
    });
}

void BottomScrollHintBar::place()
{
    const int w = width();
    const int rowHeight = barHeight - 2 * kRowPadding - kBelowRow;
    _scroll->setGeometry(kRowPadding, kRowPadding, std::max(0, w - 2 * kRowPadding), rowHeight);
    _leftShade->setGeometry(0, 0, kShadeWidth, barHeight);
    _rightShade->setGeometry(w - kShadeWidth, 0, kShadeWidth, barHeight);
    const int side = _leftChevron->width();
    const int y = (barHeight - kBelowRow - side) / 2;
    _leftChevron->move(kChevronInset, y);
    _rightChevron->move(w - kChevronInset - side, y);
    _indicator->setGeometry(kIndicatorInset, barHeight - kIndicatorBottom - int(BottomIndicator::thickness),
                            std::max(0, w - 2 * kIndicatorInset), int(BottomIndicator::thickness));
    _leftShade->raise();
    _rightShade->raise();
    _leftChevron->raise();
    _rightChevron->raise();
    _indicator->raise();
}

void BottomScrollHintBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 18));
    p.drawRoundedRect(QRectF(rect()).adjusted(0, 1, 0, 0), kCardRadius, kCardRadius);
    p.setBrush(cardColor(this));
    p.drawRoundedRect(QRectF(rect()).adjusted(0, 0, 0, -1), kCardRadius, kCardRadius);
}

void BottomScrollHintBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
    postBuildRecheck();
}

void BottomScrollHintBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (_firstFrameDone)
        return;
    _firstFrameDone = true;
    QTimer::singleShot(0, this, [this] { updateHints(true); });
}
