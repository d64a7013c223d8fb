#pragma once

#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/hotel_model.h"

#include <QWidget>

#include <vector>

class QStackedLayout;

// The sample hotels as a list or on the map, with sort and filter controls
// that change nothing. A hotel's tap (or its heart, which also marks it a
// favourite) hands it to the booking flow's detail and brings the bookings
// page forward; the cart stays as it is and the listing stays open.
class HotelListing final : public QWidget {
    Q_OBJECT
public:
    explicit HotelListing(QWidget *parent = nullptr);

    [[nodiscard]] bool mapMode() const { return _mapMode; }
    [[nodiscard]] const std::vector<HotelModel> &hotels() const { return _hotels; }
    // The list or the map now shown.
    [[nodiscard]] QWidget *shownView() const { return _view; }
    void toggleMode();

private:
    QWidget *controls();
    QWidget *listingView();
    void showView();
    void handOver(std::size_t index, bool favourite);

    bool _mapMode = false;
    std::vector<HotelModel> _hotels;
    QWidget *_modeSwitch = nullptr;
    QWidget *_view = nullptr;
    QWidget *_viewHolder = nullptr;
};
