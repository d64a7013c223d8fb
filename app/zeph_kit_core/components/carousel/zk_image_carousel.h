#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>

class ZKCarouselSlider;
class ZKPageIndicator;

// style1: no marks; style2: short bars (ZKIndicator1); style3: dots (ZKIndicator2).
enum class ImageCarouselStyle { style1, style2, style3 };

[[nodiscard]] inline QString toString(ImageCarouselStyle style)
{
    return QStringLiteral("ImageCarouselStyle.style") + QString::number(static_cast<int>(style) + 1);
}

// Pictures (network addresses or asset paths) as swiped pages that advance
// by themselves every 3 s, each filling the carousel and cropped to cover
// it, with the style's page marks 10 above the bottom. No pictures: an
// empty box, and no timer.
class ZKImageCarousel final : public QWidget {
    Q_OBJECT
public:
    ZKImageCarousel(QStringList images, ImageCarouselStyle style, QWidget *parent = nullptr,
                    std::chrono::milliseconds autoPlayInterval = std::chrono::seconds(3));

    [[nodiscard]] int currentIndex() const { return _currentIndex; }
    [[nodiscard]] ZKCarouselSlider *slider() const { return _slider; }
    // The page marks, or null for style1 and for no pictures.
    [[nodiscard]] ZKPageIndicator *indicator() const { return _indicator; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int _currentIndex = 0;
    ZKCarouselSlider *_slider = nullptr;
    ZKPageIndicator *_indicator = nullptr;
};
