#pragma once

#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/hotel_model.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/generic_components/flow_screen.h"

#include <QCoro/QCoroTask>

#include <vector>

class BaseText;
class ZKNumericStepper6;

// The first screen of the in-app booking flow: the hotels the hotel service
// offers under a search card with the stay's dates. A hotel's tap empties the
// cart, selects the hotel and shows its detail in the dashboard's place.
class DashboardScreen final : public FlowScreen {
    Q_OBJECT
public:
    explicit DashboardScreen(QWidget *parent = nullptr);

    [[nodiscard]] bool isBusy() const { return _busy; }
    [[nodiscard]] const std::vector<HotelModel> &hotels() const { return _hotels; }
    // The search card's date text: "EEE, MMM d - EEE, MMM d" in en_US.
    [[nodiscard]] static QString stayText();

    // The calendar sheet in range mode; a completed range sets both dates,
    // closes the sheet and rebuilds.
    void openCalendarPicker();
    // The rooms-and-guests sheet; its counts are stored nowhere.
    void openRoomAndGuestSelector();

protected:
    QWidget *build() override;

private:
    void _reload();
    [[nodiscard]] QCoro::Task<void> _load();
    void _onHotelTapped(const HotelModel &hotel);
    QWidget *body();
    QWidget *scheduleJourneyWidget();
    QWidget *travellerAndClassPicker();
    QWidget *footer();

    bool _busy = true;
    std::vector<HotelModel> _hotels;
};
