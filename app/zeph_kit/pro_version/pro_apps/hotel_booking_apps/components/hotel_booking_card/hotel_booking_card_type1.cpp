/*
 * Lays out one booking as a white framed card with two rows, the picture and texts above and the
 * stay below. Everything is built once in the constructor and the booking is not kept, so a
 * changed booking needs a new card. The dates are shown as the texts the booking carries; only the
 * number of days is turned into text here.
 */
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/hotel_booking_card/hotel_booking_card_type1.h"

#include "app/zeph_kit_core/components/custom_texts.h"
#include "app/zeph_kit_core/components/image/image1.h"
#include "app/zeph_kit_core/components/kit_box.h"
#include "app/zeph_kit_core/components/lines/dotted_line.h"
#include "app/zeph_kit_core/components/rating_flags/rating_minimal_view1.h"
#include "app/zeph_kit_core/extensions/widget_extension/generic_widget_extension.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "app/zeph_kit_core/theme/theme_icon.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// The column is made without a parent and gets one when the row it is added to joins the frame's
// layout. The same alignment goes to both texts, so check-in lines up on the left edge and
// check-out on the right.
QWidget *dateColumn(const QString &title, const QString &date, Qt::Alignment align)
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(new BaseText(title, ZKSizes::appDefaultTextSize, {.weight = 700, .align = align}));
    layout->addWidget(new BaseText(date, ZKSizes::appDefaultTextSize, {.align = align}));
    return column;
}

} // namespace

HotelBookingCardType1::HotelBookingCardType1(const HotelBookingModel &booking, QWidget *parent) : QWidget(parent)
{
    auto *frame = new ZKBox;
    frame->setRadius(15);
    frame->setFill(ZKPalette::white);
    frame->setBorder(ZKPalette::divider, 1);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);

    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    auto *picture = new ZKImage1(booking.image, 80, 120, BoxFit::cover);
    // QWidget takes the width first, so the picture is 120 wide and 80 high, the reverse of the
    // order in the line before.
    picture->setFixedSize(120, 80);
    top->addWidget(ClipRectExtension::round(picture, 10), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(new BaseText(booking.name, 18, {.weight = 700, .maxLines = 2}));
    auto *place = new QHBoxLayout;
    place->setSpacing(4);
    place->addWidget(new ZKIconWidget(ZKIcon::location, 15));
    // The stretch gives the country the spare width, which pushes the rating to the row's right
    // end.
    place->addWidget(new BaseText(booking.address.country, ZKSizes::appDefaultTextSize, {.maxLines = 1}), 1);
    place->addWidget(new ZKRatingAndReviewStyle1(booking.rating));
    texts->addLayout(place);
    // The spare height goes below the texts, so they stay level with the picture's top.
    texts->addStretch(1);
    top->addLayout(texts, 1);
    column->addLayout(top);

    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    // The stretches 1, 2 and 1 share out the width: with 400 pixels to divide, the dates get 100
    // each and the stay 200, as far as minimum sizes allow.
    bottom->addWidget(dateColumn(tr("Check in"), booking.checkInDateStr, Qt::AlignLeft), 1);
    auto *stay = new QVBoxLayout;
    stay->setSpacing(2);
    stay->addWidget(new BaseText(QString::number(booking.numberOfDayStay), ZKSizes::appDefaultTextSize,
                                 {.align = Qt::AlignHCenter}));
    stay->addWidget(new ZKDottedLine(1, ZKPalette::grey));
    stay->addWidget(new BaseText(QStringLiteral("Hotel"), ZKSizes::appDefaultTextSize, {.align = Qt::AlignHCenter}));
    bottom->addLayout(stay, 2);
    bottom->addWidget(dateColumn(tr("Check out"), booking.checkOutDateStr, Qt::AlignRight), 1);
    column->addLayout(bottom);

    // The frame was made without a parent; adding it here hands it to the card, which then owns
    // the whole tree.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
}
