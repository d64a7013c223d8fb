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
    _slider = new ZKCarouselSlider(pages,
                                   {.viewportFraction = 1.0,
                                    .initialPage = 0,
                                    .autoPlay = true,
                                    .autoPlayInterval = autoPlayInterval,
                                    .autoPlayAnimationDuration = 300ms,
                                    .onPageChanged =
                                        [this](int page) {
                                            _currentIndex = page;
                                            if (_indicator)
                                                _indicator->setCurrentIndex(page);
                                        }},
                                   this);
    const int count = static_cast<int>(images.size());
    if (style == ImageCarouselStyle::style2)
        _indicator = new ZKIndicator1({.itemCount = count,
                                       .currentIndex = _currentIndex,
                                       .inactiveColor = ZKPalette::lightFill,
                                       .activeColor = ZKPalette::accent,
                                       .spacing = 8,
                                       .itemWidth = 20,
                                       .itemHeight = 4,
                                       .duration = 300ms,
                                       .radius = 2,
                                       .borderWidth = 1},
                                      this);
    else if (style == ImageCarouselStyle::style3)
        _indicator = new ZKIndicator2({.itemCount = count,
                                       .currentIndex = _currentIndex,
                                       .inactiveColor = ZKPalette::lightFill,
                                       .activeColor = ZKPalette::accent,
                                       .spacing = 15,
                                       .itemWidth = 10,
                                       .itemHeight = 10,
                                       .duration = 300ms},
                                      this);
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
