#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QTimer;
class ZKPageView;

// The kit's self-advancing page view: one page per item, swiped by hand or
// advanced by a timer, which every change of page starts again, so that a
// page always stays for a whole interval. After the last page it jumps back
// to the first without animation; a swipe never wraps around.
class ZKCarouselSlider final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        double viewportFraction = 1.0;
        int initialPage = 0;
        bool autoPlay = false;
        std::chrono::milliseconds autoPlayInterval{0};
        std::chrono::milliseconds autoPlayAnimationDuration{0};
        std::function<void(int)> onPageChanged{};
        std::optional<double> height{};
    };

    ZKCarouselSlider(QList<QWidget *> items, Options options, QWidget *parent = nullptr);

    [[nodiscard]] int currentPage() const { return _currentPage; }
    [[nodiscard]] int itemCount() const { return static_cast<int>(_items.size()); }
    [[nodiscard]] bool hasTimer() const;
    [[nodiscard]] ZKPageView *pageView() const { return _pageView; }

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void onPageChanged(int index);
    void startAutoPlay();
    void stopAutoPlay();
    void tick();

    QList<QPointer<QWidget>> _items;
    bool _autoPlay;
    std::chrono::milliseconds _interval;
    std::chrono::milliseconds _animationDuration;
    std::function<void(int)> _onPageChanged;
    std::optional<double> _height;
    ZKPageView *_pageView;
    QTimer *_timer = nullptr;
    int _currentPage;
    bool _shownOnce = false;
};
