#pragma once

#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/hotel_model.h"

#include <QWidget>

#include <functional>

class ZKIconWidget;
class ZKTapTarget;

// A hotel of a list: its cover picture, name, address and price per night,
// with the rating chip and the favourite heart over the picture's top. A tap
// on the card calls onTap; a tap on the heart calls only onHeart.
class HotelCard1 final : public QWidget {
    Q_OBJECT
public:
    using Handler = std::function<void(const HotelModel &)>;

    HotelCard1(HotelModel hotel, Handler onTap, Handler onHeart, QWidget *parent = nullptr);

    [[nodiscard]] ZKTapTarget *card() const { return _card; }
    [[nodiscard]] ZKTapTarget *heart() const { return _heart; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    HotelModel _hotel;
    ZKTapTarget *_card;
    QWidget *_rating;
    ZKTapTarget *_heart;
};
