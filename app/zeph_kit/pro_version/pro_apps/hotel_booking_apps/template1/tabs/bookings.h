#pragma once

#include "app/globals/broadcast_stream.h"
#include "app/globals/coalescedBuild.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/booking_model.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <vector>

class BookingDetail;
class FloatingButton;
class QStackedWidget;
class ZKPageView;
class ZKTabBar;
class ZKTabController;
class ZKTapTarget;

// The signed-in user's bookings in three tabs (upcoming, completed,
// cancelled), and the host of the booking flow: the process-wide booking
// screen name chooses whether it shows its list, the dashboard, a booking's
// detail or the room selection in its place.
class MyBookings final : public QWidget {
    Q_OBJECT
public:
    explicit MyBookings(QWidget *parent = nullptr);
    ~MyBookings() override;

    // The screen follows the booking screen name again (the shell's rebuilds).
    void rebuild() { _build.request(); }

    // The status codes a tab filter fetches: [1, 2, 3], [4], [10], or none
    // for a filter outside 1..3.
    [[nodiscard]] static std::vector<int> statusesFor(int tabFilter);

    [[nodiscard]] bool isBusy() const { return _busy; }
    [[nodiscard]] const std::vector<HotelBookingModel> &bookings() const { return _mybookings; }
    [[nodiscard]] ZKTabController *tabController() const { return _tabs; }
    [[nodiscard]] ZKTabBar *tabBar() const { return _tabBar; }
    [[nodiscard]] ZKPageView *tabPages() const { return _pages; }
    [[nodiscard]] FloatingButton *addButton() const { return _add; }
    [[nodiscard]] FloatingButton *refreshButton() const { return _refresh; }
    // The way back from a booking's detail (or its empty screen) to the list.
    [[nodiscard]] ZKTapTarget *backButton() const { return _back; }
    // What the page shows: its list page, or the screen shown in its place.
    [[nodiscard]] QWidget *shownScreen() const;
    [[nodiscard]] BookingDetail *detail() const;
    // What takes the focus when the page is opened: the first control of the
    // screen shown in the list's place (its back arrow while it loads), or
    // null for the list, whose tabs take it.
    Q_INVOKABLE QWidget *openingFocus() const;
    // The cards of tab page k (0..2), in list order; empty when it holds no list.
    [[nodiscard]] QList<QWidget *> cardsOfTab(int k) const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void _reload();
    [[nodiscard]] QCoro::Task<void> _load(std::uint64_t generation);
    void _onMessage(const QString &text);
    void _onTabIndexChanged(int index);
    void _settleTabSwitch();
    void _onPageChanged(int page);
    void _onTabNotification();
    void _onTabReselected(int index);
    void _onAdd();
    void _openBooking(int index);
    void _stepBack();
    [[nodiscard]] bool _canStepBack() const;

    void _rebuild();
    void _buildListPage();
    void _refreshList();
    QWidget *_tabPage(int index, QWidget *parent);
    void _showScreen(const QString &key, QWidget *screen);

    ZKTabController *_tabs = nullptr;
    int _lastTabIndex = 0;
    bool _busy = true;
    std::vector<HotelBookingModel> _mybookings;
    BroadcastStream::Subscription _subscription;
    // Counts the loads: only the latest one's answer sets the list.
    std::uint64_t _loadGeneration = 0;
    // A switch made on the tab bar runs while its pages move.
    bool _tabSwitching = false;
    bool _swiping = false;

    QWidget *_listPage = nullptr;
    QStackedWidget *_listBody = nullptr;
    QWidget *_spinner = nullptr;
    QWidget *_tabsArea = nullptr;
    ZKTabBar *_tabBar = nullptr;
    ZKPageView *_pages = nullptr;
    FloatingButton *_add = nullptr;
    FloatingButton *_refresh = nullptr;
    ZKTapTarget *_back = nullptr;
    QPointer<QWidget> _screen;
    QString _screenKey;
    // The focus came into the page by keys: where the page moves it, it
    // shows the focus look.
    bool _focusByKeys = false;
    CoalescedBuild _build{this, [this] { _rebuild(); }};
};
