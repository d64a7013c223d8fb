#include "app/zeph_kit_core/components/carousel/zk_carousel_slider.h"
#include "app/zeph_kit_core/components/carousel/zk_image_carousel.h"
#include "app/zeph_kit_core/components/carousel/zk_indicator.h"
#include "app/zeph_kit_core/components/paging/zk_page_view.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QElapsedTimer>
#include <QLabel>

#include <memory>

using namespace std::chrono_literals;

namespace {

struct Carousel {
    QList<int> reports;
    std::unique_ptr<ZKCarouselSlider> slider;
};

std::unique_ptr<Carousel> makeCarousel(int count, std::chrono::milliseconds interval, bool autoPlay = true,
                                       int initialPage = 0)
{
    auto c = std::make_unique<Carousel>();
    QList<QWidget *> items;
    for (int i = 0; i < count; ++i)
        items << new QLabel(QStringLiteral("page %1").arg(i));
    Carousel *raw = c.get();
    c->slider = std::make_unique<ZKCarouselSlider>(
        items, ZKCarouselSlider::Options{.viewportFraction = 1.0,
                                         .initialPage = initialPage,
                                         .autoPlay = autoPlay,
                                         .autoPlayInterval = interval,
                                         .autoPlayAnimationDuration = 30ms,
                                         .onPageChanged = [raw](int page) { raw->reports << page; }});
    c->slider->resize(400, 200);
    c->slider->show();
    return c;
}

// A drag across half the width, towards the next page (or the previous).
void swipe(ZKPageView *view, bool towardsNext)
{
    const int y = view->height() / 2;
    const int from = towardsNext ? 300 : 100;
    const int step = towardsNext ? -50 : 50;
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(from, y));
    for (int i = 1; i <= 4; ++i)
        QTest::mouseMove(view, QPoint(from + i * step, y));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(from + 4 * step, y));
}

} // namespace

