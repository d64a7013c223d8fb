#include "app/zeph_kit_core/components/carousel/zk_image_carousel.h"

#include "app/zeph_kit_core/components/carousel/zk_carousel_slider.h"
#include "app/zeph_kit_core/components/carousel/zk_indicator.h"
#include "app/zeph_kit_core/components/image/image1.h"
#include "app/zeph_kit_core/theme/kit_theme.h"

using namespace std::chrono_literals;

namespace {
constexpr int kIndicatorBottom = 10;
} // namespace

ZKImageCarousel::ZKImageCarousel(QStringList images, ImageCarouselStyle style, QWidget *parent,
                                 std::chrono::milliseconds autoPlayInterval)
    : QWidget(parent)
{
    if (images.isEmpty())
        return;
    QList<QWidget *> pages;
    for (const QString &path : images)
        pages << new ZKImage1(path, std::nullopt, std::nullopt, BoxFit::cover);
    _slider = new ZKCarouselSlider(
        pages, 1.0, 0, true, autoPlayInterval, 300ms,
        [this](int page) {
            _currentIndex = page;
            if (_indicator)
                _indicator->setCurrentIndex(page);
        },
        std::nullopt, this);
    const int count = static_cast<int>(images.size());
    if (style == ImageCarouselStyle::style2)
        _indicator = new ZKIndicator1(count, _currentIndex, ZKPalette::lightFill, ZKPalette::accent, 8, 20, 4, 300ms, 2,
                                      1, this);
    else if (style == ImageCarouselStyle::style3)
        _indicator =
            new ZKIndicator2(count, _currentIndex, ZKPalette::lightFill, ZKPalette::accent, 15, 10, 10, 300ms, this);
    if (_indicator)
        _indicator->raise();
}

QSize ZKImageCarousel::sizeHint() const
{
    return _slider ? QSize(400, 250) : QSize(0, 0);
}

void ZKImageCarousel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (_slider)
        _slider->setGeometry(rect());
    if (_indicator) {
        const int h = _indicator->sizeHint().height();
        _indicator->setGeometry(0, height() - kIndicatorBottom - h, width(), h);
    }
}
