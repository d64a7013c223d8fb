#include "app/zeph_kit_core/components/carousel/zk_carousel_slider.h"

#include "app/zeph_kit_core/components/paging/curves.h"
#include "app/zeph_kit_core/components/paging/zk_page_view.h"

#include <QTimer>
#include <QVBoxLayout>

ZKCarouselSlider::ZKCarouselSlider(QList<QWidget *> items, Options options, QWidget *parent)
    : QWidget(parent), _autoPlay(options.autoPlay),
      _interval(std::max(options.autoPlayInterval, std::chrono::milliseconds(1))),
      _animationDuration(options.autoPlayAnimationDuration), _onPageChanged(std::move(options.onPageChanged)),
      _height(options.height)
{
    for (QWidget *item : items)
        _items.append(item);
    const int count = itemCount();
    _currentPage = count > 0 ? std::clamp(options.initialPage, 0, count - 1) : 0;
    _pageView = new ZKPageView(
        [this](int index, QWidget *parent) -> QWidget * {
            QWidget *item = _items.value(index % std::max(1, itemCount()));
            if (item)
                item->setParent(parent);
            return item;
        },
        count, _currentPage, options.viewportFraction, this);
    // The items are the caller's, made once: a page that leaves the view is
    // kept for its next visit.
    _pageView->setKeepBuiltPages(true);
    for (QWidget *item : items) {
        if (item) {
            item->setParent(_pageView);
            item->hide();
        }
    }
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(_pageView);
    if (_height)
        setFixedHeight(static_cast<int>(*_height));
    connect(_pageView, &ZKPageView::pageChanged, this, [this](int index) { this->onPageChanged(index); });
}

bool ZKCarouselSlider::hasTimer() const
{
    return _timer && _timer->isActive();
}

QSize ZKCarouselSlider::sizeHint() const
{
    return QSize(400, _height ? static_cast<int>(*_height) : 250);
}

void ZKCarouselSlider::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (_shownOnce)
        return;
    _shownOnce = true;
    // Auto-play starts once the first frame is on screen.
    QTimer::singleShot(0, this, [this] {
        if (_autoPlay)
            startAutoPlay();
    });
}

void ZKCarouselSlider::startAutoPlay()
{
    if (itemCount() <= 1)
        return;
    stopAutoPlay();
    _timer = new QTimer(this);
    _timer->setInterval(_interval);
    connect(_timer, &QTimer::timeout, this, [this] { tick(); });
    _timer->start();
}

void ZKCarouselSlider::stopAutoPlay()
{
    if (_timer) {
        _timer->stop();
        _timer->deleteLater();
        _timer = nullptr;
    }
}

void ZKCarouselSlider::tick()
{
    if (!_pageView->isVisible())
        return;
    int next = _currentPage + 1;
    if (next < itemCount()) {
        _pageView->animateToPage(next, static_cast<int>(_animationDuration.count()), zkcurves::easeInOut());
    } else {
        next = 0;
        _pageView->jumpToPage(0);
    }
    _currentPage = next;
}

void ZKCarouselSlider::onPageChanged(int index)
{
    _currentPage = index % std::max(1, itemCount());
    if (_onPageChanged)
        _onPageChanged(_currentPage);
    // Every change of page, by hand or by the timer, restarts the wait.
    if (_autoPlay)
        startAutoPlay();
}
