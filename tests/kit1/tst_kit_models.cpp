/*
 * Checks how the review, category, rating summary and colour records are read from JSON, and how a
 * category is written back. The accepted samples are read first; the refusal rows then damage a
 * sample in one place and expect JsonReadError. The remaining tests pin what a category tolerates
 * when fields are missing and which keys it writes. Each test builds its own JSON, so their order
 * does not matter.
 */
#include "app/zeph_kit_core/model/category.h"
#include "app/zeph_kit_core/model/color_model.h"
#include "app/zeph_kit_core/model/overall_rating_overview_model.h"
#include "app/zeph_kit_core/model/review.h"
#include "tests/support/test_main.h"

namespace {

// Returns the first sample by value, so a test can edit its copy freely. The category helper below
// works the same way.
Json review()
{
    return ReviewModel::dummyData().at(0);
}

Json category()
{
    return CategoryModel::hotelBookingAppDummyData().at(0);
}

} // namespace

class TestKitModels final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void samplesRead()
    {
        const Json reviews = ReviewModel::dummyData();
        QCOMPARE(reviews.size(), std::size_t(5));
        // Ratings are floating-point in the samples even when whole, since the reader refuses an
        // integer rating, as the first refusal row shows.
        const double ratings[] = {4.0, 3.5, 4.0, 4.0, 4.0};
        for (std::size_t i = 0; i < 5; ++i) {
            const ReviewModel r = ReviewModel::fromJson(reviews.at(i));
            QCOMPARE(r.rating, ratings[i]);
            QCOMPARE(r.time, QStringLiteral("20/08/2020"));
            QVERIFY(r.reviewMsg.startsWith(QStringLiteral("Lorem ipsum dolor sit amet")));
            QCOMPARE(reviews.at(i).at("images").size(), std::size_t(4));
        }
        QCOMPARE(ReviewModel::fromJson(reviews.at(0)).reviewMsg,
                 QStringLiteral("Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod "));

        const Json categories = CategoryModel::hotelBookingAppDummyData();
        QCOMPARE(categories.size(), std::size_t(15));
        // A missing extraMessage reads as an empty string; the next line makes sure that the key
        // really is absent from the sample.
        QCOMPARE(CategoryModel::fromJson(categories.at(2)).extraMessage, QString());
        QVERIFY(!categories.at(2).contains("extraMessage"));
        QCOMPARE(CategoryModel::fromJson(categories.at(14)).name, QStringLiteral("Towers"));
        // The id is taken from the record and is not its position: entry 14 has id 5.
        QCOMPARE(CategoryModel::fromJson(categories.at(14)).id, QStringLiteral("5"));

        const OverallRatingModel &summary = overallRatingDummyData();
        QCOMPARE(summary.rating, 4.5);
        // The five star counts add up to this total: 150 + 20 + 10 + 10 + 10 = 200.
        QCOMPARE(summary.numberOfAllRatings, 200);
        QCOMPARE(summary.numberOf5StarRatings, 150);
        QCOMPARE(summary.numberOf4StarRatings, 20);
        QCOMPARE(summary.numberOf3StarRatings, 10);
        QCOMPARE(summary.numberOf2StarRatings, 10);
        QCOMPARE(summary.numberOf1StarRatings, 10);
        // Comparing addresses proves that repeated calls return the same object, so references to
        // it can be kept.
        QCOMPARE(&overallRatingDummyData(), &summary);

        const auto &colours = colorDummyData();
        QCOMPARE(colours.size(), std::size_t(20));
        QCOMPARE(colours.at(14).name, QStringLiteral("Lime"));
        // Two entries share one code, so hexCode cannot serve as a unique key for a colour.
        QCOMPARE(colours.at(14).hexCode, colours.at(1).hexCode);
        QCOMPARE(colours.at(19).hexCode, QStringLiteral("#800000"));
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("text"); // JSON text: ordered_json is no metatype
        QTest::addColumn<int>("record");      // 0 review, 1 category, 2 summary, 3 colour
        // The sample is fetched again before each change, so a row has exactly one defect and the
        // refusal can have no other cause.
        Json r = review();
        r["rating"] = 4;
        QTest::newRow("review rating integer") << dumpJson(r) << 0;
        r = review();
        r.erase("reviewTitle");
        QTest::newRow("review without title") << dumpJson(r) << 0;
        r = review();
        r.erase("images");
        QTest::newRow("review without images") << dumpJson(r) << 0;
        r = review();
        // The list itself is valid here, so the reader has to check the type of the elements as
        // well.
        r["images"] = Json::array({1});
        QTest::newRow("review images not texts") << dumpJson(r) << 0;
        r = review();
        r["id"] = 1;
        QTest::newRow("review id number") << dumpJson(r) << 0;
        QTest::newRow("review not a map") << dumpJson(Json::array()) << 0;
        Json c = category();
        // A count that is present must have the right type, although categoryLenientParts shows
        // that it may be missing altogether.
        c["count"] = "100";
        QTest::newRow("category count text") << dumpJson(c) << 1;
        c = category();
        c.erase("image");
        QTest::newRow("category without image") << dumpJson(c) << 1;
        c = category();
        // The icon follows the same rule: leaving it out gives an empty string, but a number is
        // refused.
        c["icon"] = 3;
        QTest::newRow("category icon number") << dumpJson(c) << 1;
        Json s = OverallRatingModel::dummyData();
        s.erase("outOfRating");
        QTest::newRow("summary without outOfRating") << dumpJson(s) << 2;
        s = OverallRatingModel::dummyData();
        s["numberOf1StarRatings"] = 1.5;
        QTest::newRow("summary count float") << dumpJson(s) << 2;
        QTest::newRow("colour without code") << dumpJson(Json({{"name", "Red"}})) << 3;
    }
    void refused()
    {
        QFETCH(QByteArray, text);
        // The text is parsed outside the exception check, so only fromJson can satisfy it.
        const Json map = parseJson(text);
        QFETCH(int, record);
        // The record number selects the reader, because the four types share no common interface
        // here; 3, the colour, falls to the default branch.
        switch (record) {
        case 0:
            QVERIFY_THROWS_EXCEPTION(JsonReadError, ReviewModel::fromJson(map));
            break;
        case 1:
            QVERIFY_THROWS_EXCEPTION(JsonReadError, CategoryModel::fromJson(map));
            break;
        case 2:
            QVERIFY_THROWS_EXCEPTION(JsonReadError, OverallRatingModel::fromJson(map));
            break;
        default:
            QVERIFY_THROWS_EXCEPTION(JsonReadError, DummyColorModel::fromJson(map));
            break;
        }
    }

    void categoryLenientParts()
    {
        // Only name and image accompany the oddities: the numeric id 7 becomes the text "7", and a
        // null icon2 reads the same as a missing one.
        const Json map = {{"id", 7}, {"name", "Caves"}, {"image", "https://x.invalid/c.jpg"}, {"icon2", nullptr}};
        const CategoryModel c = CategoryModel::fromJson(map);
        QCOMPARE(c.id, QStringLiteral("7"));
        QCOMPARE(c.icon, QString());
        QCOMPARE(c.icon2, QString());
        QCOMPARE(c.extraMessage, QString());
        QCOMPARE(c.subTitle, QString());
        // A missing id becomes the four-letter text "null", not an empty string, so code that
        // tests for an absent id must compare with that.
        QCOMPARE(CategoryModel::fromJson({{"name", "a"}, {"image", "b"}}).id, QStringLiteral("null"));
    }

    void categoryWritesImageUrl()
    {
        const Json sample = category();
        const Json out = CategoryModel::fromJson(sample).toJson();
        // Json keeps its keys in insertion order, so this list pins the order of writing as well
        // as the names.
        std::vector<std::string> keys;
        for (auto it = out.begin(); it != out.end(); ++it)
            keys.push_back(it.key());
        QVERIFY(keys ==
                (std::vector<std::string>{"name", "id", "imageUrl", "icon", "icon2", "extraMessage", "subTitle"}));
        QVERIFY(out.at("imageUrl") == sample.at("image"));
        QVERIFY(!out.contains("image"));
        QVERIFY(!out.contains("count"));
        // Reading needs the key image while writing produces imageUrl, so the output of toJson
        // cannot be passed back to fromJson.
        QVERIFY_THROWS_EXCEPTION(JsonReadError, CategoryModel::fromJson(out));
    }
};

QUORVEL_TEST_MAIN(TestKitModels)
#include "tst_kit_models.moc"
