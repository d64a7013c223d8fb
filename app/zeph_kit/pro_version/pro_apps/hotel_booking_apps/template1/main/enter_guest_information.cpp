/*
 * Builds the step where guest details are entered, or the checkout page in its place once the flow
 * has moved on. Hotel, room, dates and cart are read from Globals while the widgets are made, so a
 * later change there shows after the next rebuild. The buttons move the flow with
 * bookingScreens::step() and then ask for a rebuild, in that order, because build() picks its page
 * by Globals::currentBookingScreen. Going forward rebuilds this screen itself; going back rebuilds
 * the screen that holds it.
 */
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/main/enter_guest_information.h"

#include "app/globals/booking.h"
#include "app/models/cart/mycart_model.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/app_text_field.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/app_theme_button.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/money_text.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/hotel_model.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/generic_components/page_parts.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/main/checkout.h"
#include "app/zeph_kit_core/components/common_components.h"
#include "app/zeph_kit_core/components/custom_texts.h"
#include "app/zeph_kit_core/components/image/image1.h"
#include "app/zeph_kit_core/components/kit_box.h"
#include "app/zeph_kit_core/components/rating_flags/rating_minimal_view2.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "app/zeph_kit_core/theme/theme_icon.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

// The card's height is fixed, so the picture row, which has the stretch, gets what the divider,
// the day columns and the margins leave of it.
constexpr int hotelCardHeight = 260;

// The box comes without parent or layout: the caller installs its own layout, and the layout it is
// added to takes it over.
ZKBox *card()
{
    auto *box = new ZKBox();
    box->setFill(ZKPalette::lightFill);
    box->setRadius(15);
    return box;
}

// Serves the two dates and the night count alike, so the three columns of the card line up: the
// bold text above, the plain one below.
QWidget *dayColumn(const QString &top, const QString &bottom)
{
    auto *box = new QWidget();
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new BodyLargeText(top, {.weight = 700, .align = Qt::AlignHCenter}));
    column->addWidget(new BodyMediumText(bottom, {.align = Qt::AlignHCenter}));
    return box;
}

} // namespace

// The first build is asked for here and not left to the base constructor: while FlowScreen is
// being constructed, a virtual call would not reach this class's build().
EnterGuestInformation::EnterGuestInformation(QWidget *parent) : FlowScreen(parent)
{
    setObjectName(QStringLiteral("EnterGuestInformation"));
    buildNow();
}

// The text is parsed as a whole number: "999" stays "999", "1000" becomes "1k+". Text that does
// not parse, such as "4.5k", "1,200" or an empty string, comes back unchanged, as does a number
// too large for 64 bits.
QString EnterGuestInformation::reviewsLabel(const QString &reviews)
{
    bool whole = false;
    const qlonglong count = reviews.toLongLong(&whole);
    return whole && count >= 1000 ? QStringLiteral("1k+") : reviews;
}

QWidget *EnterGuestInformation::build()
{
    // Tested before anything else is made, so that no guest form is built when the checkout page
    // takes its place.
    if (Globals::currentBookingScreen == bookingScreens::checkout)
        return new Checkout();
    auto *content = new QWidget();
    pageParts::whiteBackground(content);
    auto *column = new QVBoxLayout(content);
    // The foot margin of 200 is larger than the bar's fixed height of 130, which leaves blank
    // space to scroll past the last field.
    column->setContentsMargins(16, 16, 16, 200);
    column->setSpacing(16);
    column->addWidget(hotelInfo());
    column->addWidget(roomInfo());
    // The content widget is passed as the owner of the text documents, so they go when this page's
    // content is deleted and do not pile up over rebuilds.
    column->addWidget(passengerDetail(content));
    column->addStretch(1);
    return new BottomBarPage(pageParts::verticalScroller(content), bottomButtons());
}