class TestKitCarousel final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void advancesAndWrapsToTheFirstPage()
    {
        auto c = makeCarousel(3, 150ms);
        QVERIFY(QTest::qWaitForWindowExposed(c->slider.get()));
        QTRY_VERIFY(c->slider->hasTimer());
        QTRY_COMPARE(c->reports, (QList<int>{1}));
        QTRY_COMPARE(c->reports, (QList<int>{1, 2}));
        QTRY_COMPARE(c->slider->pageView()->position(), 2.0);
        QTRY_COMPARE(c->reports, (QList<int>{1, 2, 0}));
        // The way back is a jump, not an animation through page 1.
        QCOMPARE(c->slider->pageView()->position(), 0.0);
        QVERIFY(!c->slider->pageView()->isAnimating());
        QCOMPARE(c->slider->currentPage(), 0);
    }

    void onePageHasNoTimer()
    {
        auto c = makeCarousel(1, 20ms);
        QVERIFY(QTest::qWaitForWindowExposed(c->slider.get()));
        testsupport::expectQuietFor(100ms);
        QVERIFY(!c->slider->hasTimer());
        QVERIFY(c->reports.isEmpty());
        auto none = makeCarousel(0, 20ms);
        testsupport::expectQuietFor(50ms);
        QVERIFY(!none->slider->hasTimer());
    }

    void swipeRestartsTheWait()
    {
        auto c = makeCarousel(3, 600ms);
        QVERIFY(QTest::qWaitForWindowExposed(c->slider.get()));
        QElapsedTimer clock;
        clock.start();
        QTRY_VERIFY(c->slider->hasTimer());
        QTest::qWait(300);
        swipe(c->slider->pageView(), true);
        QTRY_COMPARE(c->reports, (QList<int>{1}));
        const qint64 swipedAt = clock.elapsed();
        QTRY_VERIFY(!c->slider->pageView()->isAnimating());
        QCOMPARE(c->slider->pageView()->position(), 1.0);
        // Past the moment the first wait would have ended, but within the
        // new wait from the swipe: no advance yet.
        testsupport::expectQuietFor(std::chrono::milliseconds(std::max<qint64>(0, swipedAt + 400 - clock.elapsed())));
        QCOMPARE(c->reports, (QList<int>{1}));
        QTRY_COMPARE(c->reports, (QList<int>{1, 2}));
    }

    void swipesStopAtBothEnds()
    {
        auto c = makeCarousel(3, 1000ms, false, 2);
        QVERIFY(QTest::qWaitForWindowExposed(c->slider.get()));
        ZKPageView *view = c->slider->pageView();
        swipe(view, true);
        QTRY_VERIFY(!view->isAnimating());
        QCOMPARE(view->position(), 2.0);
        QVERIFY(c->reports.isEmpty());
        swipe(view, false);
        QTRY_VERIFY(!view->isAnimating());
        swipe(view, false);
        QTRY_VERIFY(!view->isAnimating());
        QCOMPARE(c->reports, (QList<int>{1, 0}));
        swipe(view, false);
        QTRY_VERIFY(!view->isAnimating());
        QCOMPARE(view->position(), 0.0);
        QCOMPARE(c->reports, (QList<int>{1, 0}));
        QVERIFY(!c->slider->hasTimer());
    }

    void indicatorFadesToTheNewPage()
    {
        ZKIndicator1 bars({.itemCount = 3,
                           .currentIndex = 0,
                           .inactiveColor = ZKPalette::lightFill,
                           .activeColor = ZKPalette::accent});
        bars.resize(200, 4);
        QCOMPARE(bars.markColor(0), ZKPalette::accent);
        QCOMPARE(bars.markColor(1), ZKPalette::lightFill);
        QCOMPARE(bars.markRect(0).size(), QSizeF(20, 4));
        // Marks sit 8 apart, 4 on each side of each.
        QCOMPARE(bars.markRect(1).left() - bars.markRect(0).right(), 8.0);
        bars.setCurrentIndex(1);
        QVERIFY(bars.isFading());
        QTRY_VERIFY(!bars.isFading());
        QCOMPARE(bars.markColor(0), ZKPalette::lightFill);
        QCOMPARE(bars.markColor(1), ZKPalette::accent);

        ZKIndicator2 dots({.itemCount = 1,
                           .currentIndex = 0,
                           .inactiveColor = ZKPalette::lightFill,
                           .activeColor = ZKPalette::accent});
        dots.resize(100, 10);
        QCOMPARE(dots.markColor(0), ZKPalette::accent);
        QCOMPARE(dots.markRect(0).size(), QSizeF(10, 10));
        QCOMPARE(dots.markRect(0).center().x(), 50.0);
    }

    void imageCarouselFollowsItsSlider()
    {
        const QStringList pictures{"assets/boomerang.png", "assets/common/cod.png", "assets/common/paytm.png"};
        // Long enough for the 300 ms fade of the marks to finish between advances.
        ZKImageCarousel carousel(pictures, ImageCarouselStyle::style2, nullptr, 500ms);
        carousel.resize(400, 240);
        carousel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&carousel));
        auto *bars = qobject_cast<ZKIndicator1 *>(carousel.indicator());
        QVERIFY(bars);
        QCOMPARE(bars->itemCount(), 3);
        QCOMPARE(bars->geometry(), QRect(0, 240 - 10 - 4, 400, 4));
        QCOMPARE(bars->markColor(0), ZKPalette::accent);
        QTRY_COMPARE(carousel.currentIndex(), 1);
        QCOMPARE(bars->currentIndex(), 1);
        QTRY_COMPARE(bars->markColor(1), ZKPalette::accent);
        QCOMPARE(bars->markColor(0), ZKPalette::lightFill);
        QCOMPARE(carousel.currentIndex(), 1);
    }

    void imageCarouselStyles()
    {
        ZKImageCarousel none({}, ImageCarouselStyle::style2, nullptr, 20ms);
        none.show();
        QVERIFY(!none.slider() && !none.indicator());
        QCOMPARE(none.sizeHint(), QSize(0, 0));

        ZKImageCarousel one({"assets/boomerang.png"}, ImageCarouselStyle::style2, nullptr, 20ms);
        one.resize(300, 200);
        one.show();
        QVERIFY(QTest::qWaitForWindowExposed(&one));
        testsupport::expectQuietFor(60ms);
        QVERIFY(!one.slider()->hasTimer());
        QCOMPARE(one.indicator()->itemCount(), 1);
        QCOMPARE(one.indicator()->markColor(0), ZKPalette::accent);

        ZKImageCarousel plain({"assets/boomerang.png", "assets/common/cod.png"}, ImageCarouselStyle::style1);
        QVERIFY(plain.slider() && !plain.indicator());
        ZKImageCarousel dots({"assets/boomerang.png", "assets/common/cod.png"}, ImageCarouselStyle::style3);
        QVERIFY(qobject_cast<ZKIndicator2 *>(dots.indicator()));
        QCOMPARE(toString(ImageCarouselStyle::style3), QStringLiteral("ImageCarouselStyle.style3"));
    }
};

QUORVEL_TEST_MAIN(TestKitCarousel)
#include "tst_kit_carousel.moc"
