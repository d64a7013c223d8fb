/*
 * Shows one room as a picture over a row with its name, price tag and button. The card keeps its
 * own copy of the room, and the button reports the choice through the handler without touching the
 * cart itself.
 */
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/hotel_room_card1.h"

#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/app_theme_button.h"
#include "app/zeph_kit_core/components/custom_texts.h"
#include "app/zeph_kit_core/components/image/image1.h"
#include "app/zeph_kit_core/components/price_tags/price_tag.h"
#include "app/zeph_kit_core/extensions/widget_extension/generic_widget_extension.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

HotelRoomCard1::HotelRoomCard1(HotelRoomModel room, ChoiceHandler onChoice, QWidget *parent)
    : QWidget(parent), _room(std::move(room))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(ClipRectExtension::round(new ZKImage1(_room.coverImage, 250, std::nullopt, BoxFit::cover), 20));

    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(new BaseText(_room.name, 16, {.weight = 900}));
    texts->addWidget(new PriceMediumTag(_room.pricePerNight, _room.salePricePerNight, QStringLiteral("$")), 0,
                     Qt::AlignLeft);
    // The texts take the spare width, while the button keeps its fixed 120.
    row->addLayout(texts, 1);
    // The room's id is read at the tap, which works because the button is a child of the card that
    // holds _room. An empty handler makes the tap do nothing.
    _next = new AppThemeButton(tr("Next"), [this, onChoice] {
        if (onChoice)
            onChoice(1, _room.id);
    });
    _next->setFixedWidth(120);
    row->addWidget(_next, 0, Qt::AlignVCenter);
    column->addLayout(row);
}
