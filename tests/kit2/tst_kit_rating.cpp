#include "app/zeph_kit_core/components/custom_texts.h"
#include "app/zeph_kit_core/components/rating_bar/zk_rating_bar.h"
#include "app/zeph_kit_core/components/rating_flags/rating_minimal_view1.h"
#include "app/zeph_kit_core/components/rating_flags/rating_minimal_view2.h"
#include "app/zeph_kit_core/components/rating_flags/rating_minimal_view3.h"
#include "app/zeph_kit_core/components/rating_overview/rating_bar.h"
#include "app/zeph_kit_core/components/rating_overview/rating_overview_type5.h"
#include "app/zeph_kit_core/components/rating_overview/rating_star.h"
#include "app/zeph_kit_core/components/rating_selector/rating_selector_type4.h"
#include "app/zeph_kit_core/components/review_tile/review_tile_type7.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "tests/support/test_main.h"

#include <memory>
#include <vector>

namespace {

// The stars of a bar as letters: F full, H half, E empty.
QString starsOf(double rating)
{
    QString s;
    for (int i = 0; i < 5; ++i) {
        const ZKRatingBar::Star star = ZKRatingBar::starFor(i, rating);
        s += star == ZKRatingBar::Star::full   ? QLatin1Char('F')
             : star == ZKRatingBar::Star::half ? QLatin1Char('H')
                                               : QLatin1Char('E');
    }
    return s;
}

QString starsOf(const ZKRatingBar &bar)
{
    return starsOf(bar.currentRating());
}

} // namespace

