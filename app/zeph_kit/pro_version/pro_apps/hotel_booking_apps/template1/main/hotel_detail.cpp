/*
 * Builds the page of the hotel held in Globals, or the room selection in its place when the
 * booking flow stands at that step. build() joins a scrolled body, made of separate sections in
 * reading order, with a bar that has the cart's total and the button. The button moves the flow
 * and then rebuilds this screen, which makes build() choose again. The sections read Globals while
 * they are made, so a change of hotel or cart needs a rebuild to be seen.
 */
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/main/hotel_detail.h"

#include "app/globals/booking.h"
#include "app/models/cart/mycart_model.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/app_theme_button.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/hotel_card1.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/money_text.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/hotel_model.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/feedback/reviews_list.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/generic_components/page_parts.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/main/hotel_listing.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/main/select_room.h"
#include "app/zeph_kit_core/components/carousel/zk_image_carousel.h"
#include "app/zeph_kit_core/components/custom_texts.h"
#include "app/zeph_kit_core/components/kit_box.h"
#include "app/zeph_kit_core/components/rating_flags/rating_minimal_view3.h"
#include "app/zeph_kit_core/components/review_tile/review_tile_type7.h"
#include "app/zeph_kit_core/components/section_headings/section_headings.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "app/zeph_kit_core/theme/theme_icon.h"
#include "base/json_read.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int headerHeight = 300;
// Used both for a single row and for the height of the whole list, so the two cannot drift apart.
constexpr int checkedRowHeight = 30;
constexpr int similarStripHeight = 300;
// Blank space after the last section, larger than the bar's 80, so that the end of the page can be
// scrolled well up.
constexpr int freeUnderBody = 200;

// Either part may be left out: an empty heading adds no text and a null content adds no widget.
// The content passes to the new box through its layout.
QWidget *section(const QString &heading, QWidget *content)
{
    auto *box = new QWidget();
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 12, 16, 4);
    column->setSpacing(8);
    if (!heading.isEmpty())
        column->addWidget(new Heading6Text(heading, {.weight = 900}));
    if (content)
        column->addWidget(content);
    return box;
}

} // namespace

namespace hotelDetailParts {

// Four texts give a list 120 high; no texts give height 0, with the heading still above it. The
// heading is also the object name of the inner list, while the widget returned is the section
// around it, so look for the list among its children.
QWidget *checkedList(const QString &heading, const QStringList &rows)
{
    auto *list = new QWidget();
    list->setObjectName(heading);
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const QString &text : rows) {
        auto *row = new QWidget();
        row->setFixedHeight(checkedRowHeight);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(new ZKIconWidget(ZKIcon::checkMark, 18, ZKPalette::accent));
        // Kept to one line and cut with an ellipsis, because a second line would not fit the fixed
        // row height.
        line->addWidget(new BodyMediumText(text, {.maxLines = 1, .overflow = TextOverflow::ellipsis}), 1,
                        Qt::AlignVCenter);
        column->addWidget(row);
    }
    list->setFixedHeight(checkedRowHeight * int(rows.size()));
    return section(heading, list);
}

} // namespace hotelDetailParts

// Building from here also means that _similarHotels is already constructed when build() reads it;
// members do not exist yet while the base constructor runs.
HotelDetail::HotelDetail(QWidget *parent) : FlowScreen(parent)
{
    setObjectName(QStringLiteral("HotelDetail"));
    buildNow();
}

// SelectRoom takes the place of both body and bar. When the flow has left that step, the next
// rebuild brings the hotel page back.
QWidget *HotelDetail::build()
{
    if (Globals::currentBookingScreen == bookingScreens::selectRoom)
        return new SelectRoom();
    return new BottomBarPage(body(), bottomButtons());
}

// The column takes over each section as it is added, so nothing here has to be deleted by hand.
QWidget *HotelDetail::body()
{
    auto *content = new QWidget();
    pageParts::whiteBackground(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, freeUnderBody);
    column->setSpacing(0);
    auto *header = new ZKImageCarousel(Globals::selected_booking_hotel.images, ImageCarouselStyle::style2);
    header->setFixedHeight(headerHeight);
    column->addWidget(header);
    // A braced list is evaluated from left to right, so the sections are both made and shown in
    // the order written. To move a section, move its call.
    for (QWidget *part : {infoView(), highlights(), amenities(), cancellationPolicies(), policies(), description(),
                          similarHotels(), reviews()})
        column->addWidget(part);
    column->addStretch(1);
    return pageParts::verticalScroller(content);
}

