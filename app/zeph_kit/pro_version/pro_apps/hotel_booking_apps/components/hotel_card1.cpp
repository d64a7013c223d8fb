/*
 * Builds a hotel card that can be tapped, with two overlays that sit outside its layout. The
 * layout holds only _card, the tap target around the rounded panel, while the rating chip and the
 * heart are placed by hand in resizeEvent. Both taps pass on the hotel copy kept in _hotel. The
 * heart's look is chosen from that copy once, at construction, so a changed favourite needs a new
 * card.
 */
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/hotel_card1.h"

#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/booking_palette.h"
#include "app/zeph_kit_core/components/custom_texts.h"
#include "app/zeph_kit_core/components/image/image1.h"
#include "app/zeph_kit_core/components/rating_flags/rating_minimal_view2.h"
#include "app/zeph_kit_core/extensions/widget_extension/generic_widget_extension.h"
#include "app/zeph_kit_core/extensions/widget_extension/gesture_extension.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "app/zeph_kit_core/theme/theme_icon.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// The overlays' distance from the card's top and side edges, and the side of the square heart, in
// pixels.
constexpr int overlayInset = 20;
constexpr int heartSize = 25;

} // namespace

HotelCard1::HotelCard1(HotelModel hotel, Handler onTap, Handler onHeart, QWidget *parent)
    : QWidget(parent), _hotel(std::move(hotel))
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(6);
    column->addWidget(ClipRectExtension::round(new ZKImage1(_hotel.coverImage, 180, std::nullopt, BoxFit::cover), 20));
    column->addWidget(PaddingExtension::hp(new BaseText(_hotel.name, 18, {.weight = 700}), 12));
    auto *place = new QWidget;
    auto *placeRow = new QHBoxLayout(place);
    placeRow->setContentsMargins(12, 0, 12, 0);
    placeRow->setSpacing(4);
    placeRow->addWidget(new ZKIconWidget(ZKIcon::location, 15), 0, Qt::AlignTop);
    placeRow->addWidget(new BaseText(QStringLiteral("$") + _hotel.address.address, 16), 1);
    column->addWidget(place);
    column->addWidget(PaddingExtension::hp(
        new BaseText(QStringLiteral("$") + _hotel.pricePerNight, 18, {.weight = 900, .color = ZKPalette::accent}), 12));

    ZKClipRect *panel = ClipRectExtension::round(content, 20);
    panel->setFill(ZKPalette::lightFill);
    // The lambda may use this because the tap target is a child of the card and goes with it. The
    // handler receives a reference to the card's own _hotel, so it must copy whatever it needs
    // after the card is gone. Calling an empty std::function would throw, hence the test.
    _card = new ZKTapTarget(panel, [this, onTap] {
        if (onTap)
            onTap(_hotel);
    });
    _card->setFeedback(true);
    _card->setAccessibleName(_hotel.name);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_card);

    // Laid over the card as its siblings, so that a tap on the heart never
    // reaches the card.
    _rating = new ZKRatingAndReviewStyle2(_hotel.rating, _hotel.reviews, bookingPalette::tint(ZKPalette::accent), this);
    // A hotel that is not a favourite passes no colour and leaves the choice to the icon widget.
    auto *heartIcon = new ZKIconWidget(_hotel.isFavourite ? ZKIcon::favFilled : ZKIcon::fav, heartSize,
                                       _hotel.isFavourite ? std::optional<QColor>(ZKPalette::red) : std::nullopt);
    _heart = new ZKTapTarget(heartIcon, [this, onHeart] {
        if (onHeart)
            onHeart(_hotel);
    });
    // The heart was made without a parent; as a child of the card it is owned by it and shares its
    // coordinates.
    _heart->setParent(this);
    _heart->setToolTip(tr("Favourite"));
    // Where siblings overlap, the topmost one gets the click, so both must stay above _card.
    _rating->raise();
    _heart->raise();
}

void HotelCard1::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout sizes the chip, so it takes its own preferred size here.
    _rating->adjustSize();
    _rating->move(overlayInset, overlayInset);
    _heart->resize(heartSize, heartSize);
    // The heart is measured from the right edge and must move with the width: on a card 360 wide
    // it starts at 360 - 20 - 25 = 315 and ends 20 before the edge.
    _heart->move(width() - overlayInset - heartSize, overlayInset);
}
