#pragma once

#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/hotel_model.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/generic_components/flow_screen.h"

#include <QStringList>

#include <vector>

// The selected hotel: its pictures, facts, policies, a sample review and the
// cart's total, with "Select Room", which shows the room selection in its place.
class HotelDetail final : public FlowScreen {
    Q_OBJECT
public:
    explicit HotelDetail(QWidget *parent = nullptr);

protected:
    QWidget *build() override;

private:
    QWidget *body();
    QWidget *infoView();
    QWidget *highlights();
    QWidget *amenities();
    QWidget *cancellationPolicies();
    QWidget *policies();
    QWidget *description();
    QWidget *similarHotels();
    QWidget *reviews();
    QWidget *bottomButtons();

    // Nothing adds to it: the strip of similar hotels stays empty.
    std::vector<HotelModel> _similarHotels;
};

namespace hotelDetailParts {

// A heading over one checked row 30 high per text; the list is exactly as
// high as its rows.
[[nodiscard]] QWidget *checkedList(const QString &heading, const QStringList &rows);

} // namespace hotelDetailParts