QWidget *HotelDetail::infoView()
{
    const HotelModel &hotel = Globals::selected_booking_hotel;
    auto *box = new QWidget();
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 16, 16, 4);
    column->setSpacing(8);
    column->addWidget(new Heading4Text(hotel.name, {.weight = 900}));
    // The review count goes in as the hotel has it; the shortening to "1k+" belongs to the guest
    // information page.
    column->addWidget(new ZKRatingAndReviewStyle3(hotel.rating, hotel.reviews), 0, Qt::AlignLeft);
    auto *place = new QHBoxLayout();
    place->setSpacing(4);
    place->addWidget(new ZKIconWidget(ZKIcon::addressPin, 18), 0, Qt::AlignTop);
    place->addWidget(new BodyLargeText(QStringLiteral("$") + hotel.address.address), 1);
    column->addLayout(place);
    return box;
}

QWidget *HotelDetail::highlights()
{
    return hotelDetailParts::checkedList(tr("Highlights"), Globals::selected_booking_hotel.highlightTags);
}

// checkedList() takes plain texts, so the names are collected first, in the hotel's own order. A
// hotel without amenities still gets the heading.
QWidget *HotelDetail::amenities()
{
    QStringList names;
    for (const Amenities &amenity : Globals::selected_booking_hotel.amenities)
        names << amenity.name;
    return hotelDetailParts::checkedList(tr("Amenities"), names);
}

QWidget *HotelDetail::cancellationPolicies()
{
    return hotelDetailParts::checkedList(tr("Cancellation Policy."),
                                         Globals::selected_booking_hotel.cancellationPolicy);
}

QWidget *HotelDetail::policies()
{
    return hotelDetailParts::checkedList(tr("Other Policies"), Globals::selected_booking_hotel.otherPolicies);
}

QWidget *HotelDetail::description()
{
    return section(tr("About"), new BodyMediumText(Globals::selected_booking_hotel.description));
}

QWidget *HotelDetail::similarHotels()
{
    auto *box = new QWidget();
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 12, 16, 4);
    // The listing is opened through NavigationService and not as a booking step: this handler
    // leaves the flow's current step alone.
    column->addWidget(section_headings::headingType6([] { NavigationService::instance().navigate(new HotelListing()); },
                                                     tr("Similar")));
    auto *strip = new QWidget();
    strip->setObjectName(QStringLiteral("SimilarStrip"));
    strip->setFixedHeight(similarStripHeight);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    for (const HotelModel &hotel : _similarHotels) {
        auto *card = new HotelCard1(
            hotel, [](const HotelModel &) {}, [](const HotelModel &) {});
        card->setFixedWidth(int(width() * 0.9));
        row->addWidget(card);
    }
    row->addStretch(1);
    auto *area = new QScrollArea();
    area->setFrameShape(QFrame::NoFrame);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    area->setFixedHeight(similarStripHeight);
    area->setWidget(strip);
    column->addWidget(area);
    return box;
}

QWidget *HotelDetail::reviews()
{
    auto *box = new QWidget();
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 12, 16, 4);
    column->setSpacing(8);
    column->addWidget(section_headings::headingType6([] { NavigationService::instance().navigate(new ReviewsList()); },
                                                     tr("Reviews")));
    // The same sample review for every hotel.
    const Json samples = ReviewModel::dummyData();
    // front() needs at least one entry, hence the test; without samples only the heading is shown.
    // The samples are held in a local, so the entry stays valid while it is read.
    if (!samples.empty())
        column->addWidget(new ZKReviewTileType7(ReviewModel::fromJson(samples.front())));
    return box;
}

// The total is formatted when the bar is built and does not follow the cart until the next
// rebuild.
QWidget *HotelDetail::bottomButtons()
{
    QWidget *bar = pageParts::footerBar(80);
    bar->setObjectName(QStringLiteral("HotelDetailBar"));
    // The static cast relies on footerBar() giving its bar a horizontal layout; with another kind
    // the stretch and alignment calls below would go through a wrong pointer.
    auto *row = static_cast<QHBoxLayout *>(bar->layout());
    auto *total = new Heading4Text(QStringLiteral("$") + moneyText(Globals::my_cart.total()), {.weight = 900});
    total->setObjectName(QStringLiteral("CartTotal"));
    row->addWidget(total, 1, Qt::AlignVCenter);
    auto *select = new AppThemeButton(tr("Select Room"), [this] {
        // The step must be set before the rebuild: build() tests it, and in the other order would
        // make this same page again.
        bookingScreens::step(bookingScreens::selectRoom);
        rebuild();
    });
    select->setObjectName(QStringLiteral("SelectRoomButton"));
    select->setFixedWidth(200);
    row->addWidget(select, 0, Qt::AlignVCenter);
    return bar;
}
