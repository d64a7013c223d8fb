/*
 * Shows either the hotel's room cards or the guest form, as Globals::currentBookingScreen says
 * each time build() runs. A quantity reported by a card goes to the booking flow first, and the
 * rebuild after it shows whatever screen the flow has then reached.
 */
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/main/select_room.h"

#include "app/globals/booking.h"
#include "app/models/cart/mycart_model.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/hotel_room_card1.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/booking_flow.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/hotel_model.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/generic_components/page_parts.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/main/enter_guest_information.h"
#include "base/console.h"

#include <QScrollArea>
#include <QVBoxLayout>

SelectRoom::SelectRoom(QWidget *parent) : FlowScreen(parent), _rooms(Globals::selected_booking_hotel.rooms)
{
    setObjectName(QStringLiteral("SelectRoom"));
    buildNow();
}

QWidget *SelectRoom::build()
{
    if (Globals::currentBookingScreen == bookingScreens::enterGuestInformation)
        return new EnterGuestInformation();
    auto *content = new QWidget();
    pageParts::whiteBackground(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 200);
    column->setSpacing(20);
    // Each card's callback keeps the room's index, which stays valid because _rooms is not changed
    // after construction.
    for (std::size_t i = 0; i < _rooms.size(); ++i)
        column->addWidget(new HotelRoomCard1(
            _rooms[i], [this, i](int quantity, const QString &) { roomCountCallback(i, quantity); }));
    column->addStretch(1);
    return pageParts::verticalScroller(content);
}

QList<HotelRoomCard1 *> SelectRoom::cards() const
{
    // The search goes through all levels below the shown page. Without a page the list is empty.
    return shown() ? shown()->findChildren<HotelRoomCard1 *>() : QList<HotelRoomCard1 *>();
}

void SelectRoom::roomCountCallback(std::size_t index, int value)
{
    const HotelRoomModel &room = _rooms[index];
    print(QStringLiteral("roomCountCallback: (value=") + QString::number(value) + QStringLiteral(")"));
    // Must come before the rebuild, since build() reads the flow's current screen. The room
    // reference outlives both calls: it points into _rooms, not into a card.
    bookingFlow::chooseRoom(room, value);
    rebuild();
}