class TestKitRating final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void halfStarRule_data()
    {
        QTest::addColumn<double>("rating");
        QTest::addColumn<QString>("stars");
        QTest::newRow("3.8 rounds down to empty") << 3.8 << "FFFEE";
        QTest::newRow("3.5 half") << 3.5 << "FFFHE";
        QTest::newRow("3.2 empty") << 3.2 << "FFFEE";
        QTest::newRow("3.25 lower edge is half") << 3.25 << "FFFHE";
        QTest::newRow("3.24 below the edge") << 3.24 << "FFFEE";
        QTest::newRow("3.75 upper edge is half") << 3.75 << "FFFHE";
        QTest::newRow("3.76 past the edge") << 3.76 << "FFFEE";
        QTest::newRow("4.0 whole") << 4.0 << "FFFFE";
        QTest::newRow("0.5 first star half") << 0.5 << "HEEEE";
        QTest::newRow("0 none") << 0.0 << "EEEEE";
        QTest::newRow("5 all") << 5.0 << "FFFFF";
    }
    void halfStarRule()
    {
        QFETCH(double, rating);
        QFETCH(QString, stars);
        QCOMPARE(starsOf(rating), stars);
    }

    void valueForPress_data()
    {
        QTest::addColumn<int>("star");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("rating");
        QTest::newRow("left half of the third") << 2 << 10.0 << 2.5;
        QTest::newRow("the middle counts as left") << 2 << 20.0 << 2.5;
        QTest::newRow("right half of the third") << 2 << 21.0 << 3.0;
        QTest::newRow("left edge of the first") << 0 << 0.0 << 0.5;
        QTest::newRow("right edge of the last") << 4 << 39.0 << 5.0;
    }
    void valueForPress()
    {
        QFETCH(int, star);
        QFETCH(double, x);
        QFETCH(double, rating);
        QCOMPARE(ZKRatingBar::ratingForPress(star, x, 40), rating);
    }

    void pressesSetAndReport()
    {
        QList<double> reports;
        std::unique_ptr<ZKRatingBar> bar(new ZKRatingBar(
            {.starCount = 5, .size = 40, .initialRating = 5, .onRatingChanged = [&](double r) { reports << r; }}));
        bar->show();
        QCOMPARE(bar->size(), QSize(200, 40));
        QCOMPARE(starsOf(*bar), QStringLiteral("FFFFF"));
        // The press counts, not the release.
        QTest::mousePress(bar.get(), Qt::LeftButton, {}, QPoint(90, 20));
        QCOMPARE(reports, QList<double>{2.5});
        QCOMPARE(starsOf(*bar), QStringLiteral("FFHEE"));
        QTest::mouseRelease(bar.get(), Qt::LeftButton, {}, QPoint(90, 20));
        QCOMPARE(reports.size(), 1);
        QTest::mouseClick(bar.get(), Qt::LeftButton, {}, QPoint(110, 20));
        QCOMPARE(bar->currentRating(), 3.0);
        QCOMPARE(starsOf(*bar), QStringLiteral("FFFEE"));
        QTest::mouseClick(bar.get(), Qt::LeftButton, {}, QPoint(110, 20));
        QCOMPARE(reports, (QList<double>{2.5, 3.0, 3.0}));
    }

    void countingStars()
    {
        // Per star: a or s (accent, slate), H for an accent half star.
        const QList<std::pair<double, QString>> cases{
            {4.5, "aaaaH"}, {3.5, "aaaHs"}, {3.7, "aaaas"}, {4.0, "aaaas"}, {0.0, "sssss"}};
        std::vector<std::unique_ptr<ZKRatingStar>> rows;
        for (const auto &[rating, look] : cases) {
            rows.push_back(std::make_unique<ZKRatingStar>(rating));
            QCOMPARE(rows.back()->shownStars(), 0);
            rows.back()->show();
        }
        // One count-up of 500 ms runs for all of them.
        QTRY_COMPARE(rows.back()->shownStars(), 5);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const ZKRatingStar &stars = *rows.at(r);
            QCOMPARE(stars.shownStars(), 5);
            QString got;
            for (int i = 0; i < 5; ++i) {
                if (stars.isHalf(i)) {
                    QCOMPARE(stars.colorOf(i), ZKPalette::accent);
                    got += QLatin1Char('H');
                } else {
                    got += stars.colorOf(i) == ZKPalette::accent ? QLatin1Char('a') : QLatin1Char('s');
                }
            }
            QCOMPARE(got, cases.at(static_cast<qsizetype>(r)).second);
        }
    }

    void selectorReportsEachChange()
    {
        QStringList events;
        ZKRatingSelectorType4 selector(
            {1, 2, 3, 4, 5}, [&](int v) { events << QStringLiteral("+%1").arg(v); },
            [&](int v) { events << QStringLiteral("-%1").arg(v); });
        selector.resize(300, selector.height());
        selector.show();
        QCOMPARE(selector.height(), 250);
        for (int v : {4, 2, 4})
            QTest::mouseClick(selector.rowOf(v), Qt::LeftButton, {}, QPoint(200, 15));
        QCOMPARE(events, (QStringList{"+4", "+2", "-4"}));
        QCOMPARE(selector.chosen(), QList<int>{2});
        QTest::mouseClick(selector.rowOf(5), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(selector.chosen(), (QList<int>{2, 5}));
    }

    void overviewOfTheSample()
    {
        ZKRatingOverViewType5 overview(overallRatingDummyData());
        QCOMPARE(overview.ratingText()->text(), QStringLiteral("4.5"));
        QCOMPARE(starsOf(*overview.stars()), QStringLiteral("FFFFH"));
        QCOMPARE(overview.basedOnText()->text(), QStringLiteral("Based on 200 Reviews"));
        QCOMPARE(overview.valueBars().size(), 5);
        const QStringList labels{"5.0", "4.0", "3.0", "2.0", "1.0"};
        const QList<double> values{0.75, 0.1, 0.05, 0.05, 0.05};
        const QList<qint64> counts{150, 20, 10, 10, 10};
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(overview.valueBars().at(i)->label(), labels.at(i));
            QCOMPARE(overview.valueBars().at(i)->value(), values.at(i));
            QCOMPARE(overview.valueBars().at(i)->count(), counts.at(i));
            QCOMPARE(overview.valueBars().at(i)->height(), 18);
        }
        // Taps change the stars shown and nothing else.
        overview.show();
        QTest::mouseClick(overview.stars(), Qt::LeftButton, {}, QPoint(5, 10));
        QCOMPARE(overview.stars()->currentRating(), 0.5);
        QCOMPARE(overview.ratingText()->text(), QStringLiteral("4.5"));
    }

    void shareOfDegenerateTotals_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<double>("share");
        QTest::newRow("150 of 200") << qint64(150) << qint64(200) << 0.75;
        QTest::newRow("no ratings at all") << qint64(0) << qint64(0) << 0.0;
        QTest::newRow("a count with a zero total") << qint64(10) << qint64(0) << 0.0;
        QTest::newRow("a count above the total") << qint64(300) << qint64(200) << 1.0;
        QTest::newRow("a negative total") << qint64(5) << qint64(-1) << 0.0;
    }
    void shareOfDegenerateTotals()
    {
        QFETCH(qint64, count);
        QFETCH(qint64, total);
        QFETCH(double, share);
        QCOMPARE(ZKRatingOverViewType5::share(count, total), share);
    }

    void flagsAndTile()
    {
        ZKRatingAndReviewStyle2Large large(QStringLiteral("4.2"), QStringLiteral("0"));
        QCOMPARE(large.reviewsText(), QStringLiteral("(0 Reviews)"));
        QList<BaseText *> texts = large.findChildren<BaseText *>();
        QCOMPARE(texts.size(), 2);
        QCOMPARE(texts.at(0)->text(), QStringLiteral("4.2"));
        QCOMPARE(texts.at(0)->size(), 18.0);
        QCOMPARE(texts.at(1)->weight(), 600);

        ZKRatingAndReviewStyle1 one(QStringLiteral("4.8"));
        QCOMPARE(one.findChild<BaseText *>()->color(), ZKPalette::white);
        QVERIFY(one.sizePolicy().horizontalPolicy() == QSizePolicy::Fixed);
        QColor chip = ZKPalette::accent;
        chip.setAlphaF(0.1F);
        ZKRatingAndReviewStyle2 two(QStringLiteral("4.8"), QStringLiteral("12"), chip);
        QCOMPARE(two.findChildren<BaseText *>().last()->text(), QStringLiteral("(12)"));
        ZKRatingAndReviewStyle3 three(QStringLiteral("4.8"), QStringLiteral("12"));
        QCOMPARE(three.findChildren<BaseText *>().last()->text(), QStringLiteral("12 Reviews"));

        const ReviewModel review = ReviewModel::fromJson(ReviewModel::dummyData().at(1));
        ZKReviewTileType7 tile(review, ZKPalette::white);
        tile.resize(360, tile.sizeHint().height());
        tile.show();
        QCOMPARE(tile.stars()->rating(), 3.5);
        QCOMPARE(tile.stars()->width(), 80);
        QStringList shown;
        for (BaseText *t : tile.findChildren<BaseText *>())
            shown << t->text();
        QVERIFY(shown.contains(review.senderName));
        QVERIFY(shown.contains(QStringLiteral("20/08/2020")));
        QVERIFY(shown.contains(review.reviewMsg));
    }
};

QUORVEL_TEST_MAIN(TestKitRating)
#include "tst_kit_rating.moc"
