// The booking section's shared components, as painted on a page of the
// app's default size, and its money text.
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/app_theme_button.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/hotel_booking_card/hotel_booking_card_type1.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/hotel_card1.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/hotel_room_card1.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/money_text.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/dummy_data.h"
#include "app/zeph_kit_core/components/buttons/zk_buttons.h"
#include "app/zeph_kit_core/components/custom_texts.h"
#include "app/zeph_kit_core/components/image/image1.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "tests/kit1/kit_test_util.h"
#include "tests/support/test_main.h"

#include <QImage>
#include <QTemporaryDir>

namespace {

// Takes the texts of hidden children too, unlike the fixture's function of the same name, so a
// match here proves that a text exists, not that it is on screen.
QStringList textsOf(const QWidget *root)
{
    QStringList out;
    for (const BaseText *t : root->findChildren<BaseText *>())
        out.append(t->text());
    return out;
}

} // namespace

class TestBookingComponents final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void moneyText_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0.0";
        QTest::newRow("whole") << 240.0 << "240.0";
        QTest::newRow("half") << 99.5 << "99.5";
        // In binary floating point 0.1 + 0.2 is not 0.3, and the text has to be the shortest one
        // that reads back as the same double. A fixed number of decimals would fail this row, and
        // dropping ".0" would fail the first two.
        QTest::newRow("shortest round trip") << 0.1 + 0.2 << "0.30000000000000004";
    }

    void moneyText()
    {
        QFETCH(double, amount);
        QFETCH(QString, text);
        // The leading :: is needed: inside the class the plain name finds this test slot, which
        // hides the free function.
        QCOMPARE(::moneyText(amount), text);
    }

    // The heart sits over the card: a tap on it reaches the heart handler
    // alone, a tap elsewhere the card's.
    void hotelCardTaps()
    {
        HotelModel hotel = hotelsDummyData().at(1);
        hotel.isFavourite = false;
        QStringList calls;
        kittest::Page page;
        auto *card = new HotelCard1(
            hotel, [&](const HotelModel &h) { calls << "tap " + h.id; },
            [&](const HotelModel &h) { calls << "heart " + h.id; });
        page.add(card);
        page.show();

        // The whole call list is compared after each tap, so a heart tap that also reached the
        // card would show up as a second entry.
        kittest::tap(card->heart());
        QCOMPARE(calls, QStringList{"heart 2"});
        // Taps in the middle of the card, 20 pixels above its bottom edge, to stay off the heart.
        kittest::tap(card, QPoint(card->width() / 2, card->height() - 20));
        QCOMPARE(calls, (QStringList{"heart 2", "tap 2"}));
        // QStringList::contains compares whole entries, so address and price each have to be a
        // text of their own with the dollar sign in front.
        QVERIFY(textsOf(card).contains(QStringLiteral("$") + hotel.address.address));
        QVERIFY(textsOf(card).contains(QStringLiteral("$") + hotel.pricePerNight));
    }

    void favouriteHeartIsRed()
    {
        HotelModel hotel = hotelsDummyData().at(0);
        QImage shots[2];
        QRect heartArea;
        // Draws the same hotel twice with only isFavourite changed, so a difference in red comes
        // from the heart alone. The bool is also the index: shots[0] is the plain card, shots[1]
        // the favourite.
        for (bool favourite : {false, true}) {
            hotel.isFavourite = favourite;
            kittest::Page page;
            auto *card = new HotelCard1(hotel, nullptr, nullptr);
            page.add(card);
            page.show();
            // Mapped to page coordinates because the grab covers the page, and read after show(),
            // once the layout has placed the card. The value of the second round serves both
            // shots, which holds as long as the flag does not move the heart.
            heartArea = QRect(card->heart()->mapTo(page.widget(), QPoint(0, 0)), card->heart()->size());
            shots[favourite] = page.grab(favourite ? "hotel_card_favourite" : "hotel_card");
        }
        QCOMPARE(kittest::countNear(shots[0], ZKPalette::red, 40, heartArea), 0);
        QVERIFY(kittest::countNear(shots[1], ZKPalette::red, 40, heartArea) > 20);
    }

    void disabledButtonIsGreyAndDeaf()
    {
        int taps = 0;
        kittest::Page page;
        auto *enabled = new AppThemeButton("Check in", [&] { ++taps; });
        auto *disabled = new AppThemeButton(
            "Check in", [&] { ++taps; }, true);
        page.add(enabled);
        page.add(disabled);
        page.show();
        const QImage shot = page.grab("theme_buttons");
        // Turns a widget's own rectangle into the page coordinates of the shot, so each colour
        // count looks at one button only.
        const auto area = [&](QWidget *w) { return QRect(w->mapTo(page.widget(), QPoint(0, 0)), w->size()); };
        QVERIFY(kittest::countNear(shot, ZKPalette::accent, 6, area(enabled)) > 1000);
        QVERIFY(kittest::countNear(shot, ZKPalette::grey, 6, area(disabled)) > 1000);
        QCOMPARE(kittest::countNear(shot, ZKPalette::accent, 6, area(disabled)), 0);
        // Both buttons raise the same counter. The disabled one is tapped first, while it is still
        // 0, and the enabled one then proves that a tap does get through.
        kittest::tap(disabled);
        QCOMPARE(taps, 0);
        kittest::tap(enabled);
        QCOMPARE(taps, 1);
    }

    void roomCardNextChoosesOne()
    {
        HotelRoomModel room;
        room.id = QStringLiteral("r9");
        room.name = QStringLiteral("Twin");
        room.pricePerNight = 120;
        room.salePricePerNight = 100;
        QString chosen;
        kittest::Page page;
        auto *card =
            new HotelRoomCard1(room, [&](int n, const QString &id) { chosen = id + "x" + QString::number(n); });
        page.add(card);
        page.show();
        kittest::tap(card->nextButton()->button());
        // The text joins the callback's two arguments, id "r9" and number 1, so one comparison
        // checks both values.
        QCOMPARE(chosen, QStringLiteral("r9x1"));
    }

    // A picture path of the service that is no web address names a bundled
    // asset: a file of that path on disk is never read.
    void bookingCardNeverReadsFiles()
    {
        // A real, readable red picture is put on disk. With a missing file the card would show no
        // picture anyway, and the test would pass without proving that the path is ignored.
        QTemporaryDir dir;
        const QString onDisk = dir.filePath("room.png");
        QImage red(40, 40, QImage::Format_ARGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(onDisk));

        HotelBookingModel booking;
        booking.name = QStringLiteral("Harbour Lights");
        booking.address.country = QStringLiteral("Norway");
        booking.image = onDisk;
        booking.checkInDateStr = QStringLiteral("15 Jan");
        booking.checkOutDateStr = QStringLiteral("17 Jan");
        booking.numberOfDayStay = 2;
        kittest::Page page;
        auto *card = new HotelBookingCardType1(booking);
        page.add(card);
        page.show();
        const QImage shot = page.grab("booking_card_disk_path");
        // Checks both the image widget's picture and the painted pixels, so red drawn by some
        // other route would be noticed as well.
        QVERIFY(card->findChild<ZKImage1 *>()->picture().isNull());
        QCOMPARE(kittest::countNear(shot, Qt::red, 10), 0);
        QVERIFY(textsOf(card).contains(QStringLiteral("Norway")));

        booking.image = QStringLiteral("assets/hotel_booking/sample/hotel_1.png");
        auto *bundled = new HotelBookingCardType1(booking);
        // The counterpart: the same card with an asset path does get a picture, and has it at
        // once, without a wait. This shows that the null picture above comes from the path.
        page.add(bundled);
        QVERIFY(!bundled->findChild<ZKImage1 *>()->picture().isNull());
    }
};

QUORVEL_TEST_MAIN(TestBookingComponents)
#include "tst_booking_components.moc"
