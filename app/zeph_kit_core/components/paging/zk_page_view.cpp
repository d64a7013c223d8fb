#include "app/zeph_kit_core/components/paging/zk_page_view.h"

#include <QApplication>
#include <QChildEvent>
#include <QMouseEvent>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// A drag that moved a page by more than this share goes on to the next page
// when released; a shorter one springs back.
constexpr double kSwipeShare = 0.15;
constexpr int kSettleMs = 250;
} // namespace

ZKPageView::ZKPageView(PageBuilder builder, std::optional<int> pageCount, int initialPage, double viewportFraction,
                       QWidget *parent)
    : QWidget(parent), _builder(std::move(builder)), _pageCount(pageCount),
      _viewportFraction(viewportFraction > 0 && viewportFraction <= 1 ? viewportFraction : 1.0)
{
    if (_pageCount && *_pageCount < 0)
        _pageCount = 0;
    _position = clampPage(initialPage);
    _reportedPage = static_cast<int>(_position);
    setAttribute(Qt::WA_NoSystemBackground, false);
    setMinimumSize(1, 1);
}

bool ZKPageView::isAnimating() const
{
    return _animation && _animation->state() == QAbstractAnimation::Running;
}

double ZKPageView::pageWidth() const
{
    return std::max(1.0, width() * _viewportFraction);
}

int ZKPageView::clampPage(int index) const
{
    if (_pageCount && *_pageCount == 0)
        return 0;
    const int last = _pageCount ? *_pageCount - 1 : std::numeric_limits<int>::max();
    return std::clamp(index, 0, last);
}

double ZKPageView::clampPosition(double position) const
{
    const double last = _pageCount ? std::max(0, *_pageCount - 1) : std::numeric_limits<double>::max();
    return std::clamp(position, 0.0, last);
}

void ZKPageView::setPosition(double position)
{
    _position = clampPosition(position);
    layoutPages();
    const int nearest = static_cast<int>(std::lround(_position));
    if (nearest != _reportedPage) {
        _reportedPage = nearest;
        Q_EMIT pageChanged(nearest);
    }
}

void ZKPageView::stopAnimation()
{
    if (_animation) {
        _animation->stop();
        _animation->deleteLater();
        _animation = nullptr;
    }
}

void ZKPageView::jumpToPage(int index)
{
    stopAnimation();
    cancelGesture();
    setPosition(clampPage(index));
}

void ZKPageView::animateToPage(int index, int durationMs, const QEasingCurve &curve)
{
    stopAnimation();
    cancelGesture();
    const double target = clampPage(index);
    if (durationMs <= 0 || target == _position) {
        setPosition(target);
        return;
    }
    _animation = new QVariantAnimation(this);
    _animation->setStartValue(_position);
    _animation->setEndValue(target);
    _animation->setDuration(durationMs);
    _animation->setEasingCurve(curve);
    QVariantAnimation *animation = _animation;
    connect(animation, &QVariantAnimation::valueChanged, this, [this, animation](const QVariant &value) {
        if (animation == _animation)
            setPosition(value.toDouble());
    });
    connect(animation, &QVariantAnimation::finished, this, [this, animation, target] {
        if (animation != _animation)
            return;
        _animation->deleteLater();
        _animation = nullptr;
        setPosition(target);
    });
    animation->start();
}

void ZKPageView::rebuildPages()
{
    for (auto &[index, page] : _pages) {
        if (page) {
            page->hide();
            page->deleteLater();
        }
    }
    _pages.clear();
    layoutPages();
}

QWidget *ZKPageView::pageWidget(int index) const
{
    const auto it = _pages.find(index);
    return it == _pages.end() ? nullptr : it->second.data();
}

void ZKPageView::layoutPages()
{
    if (_pageCount && *_pageCount == 0)
        return;
    const double pw = pageWidth();
    const double inset = (width() - pw) / 2;
    // Pages whose box overlaps the view, plus none beyond the ends.
    const int first = clampPage(static_cast<int>(std::floor(_position - inset / pw)));
    const int last = clampPage(static_cast<int>(std::ceil(_position + (width() - inset) / pw)) - 1);

    for (auto it = _pages.begin(); it != _pages.end();) {
        const bool away = it->first < first || it->first > last;
        if (away && _keepBuiltPages && it->second) {
            it->second->hide();
            ++it;
        } else if (away || !it->second) {
            if (it->second) {
                it->second->hide();
                it->second->deleteLater();
            }
            it = _pages.erase(it);
        } else {
            ++it;
        }
    }
    for (int index = first; index <= last; ++index) {
        QPointer<QWidget> &page = _pages[index];
        if (!page) {
            page = _builder ? _builder(index, this) : nullptr;
            if (!page) {
                _pages.erase(index);
                continue;
            }
            page->setParent(this);
            watch(page);
        }
        page->show();
        const double x = inset + (index - _position) * pw;
        page->setGeometry(static_cast<int>(std::lround(x)), 0, static_cast<int>(std::lround(pw)), height());
    }
}

void ZKPageView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutPages();
}

void ZKPageView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A drag cut short by hiding settles on the nearest page.
    const bool dragging = _dragging;
    cancelGesture();
    if (dragging)
        setPosition(std::round(_position));
}

void ZKPageView::watch(QWidget *widget)
{
    widget->installEventFilter(this);
    for (QWidget *child : widget->findChildren<QWidget *>())
        child->installEventFilter(this);
}

bool ZKPageView::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded: {
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (child->isWidgetType())
            watch(static_cast<QWidget *>(child));
        break;
    }
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton)
            pointerPressed(mouse->globalPosition());
        break;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if ((mouse->buttons() & Qt::LeftButton) && pointerMoved(mouse->globalPosition()))
            return true;
        break;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && pointerReleased())
            return true;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void ZKPageView::pointerPressed(QPointF global)
{
    if (_dragging)
        return;
    _pressed = true;
    _pressX = mapFromGlobal(global).x();
}

bool ZKPageView::pointerMoved(QPointF global)
{
    if (!_pressed)
        return false;
    const double x = mapFromGlobal(global).x();
    if (!_dragging) {
        if (std::abs(x - _pressX) < QApplication::startDragDistance())
            return false;
        stopAnimation();
        _dragging = true;
        _dragStartX = x;
        _dragStartPosition = _position;
        // From here on the swipe is the view's alone, wherever the pointer
        // goes and even when the page under it is rebuilt.
        if (isVisible())
            grabMouse();
        return true;
    }
    setPosition(_dragStartPosition - (x - _dragStartX) / pageWidth());
    return true;
}

bool ZKPageView::pointerReleased()
{
    if (!_pressed)
        return false;
    _pressed = false;
    if (!_dragging)
        return false;
    endDrag();
    const double moved = _position - _dragStartPosition;
    double target = std::round(_position);
    if (moved > kSwipeShare)
        target = std::ceil(_position);
    else if (moved < -kSwipeShare)
        target = std::floor(_position);
    animateToPage(static_cast<int>(target), kSettleMs, QEasingCurve::OutCubic);
    return true;
}

void ZKPageView::cancelGesture()
{
    _pressed = false;
    endDrag();
}

void ZKPageView::endDrag()
{
    _dragging = false;
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
}

void ZKPageView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pointerPressed(event->globalPosition());
    event->accept();
}

void ZKPageView::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        pointerMoved(event->globalPosition());
}

void ZKPageView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        pointerReleased();
}
