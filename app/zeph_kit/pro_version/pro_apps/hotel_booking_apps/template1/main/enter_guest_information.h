#pragma once

#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/generic_components/flow_screen.h"

// The stay summed up (hotel, dates, room) over a guest form, with "Back" and
// "Check out". The form's fields are made anew, empty, on every build; nothing
// reads them.
class EnterGuestInformation final : public FlowScreen {
    Q_OBJECT
public:
    explicit EnterGuestInformation(QWidget *parent = nullptr);

    // The hotel's review count as its card shows it: "1k+" for a whole number
    // of 1000 or more, else the text as it is.
    [[nodiscard]] static QString reviewsLabel(const QString &reviews);

protected:
    QWidget *build() override;

private:
    QWidget *hotelInfo();
    QWidget *roomInfo();
    QWidget *passengerDetail(QObject *owner);
    QWidget *bottomButtons();
};
