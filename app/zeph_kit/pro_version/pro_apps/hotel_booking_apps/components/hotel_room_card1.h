#pragma once

#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/hotel_room_model.h"

#include <QWidget>

#include <functional>

class AppThemeButton;

// A room of a hotel: its picture, name and price tag, and "Next", which
// chooses one of it (onChoice(1, the room's id)).
class HotelRoomCard1 final : public QWidget {
    Q_OBJECT
public:
    using ChoiceHandler = std::function<void(int quantity, const QString &roomId)>;

    HotelRoomCard1(HotelRoomModel room, ChoiceHandler onChoice, QWidget *parent = nullptr);

    [[nodiscard]] AppThemeButton *nextButton() const { return _next; }

private:
    HotelRoomModel _room;
    AppThemeButton *_next;
};
