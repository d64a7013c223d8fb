/*
 * Tests the screens that work on built-in sample data: the map, the filter, the hotel listing and
 * the reviews. No simulated service is started; the tests build a widget, size it to the app's
 * window, tap it and compare either its state or the grabbed pixels. The filter alone needs a
 * navigator, bound to the navigation service for the length of its test. The listing reaches the
 * rest of the flow through Globals and the home stream, which is why the globals are reset before
 * each test.
 */
#include "app/globals/globals.h"
#include "app/models/cart/mycart_model.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/hotel_card1.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/hotel_model.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/feedback/reviews_list.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/main/filter_screen.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/main/hotel_listing.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/main/map_screen.h"
#include "app/zeph_kit_core/components/checkbox/checkbox2.h"
#include "app/zeph_kit_core/components/checkbox/checkbox_with_title2.h"
#include "app/zeph_kit_core/components/custom_texts.h"
#include "app/zeph_kit_core/components/review_tile/review_tile_type7.h"
#include "app/zeph_kit_core/components/segment_bar/segment_bar.h"
#include "app/zeph_kit_core/extensions/widget_extension/generic_widget_extension.h"
#include "app/zeph_kit_core/extensions/widget_extension/gesture_extension.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "tests/kit1/kit_test_util.h"
#include "tests/support/test_main.h"

#include <QLabel>
#include <QWheelEvent>

#include <cmath>
#include <memory>

namespace {

constexpr QColor pinRed = ZKPalette::argb(0xFFEA4335);
// The map's ground colour: the commonest colour of a bare map, and absent wherever the card covers
// it.
constexpr QColor land = ZKPalette::argb(0xFFEFEBE3);

const MapScreen::Marker &marker(const MapScreen &map, const QString &id)
{
    for (const MapScreen::Marker &m : map.markers())
        if (m.id == id)
            return m;
    // A wrong id is a mistake in the test, so the run ends here and nothing has to be returned.
    qFatal("no marker %s", qPrintable(id));
}

// Sizes and shows the widget as a window of its own, then grabs it. If the window is not exposed
// in time this warns and grabs anyway.
QImage grabAtDefaultSize(QWidget *widget, const QString &name)
{
    widget->resize(kittest::Page::size);
    widget->show();
    if (!QTest::qWaitForWindowExposed(widget))
        qWarning("the window was not exposed");
    return kittest::grab(widget, name);
}

} // namespace

