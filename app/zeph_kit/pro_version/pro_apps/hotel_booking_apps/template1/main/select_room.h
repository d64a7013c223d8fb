#pragma once

#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/hotel_room_model.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/generic_components/flow_screen.h"

#include <vector>

class HotelRoomCard1;

// The rooms of the selected hotel, read once when the page is made. A
// room's "Next" puts it in the cart at quantity 1 and shows the guest
// details in the page's place.
class SelectRoom final : public FlowScreen {
    Q_OBJECT
public:
    explicit SelectRoom(QWidget *parent = nullptr);

    [[nodiscard]] const std::vector<HotelRoomModel> &rooms() const { return _rooms; }
    // The room cards of the list now shown, in list order.
    [[nodiscard]] QList<HotelRoomCard1 *> cards() const;

protected:
    QWidget *build() override;

private:
    void roomCountCallback(std::size_t index, int value);

    std::vector<HotelRoomModel> _rooms;
};