QWidget *EnterGuestInformation::hotelInfo()
{
    const HotelModel &hotel = Globals::selected_booking_hotel;
    ZKBox *box = card();
    box->setObjectName(QStringLiteral("HotelInfo"));
    box->setFixedHeight(hotelCardHeight);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(8);

    auto *top = new QHBoxLayout();
    top->setSpacing(12);
    top->addWidget(new ZKImage1(hotel.coverImage, 150, 110, BoxFit::cover));
    auto *facts = new QVBoxLayout();
    facts->setContentsMargins(0, 12, 12, 0);
    facts->setSpacing(6);
    facts->addWidget(new Heading6Text(hotel.name, {.weight = 900, .maxLines = 1, .overflow = TextOverflow::ellipsis}));
    auto *rating = new ZKRatingAndReviewStyle2Large(hotel.rating, reviewsLabel(hotel.reviews));
    rating->setObjectName(QStringLiteral("HotelRating"));
    facts->addWidget(rating, 0, Qt::AlignLeft);
    auto *place = new QHBoxLayout();
    place->setSpacing(4);
    place->addWidget(new ZKIconWidget(ZKIcon::addressPin, 16), 0, Qt::AlignTop);
    place->addWidget(new BodyMediumText(hotel.address.address, {.maxLines = 2, .overflow = TextOverflow::ellipsis}), 1);
    facts->addLayout(place);
    // This is the cart's total, the same figure the bottom bar shows, and not a price taken from
    // the hotel.
    facts->addWidget(new BodyLargeText(QStringLiteral("$") + moneyText(Globals::my_cart.total()),
                                       {.weight = 900, .color = ZKPalette::accent}));
    facts->addStretch(1);
    top->addLayout(facts, 1);
    column->addLayout(top, 1);

    column->addWidget(common_components::divider(0.5));
    auto *days = new QHBoxLayout();
    days->setContentsMargins(12, 0, 12, 0);
    // The day columns share the width equally through their stretch of 1; the arrow has none and
    // keeps its own size.
    days->addWidget(dayColumn(pageParts::stayDay(Globals::selected_booking_checkin_date), hotel.checkInTime), 1);
    days->addWidget(new ZKIconWidget(ZKIcon::nextArrow, 20), 0, Qt::AlignCenter);
    days->addWidget(dayColumn(pageParts::stayDay(Globals::selected_booking_checkout_date), hotel.checkOutTime), 1);
    // One night, whatever the dates say.
    days->addWidget(dayColumn(QStringLiteral("1"), tr("Night")), 1);
    column->addLayout(days);
    return box;
}

QWidget *EnterGuestInformation::roomInfo()
{
    const HotelRoomModel &room = Globals::selected_booking_hotel_room;
    ZKBox *box = card();
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    row->addWidget(new ZKImage1(room.coverImage, 80, 100, BoxFit::cover));
    auto *facts = new QVBoxLayout();
    facts->setSpacing(4);
    facts->addWidget(new BodyLargeText(room.name, {.weight = 900}));
    facts->addWidget(new BodyMediumText(tr("2 Guests")));
    facts->addWidget(new BodyMediumText(tr("2 Single beds"), {.color = ZKPalette::accent}));
    row->addLayout(facts, 1);
    return box;
}

// The owner must live as long as the fields that use the documents; build() passes the widget the
// form is placed in.
QWidget *EnterGuestInformation::passengerDetail(QObject *owner)
{
    ZKBox *box = card();
    box->setObjectName(QStringLiteral("GuestForm"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);
    column->addWidget(new Heading6Text(tr("Guest details"), {.weight = 900}));
    // New, empty documents for every build: what is typed lasts until then.
    column->addWidget(new AppTextField(new QTextDocument(owner), tr("Name")));
    column->addWidget(new AppTextField(new QTextDocument(owner), tr("Age")));
    column->addWidget(new AppMobileTextField(new QTextDocument(owner), tr("Mobile")));
    return box;
}

QWidget *EnterGuestInformation::bottomButtons()
{
    const QString total = QStringLiteral("USD ") + moneyText(Globals::my_cart.total());
    auto *bar = new ZKBox();
    bar->setObjectName(QStringLiteral("GuestBar"));
    bar->setFill(ZKPalette::white);
    bar->setFixedHeight(130);
    auto *column = new QVBoxLayout(bar);
    column->setContentsMargins(16, 8, 16, 12);
    auto *prices = new QHBoxLayout();
    prices->addWidget(new BodyMediumText(total, {.color = ZKPalette::grey, .decoration = TextDecoration::lineThrough}),
                      1, Qt::AlignVCenter);
    prices->addWidget(new Heading4Text(total, {.weight = 900}));
    column->addLayout(prices);
    auto *buttons = new QHBoxLayout();
    buttons->setSpacing(16);
    // The step comes first, since the holder chooses what to show from it. holder() may give null,
    // and then only the step changes. The holder's rebuild may replace this screen, so nothing
    // that uses it should follow.
    buttons->addWidget(new AppThemeButton(tr("Back"), [this] {
        bookingScreens::step(bookingScreens::back);
        if (FlowScreen *room = holder())
            room->rebuild();
    }));
    // Checkout is shown inside this same screen, so its own rebuild is enough and the holder is
    // left alone.
    buttons->addWidget(new AppThemeButton(tr("Check out"), [this] {
        bookingScreens::step(bookingScreens::checkout);
        rebuild();
    }));
    column->addLayout(buttons);
    return bar;
}