class TestBookingSamples final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The cart, the screen names and the chosen hotel are shared by the whole process and would
    // otherwise carry over between tests.
    void init() { Globals::resetForTests(); }

    void mapPlacesPinsByMercator()
    {
        MapScreen map;
        // The size alone is enough for the projection, so the map is not shown yet. The camera
        // lies at the middle, y 300, which puts marker 1 at about y 504 and marker 4 at about y
        // 422.
        map.resize(600, 600);
        const QPointF centre(300, 300);
        // Below the camera by the Mercator distance at zoom 14.4746, tip on the point.
        QCOMPARE(qRound(map.toCanvas(marker(map, "1").latitude, marker(map, "1").longitude).y() - centre.y()), 204);
        QCOMPARE(qRound(map.toCanvas(marker(map, "4").latitude, marker(map, "4").longitude).y() - centre.y()), 122);
        // A pin stands on its point: its lower edge is the marker's y. In the Mercator projection
        // y depends on the latitude alone.
        QCOMPARE(map.pinRect(marker(map, "1")).bottom(),
                 map.toCanvas(marker(map, "1").latitude, -122.085749655962).y());
        // Markers 2 and 3 lie outside this canvas, so their pins must not touch it.
        for (const char *north : {"2", "3"})
            QVERIFY2(!map.pinRect(marker(map, north)).intersects(QRectF(0, 0, 600, 600)), north);

        // What is painted at the app's size: pins 1 and 4 at their places, red.
        const QImage shot = grabAtDefaultSize(&map, QStringLiteral("map-pins"));
        // The distances are measured from the centre, so 204 and 122 hold for the window's size as
        // they did for 600 by 600.
        const QPoint mid(kittest::Page::size.width() / 2, kittest::Page::size.height() / 2);
        for (int below : {204, 122}) {
            // The pins are centred across the window, and their top lies a pin's height above the
            // point.
            const QRect pin(mid.x() - MapScreen::pinWidth / 2, mid.y() + below - MapScreen::pinHeight,
                            MapScreen::pinWidth, MapScreen::pinHeight);
            // The tolerance of 12 takes in blended edges, and 200 pixels are enough to tell a
            // painted pin from stray ones.
            QVERIFY2(kittest::countNear(shot, pinRed, 12, pin) > 200, qPrintable(QString::number(below)));
        }
        QCOMPARE(kittest::dominant(shot), land);
    }

    void mapTapsFlipTheCardAndDragsPan()
    {
        MapScreen map;
        const QImage untouched = grabAtDefaultSize(&map, QStringLiteral("map-empty"));

        // A drag pans and taps nothing; the pins move up with the map, out
        // from under where the card will lie.
        const MapScreen::Camera before = map.camera();
        // 300 pixels upwards, long enough to count as a drag and not as a tap.
        kittest::drag(&map, QPoint(640, 500), QPoint(640, 200));
        QVERIFY(!map.cardShown());
        // Moving the map up brings what lies further south to the middle, so the camera's latitude
        // falls.
        QVERIFY(map.camera().latitude < before.latitude);
        // The window's middle is y 360; marker 4 was 122 below it and moved up by 300, which gives
        // 182.
        QCOMPARE(qRound(map.toCanvas(marker(map, "4").latitude, marker(map, "4").longitude).y()), 360 + 122 - 300);
        const QImage panned = kittest::grab(&map, QStringLiteral("map-panned"));
        QVERIFY(kittest::countDiffering(panned, untouched) > 0);

        kittest::tap(&map, QPoint(200, 200));
        QVERIFY(map.cardShown());
        // QRect::bottom() is the last row inside the rectangle, so a gap of 20 below the card
        // gives 699 in a window 720 high.
        QCOMPARE(map.cardPanel()->geometry().bottom(), 720 - 20 - 1);
        const QImage withCard = kittest::grab(&map, QStringLiteral("map-card"));
        // A strip from y 660 to 689, 40 pixels in from both sides.
        const QRect cardArea(40, 720 - 20 - 40, 1280 - 80, 30); // inside the rounded corners
        // The first sample hotel's card covers the bottom of the map.
        QCOMPARE(kittest::countNear(withCard, land, 2, cardArea), 0);
        // The strip has 36000 pixels, and more than 18000 of them must be the card's fill; its
        // texts and picture take the rest.
        QVERIFY(kittest::countNear(withCard, ZKPalette::lightFill, 2, cardArea) >
                cardArea.width() * cardArea.height() / 2);
        // A tap on the card is the card's, not the map's.
        kittest::tap(map.cardPanel());
        QVERIFY(map.cardShown());

        // A tap on a pin flips the card once, as a tap beside it does.
        const QPoint pin = map.pinRect(marker(map, "4")).center().toPoint();
        // Makes sure that the next tap lands on the map: under the card it would be the card's and
        // flip nothing.
        QVERIFY(!map.cardPanel()->geometry().contains(pin));
        kittest::tap(&map, pin);
        QVERIFY(!map.cardShown());
        // Pixel for pixel the map as it was before the card, so hiding leaves nothing behind and
        // the taps did not pan.
        QCOMPARE(kittest::countDiffering(kittest::grab(&map, QStringLiteral("map-hidden")), panned), 0);

        // An angle delta of 120 is one notch of a common mouse wheel, here turned away from the
        // user.
        QWheelEvent wheel(QPointF(640, 360), map.mapToGlobal(QPointF(640, 360)), {}, QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&map, &wheel);
        QCOMPARE(map.camera().zoom, before.zoom + 0.5);
        // Zoomed about the pointer at the centre: pin 4 is 2^0.5 times as far from it.
        const double offset = map.toCanvas(marker(map, "4").latitude, marker(map, "4").longitude).y() - 360;
        QVERIFY2(std::abs(offset - (122 - 300) * std::sqrt(2.0)) < 1.5, qPrintable(QString::number(offset)));
    }

    void filterScreenOpensAfreshFromTheKit()
    {
        auto *home = new QWidget;
        auto *opener = NavigationExtension::openFullScreenPopup(new QLabel(QStringLiteral("Filter")));
        // Set by hand, since home has no layout to give the opener a place or a size.
        opener->setParent(home);
        opener->resize(80, 30);
        auto navigator = std::make_unique<ZKNavigator>(home);
        // The opener finds its navigator through the service, so binding has to come before the
        // first tap.
        NavigationService::instance().bind(navigator.get());
        navigator->resize(kittest::Page::size);
        navigator->show();
        QVERIFY(QTest::qWaitForWindowExposed(navigator.get()));

        kittest::tap(opener);
        QCOMPARE(navigator->depth(), 2);
        auto *filter = qobject_cast<FilterScreen *>(navigator->topRoute());
        QVERIFY(filter);
        QCOMPARE(filter->selectedCategory(), QStringLiteral("Star rating"));
        // The left pane takes 0.3 of the screen once the layout has run.
        QTRY_VERIFY_WITH_TIMEOUT(filter->panel()->mapTo(filter, QPoint()).x() > kittest::Page::size.width() * 0.3,
                                 2000);

        kittest::tap(filter->categoryRow(QStringLiteral("Meals")));
        QCOMPARE(filter->selectedCategory(), QStringLiteral("Meals"));
        // The right pane is filled anew for the category, which may happen after the tap returns.
        QTRY_VERIFY_WITH_TIMEOUT(filter->panel()->findChild<ZKCheckboxWithTitle2 *>(), 2000);
        const QList<ZKCheckboxWithTitle2 *> boxes = filter->panel()->findChildren<ZKCheckboxWithTitle2 *>();
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes.first()->titleText()->text(), QStringLiteral("Kitchen facilities"));
        kittest::tap(boxes.first()->checkbox());
        QVERIFY(boxes.first()->isSelected());

        // The chosen category's row is tinted with the accent, the others grey.
        const QImage shot = kittest::grab(navigator.get(), QStringLiteral("filter-meals"));
        // Maps a row into the navigator's coordinates, because the picture was grabbed from the
        // navigator.
        auto placeOf = [&](const char *category) {
            QWidget *row = filter->categoryRow(QString::fromLatin1(category));
            return QRect(row->mapTo(navigator.get(), QPoint()), row->size());
        };
        const QRect meals = placeOf("Meals");
        const QRect star = placeOf("Star rating");
        QColor tinted = ZKPalette::accent;
        tinted.setAlphaF(0.2f);
        // The accent at 0.2 over white, worked out for each channel as 1 - 0.2 * (1 - c): a
        // channel of 0 becomes 0.8, and one of 1 stays 1.
        const QColor onWhite = QColor::fromRgbF(1 - 0.2f * (1 - tinted.redF()), 1 - 0.2f * (1 - tinted.greenF()),
                                                1 - 0.2f * (1 - tinted.blueF()));
        // The commonest colour is the row's fill, as its text covers fewer pixels. rgb() compares
        // in 8 bits a channel, which hides differences between float and integer colours.
        QCOMPARE(kittest::dominant(shot, meals).rgb(), onWhite.rgb());
        QCOMPARE(kittest::dominant(shot, star).rgb(), ZKPalette::lightFill.rgb());

        NavigationService::instance().goBack();
        QCOMPARE(navigator->depth(), 1);
        kittest::tap(opener);
        auto *again = qobject_cast<FilterScreen *>(navigator->topRoute());
        // The old pointer is compared here and not followed.
        QVERIFY(again && again != filter);
        // Nothing of the first visit is kept: the category is back at its start, and the prices at
        // 40 to 80.
        QCOMPARE(again->selectedCategory(), QStringLiteral("Star rating"));
        QCOMPARE(again->priceRange().start, 40.0);
        QCOMPARE(again->priceRange().end, 80.0);
        // The service outlives this test, the navigator does not, so the tie is cut before the
        // navigator goes.
        NavigationService::instance().bind(nullptr);
    }

    void listingHandsAHotelToTheFlow_data()
    {
        QTest::addColumn<bool>("heart");
        QTest::newRow("card") << false;
        QTest::newRow("heart, which also marks it") << true;
    }
    void listingHandsAHotelToTheFlow()
    {
        QFETCH(bool, heart);
        QStringList home;
        // Declared after home and so destroyed before it, which keeps the list alive for the
        // lambda that writes to it.
        const auto listening =
            Globals::app().homeStreamController.listen([&home](const QString &message) { home << message; });
        HotelRoomModel room;
        room.id = QStringLiteral("r1");
        room.pricePerNight = 90;
        // A filled cart and a known screen name, so that the test can see what a tap leaves alone
        // and what it moves.
        Globals::my_cart.updateItem(room, 2);
        Globals::currentBookingScreen = QStringLiteral("MYBOOKING_DETAIL");

        HotelListing listing;
        grabAtDefaultSize(&listing, QStringLiteral("listing"));
        QList<HotelCard1 *> cards = listing.shownView()->findChildren<HotelCard1 *>();
        QCOMPARE(cards.size(), 10);
        QVERIFY(!listing.hotels()[1].isFavourite);
        // The cast gives both branches the same pointer type, which the conditional operator
        // needs.
        kittest::tap(heart ? static_cast<QWidget *>(cards[1]->heart()) : cards[1]->card());

        // The second card is the hotel with id "2"; positions start at 0.
        QCOMPARE(Globals::selected_booking_hotel.id, QStringLiteral("2"));
        // The mark is on the hotel handed over as well as on the listing's own entry, so the two
        // agree.
        QCOMPARE(Globals::selected_booking_hotel.isFavourite, heart);
        QCOMPARE(listing.hotels()[1].isFavourite, heart);
        QCOMPARE(Globals::currentBookingScreen, QStringLiteral("BOOKING_SCREEN_HOTEL_DETAIL"));
        // The screen that was current becomes the previous one, which is where "Back" leads.
        QCOMPARE(Globals::previousBookingScreen, QStringLiteral("MYBOOKING_DETAIL"));
        // The stream may deliver after the tap returns, hence the wait. Comparing the whole list
        // also rules out a second message.
        QTRY_COMPARE(home, QStringList{QStringLiteral("action=RELOAD_HOTEL_DETAIL")});
        // The cart stays as it was.
        QCOMPARE(Globals::my_cart.items.size(), 1u);
        QCOMPARE(Globals::my_cart.items.find(QStringLiteral("r1"))->quantity, 2);

        // The mode switch shows the map in place of the list, and back.
        listing.toggleMode();
        QVERIFY(qobject_cast<MapScreen *>(listing.shownView()));
        listing.toggleMode();
        // Coming back from the map gives the full list of ten cards again.
        QCOMPARE(listing.shownView()->findChildren<HotelCard1 *>().size(), 10);
    }

    void reviewsAreTheSameUnderEverySegment()
    {
        ReviewsList page;
        grabAtDefaultSize(&page, QStringLiteral("reviews"));
        QStringList titles;
        for (const GenericItem &item : ReviewsList::segments())
            titles << item.title;
        QCOMPARE(titles, QStringList({"All(10)", "5.0(10)", "4.0(10)", "3.0(10)", "2.0(10)"}));
        // The numbers in the segment titles are text of their own: five tiles stand below
        // "All(10)".
        QCOMPARE(page.findChildren<ZKReviewTileType7 *>().size(), 5);
        page.segmentBar()->select(3);
        // Selecting a segment filters nothing; the tiles match the five entries of reviews() as
        // before.
        QCOMPARE(page.findChildren<ZKReviewTileType7 *>().size(), 5);
        QCOMPARE(page.reviews().size(), 5u);
    }
};

QUORVEL_TEST_MAIN(TestBookingSamples)
#include "tst_booking_samples.moc"
