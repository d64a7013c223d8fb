/*
 * Shows the bookings in three tabs, or one other screen in their place, as
 * Globals::currentBookingScreen says. Handlers change that shared state and ask for a rebuild;
 * _rebuild() then compares it with _screenKey and replaces the screen only when the key differs.
 * Loading runs beside this: _reload() numbers each load, and only the newest may fill _mybookings
 * and end the busy state. The list page is built once and merely hidden while another screen is
 * up.
 */
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/tabs/bookings.h"

#include "app/globals/booking.h"
#include "app/globals/bus.h"
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/httpAnswer.h"
#include "app/globals/process.h"
#include "app/services/hotelApi.h"
#include "app/ui/components/cornerPin.h"
#include "app/ui/components/floatingButton.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/hotel_booking_card/hotel_booking_card_type1.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/booking_flow.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/booking_screens.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/generic_components/hotel_errors.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/generic_components/progress_spinner.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/main/booking_detail.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/main/select_room.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/tabs/dashboard.h"
#include "app/zeph_kit_core/components/navigation_bar.h"
#include "app/zeph_kit_core/components/paging/zk_page_view.h"
#include "app/zeph_kit_core/components/tab_bar/tab_bar.h"
#include "app/zeph_kit_core/extensions/widget_extension/gesture_extension.h"
#include "app/zeph_kit_core/helper/focus_look.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "app/zeph_kit_core/screens/empty_screens/empty_line.h"
#include "app/zeph_kit_core/screens/empty_screens/empty_screen5.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "app/zeph_kit_core/theme/theme_icon.h"
#include "base/async.h"
#include "base/console.h"
#include "base/json_read.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// How long the tab pages take to follow a tab chosen on the bar.
constexpr int kTabSwitchMs = 300;
constexpr char32_t kAddGlyph = 0xe145;

void setWhite(QWidget *w)
{
    // A plain child widget does not paint its palette's window colour unless this is set.
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, ZKPalette::white);
    w->setPalette(p);
}

} // namespace

std::vector<int> MyBookings::statusesFor(int tabFilter)
{
    // The filter counts from 1 while the tabs count from 0: the first tab has filter 1 and asks
    // for statuses 1, 2 and 3. Any other value gives an empty list of statuses.
    switch (tabFilter) {
    case 1:
        return {1, 2, 3};
    case 2:
        return {4};
    case 3:
        return {10};
    default:
        return {};
    }
}

MyBookings::MyBookings(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MyBookings"));
    setWhite(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    if (!_subscription)
        _subscription = Globals::app().bookingsStreamController.listen([this](const QString &t) { _onMessage(t); });
    // Made before the list page, whose tab bar is built on this controller.
    _tabs = new ZKTabController(3, 0, this);
    connect(_tabs, &ZKTabController::indexChanged, this, &MyBookings::_onTabIndexChanged);
    _buildListPage();

    _back = GestureExtension::tapGesture(new ZKIconWidget(ZKIcon::backArrow, 24, ZKPalette::darkText),
                                         [this] { _stepBack(); });
    _back->setObjectName(QStringLiteral("bookingsBack"));
    _back->setToolTip(tr("Back"));
    // A direct child outside the layout, so that it floats over whichever screen is shown;
    // _rebuild() decides when it is visible and keeps it on top.
    _back->setParent(this);
    _back->setFixedSize(40, 40);
    _back->move(8, 8);
    _back->hide();

    // Comes before the first rebuild because it sets _busy: the page opens with the spinner and
    // not with the line saying that there are no bookings.
    _reload();
    _rebuild();
}

MyBookings::~MyBookings()
{
    // The listener captures this page, so it must be gone before the members it uses are
    // destroyed.
    _subscription.cancel();
}

QWidget *MyBookings::shownScreen() const
{
    return _screen ? _screen.data() : _listPage;
}

BookingDetail *MyBookings::detail() const
{
    // Null while the list is shown, and null for a screen of another type.
    return qobject_cast<BookingDetail *>(_screen.data());
}

QList<QWidget *> MyBookings::cardsOfTab(int k) const
{
    QWidget *page = _pages->pageWidget(k);
    // The view may have no widget for this page, which counts as a tab without cards.
    if (!page)
        return {};
    QList<QWidget *> cards;
    for (QWidget *card : page->findChildren<QWidget *>(QStringLiteral("bookingCard")))
        cards.append(card);
    return cards;
}

// ---------------------------------------------------------------- loading

void MyBookings::_reload()
{
    _busy = true;
    _build.request();
    // Makes every earlier load stale. If load 5 is still waiting when load 6 starts, the answer to
    // 5 finds the counter at 6 and is dropped.
    const std::uint64_t generation = ++_loadGeneration;
    // The load starts from the event loop. With the page as context, the timer does not fire once
    // the page is destroyed.
    QTimer::singleShot(0, this, [this, generation] { detach(_load(generation), QStringLiteral("MyBookings load")); });
}

QCoro::Task<void> MyBookings::_load(std::uint64_t generation)
{
    // The page can be destroyed during the wait below, so after it the pointer is tested before
    // any member is touched.
    QPointer<MyBookings> self(this);
    const auto current = [self, generation] { return self && self->_loadGeneration == generation; };
    try {
        Json statuses = Json::array();
        // The filter is read when the load starts, not when it was asked for, so a change made in
        // between still counts.
        for (int s : statusesFor(Globals::bookingsTabFilter))
            statuses.push_back(s);
        Json data = Json::object();
        data["status"] = std::move(statuses);
        const Json result = co_await hotelApi::request("GET_MYBOOKINGS", std::move(data));
        // A later load's answer owns the list; this one came too late.
        if (!current())
            co_return;
        // Once an answer is in, the old bookings go whatever its status, so a refused or
        // unreadable answer leaves the list empty.
        _mybookings.clear();
        if (common::statusOf(result) == 200) {
            // Missing or null data is read as an empty object, which then takes the same path as
            // an answer without a list.
            auto it = result.find("data");
            const Json answer = it == result.end() || it->is_null() ? Json::object() : *it;
            const Json &obj = jr::object(answer, "the bookings answer");
            auto list = obj.find("mybookings");
            // A null list is no list, as an absent one.
            if (list == obj.end() || list->is_null()) {
                print(QStringLiteral("109: Got null!"));
            } else {
                if (!list->is_array())
                    throw JsonReadError("\"mybookings\" is not a list");
                // Collected apart and moved over at the end: if the third booking cannot be read,
                // the exception leaves _mybookings empty and not holding the first two.
                std::vector<HotelBookingModel> read;
                for (const Json &booking : *list)
                    read.push_back(HotelBookingModel::fromJson(booking));
                _mybookings = std::move(read);
            }
            print(QStringLiteral("109: Good here"));
        } else {
            print(QStringLiteral("114: Got 500!"));
            hotelErrors::showSnack(this);
        }
    } catch (const std::exception &e) {
        hotelErrors::printException(e);
        // A stale load fails silently, and the test also covers a page that no longer exists.
        if (current())
            hotelErrors::showSnack(this);
    }
    // A stale load must not clear _busy, or the spinner would go while the newer load is still
    // waiting.
    if (!current())
        co_return;
    _busy = false;
    _build.request();
}

void MyBookings::_onMessage(const QString &text)
{
    print(QStringLiteral("+++++++++++++++++++ 1549: bookings _attachStreamListener(data = ") + text + QLatin1Char(')'));
    const QString action = BusMessage::parse(text).action();
    // This action only drops the selection and redraws. The two reload actions also fetch the
    // bookings again; other messages are ignored.
    if (action == BusAction::show_extensions) {
        bookingFlow::clearBookingSelection();
        _build.request();
    } else if (action == BusAction::reload || action == BusAction::reload_bookings) {
        bookingFlow::clearBookingSelection();
        _reload();
    }
}

// ---------------------------------------------------------------- tabs

// A switch chosen on the tab bar is reported twice, when it starts and when
// its pages have settled; a swipe of the pages once; a tap on the tab shown
// not at all. Only the second report of a bar switch loads.
void MyBookings::_onTabIndexChanged(int index)
{
    // Set while _onPageChanged() moves the controller to match a swipe. Without this test that
    // change would come back here and be handled as a switch made on the bar.
    if (_swiping)
        return;
    _onTabNotification();
    _tabSwitching = true;
    _pages->animateToPage(index, kTabSwitchMs, QEasingCurve::OutCubic);
    QTimer::singleShot(kTabSwitchMs, this, &MyBookings::_settleTabSwitch);
}

// The second report of a bar switch, once the pages stand still.
void MyBookings::_settleTabSwitch()
{
    // The animation may outlast the timer, so this looks again every 50 ms until the pages stand
    // still.
    if (_pages->isAnimating()) {
        QTimer::singleShot(50, this, &MyBookings::_settleTabSwitch);
        return;
    }
    _tabSwitching = false;
    _onTabNotification();
}

void MyBookings::_onPageChanged(int page)
{
    // While a bar switch is animating, page reports are left to _settleTabSwitch(), so that they
    // do not count as swipes.
    if (_tabSwitching || page == _tabs->index())
        return;
    _swiping = true;
    _tabs->setIndex(page);
    _swiping = false;
    _onTabNotification();
}

void MyBookings::_onTabNotification()
{
    // Going from tab 0 to tab 2 on the bar, the first report finds 2 against 0 and only records
    // it; the second finds 2 against 2 and loads. A swipe reports once, so it stops at recording.
    const int index = _tabs->index();
    if (index == _lastTabIndex)
        _onTabReselected(index);
    _lastTabIndex = index;
}

void MyBookings::_onTabReselected(int index)
{
    print(QStringLiteral("Tab ") + QString::number(index) + QStringLiteral(" pressed again!"));
    // The flow is told of the tab before the reload, because the load takes its statuses from the
    // shared filter.
    bookingFlow::showBookingsTab(index);
    _reload();
}

// ---------------------------------------------------------------- actions

void MyBookings::_onAdd()
{
    // With this flag the dashboard opens inside this page at the next rebuild; otherwise the home
    // stream is asked to show its own way of adding a booking.
    if (Globals::bookingUseApp) {
        bookingScreens::step(bookingScreens::startAddBooking);
        _build.request();
        return;
    }
    Globals::app().homeStreamController.post(busMessage(BusAction::show_add_booking));
}

void MyBookings::_openBooking(int index)
{
    // The index is a position in _mybookings. _rebuild() checks its range when it looks the
    // booking up, since the list may have changed by then.
    bookingFlow::openBooking(index);
    _build.request();
}

// Escape goes back as the back arrow does, from the screens it is shown on.
void MyBookings::keyPressEvent(QKeyEvent *event)
{
    // Escape with a modifier, or where there is no step back, goes on to the base class like any
    // other key.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && _canStepBack()) {
        event->accept();
        _stepBack();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The booking's detail and the dashboard have no way back of their own.
// Deeper screens of the flow that the dashboard shows have their own "Back".
bool MyBookings::_canStepBack() const
{
    const QString current = Globals::currentBookingScreen;
    // Testing _screen as well rules out the moment when the shared state already names a screen
    // but the rebuild has not shown it yet.
    return _screen && (current == bookingScreens::bookingDetail || current == bookingScreens::startAddBooking);
}

// Nothing of the booking flow leads back from a booking's detail or the
// dashboard: this steps back once, as the flow's other back actions do,
// which shows the list.
void MyBookings::_stepBack()
{
    if (!_canStepBack())
        return;
    // A booking's detail may have checked in or out: the list it leaves for
    // is read again, so that it shows where the booking stands now.
    const bool fromDetail = Globals::currentBookingScreen == bookingScreens::bookingDetail;
    // The test for the detail is made before this step, because the step changes the current
    // screen it looks at.
    bookingScreens::step(bookingScreens::back);
    _rebuild();
    if (fromDetail)
        _reload();
}

// ---------------------------------------------------------------- view

void MyBookings::_rebuild()
{
    // The focus is noted before any screen is swapped, because hiding or deleting the focused
    // widget moves it elsewhere.
    QWidget *focused = QApplication::focusWidget();
    const bool focusInside = focused && (focused == this || isAncestorOf(focused));
    // Held by the page itself while it loads, the focus keeps the look it came with.
    if (focusInside && focused != this) {
        const QWidget *ringed = ZKFocusLook::ringedWidget();
        _focusByKeys = ringed && isAncestorOf(ringed);
    }
    // Passed to setFocus() at the end, so that focus which arrived by keyboard is handed on as
    // keyboard focus.
    const Qt::FocusReason reason = _focusByKeys ? Qt::TabFocusReason : Qt::OtherFocusReason;
    const QString current = Globals::currentBookingScreen;
    if (current == bookingScreens::startAddBooking) {
        if (_screenKey != QLatin1String("dashboard"))
            _showScreen(QStringLiteral("dashboard"), new DashboardScreen());
    } else if (current == bookingScreens::bookingDetail) {
        const int index = Globals::selected_booking_index;
        // A selection of -1, or one beyond a list that has become shorter, gets the empty screen
        // and no out-of-range read.
        if (index >= 0 && index < int(_mybookings.size())) {
            const QString id = _mybookings[std::size_t(index)].id;
            // The booking's id is part of the key: another rebuild for the same booking keeps its
            // detail as it is, while a different booking at the same index gets a new one.
            if (_screenKey != QLatin1String("detail:") + id)
                _showScreen(QLatin1String("detail:") + id, new BookingDetail(id));
        } else if (_screenKey != QLatin1String("empty")) {
            const auto goBack = [] { NavigationService::instance().goBack(); };
            _showScreen(QStringLiteral("empty"),
                        new ZKEmptyScreen5({QStringLiteral("Oops! Nothing Here"),
                                            QStringLiteral("Looks like there is nothing to show here"),
                                            QStringLiteral("assets/core/empty_screen/19.png"), QStringLiteral("Ok"),
                                            QStringLiteral("Go back")},
                                           goBack, goBack));
        }
    } else if (current == bookingScreens::selectRoom) {
        if (_screenKey != QLatin1String("selectRoom"))
            _showScreen(QStringLiteral("selectRoom"), new SelectRoom());
    } else {
        // Unlike the other screens, the list is refreshed at every rebuild, since its key says
        // nothing about loading or new bookings.
        _showScreen(QString(), nullptr);
        _refreshList();
    }
    _back->setVisible(_canStepBack());
    // A screen added just now lies above its older siblings, so the arrow has to be lifted over it
    // each time.
    _back->raise();
    // The focus the page had stays in it when a screen takes the list's
    // place or gives it back: on the screen's first control (its back
    // arrow while it loads), or on the list's tabs; on the page itself while
    // the list loads, and on the tabs again once it shows.
    focused = QApplication::focusWidget();
    // Acts only if the focus was in the page before and has since been lost, fallen to the page
    // itself, been hidden or moved outside. Focus still on a visible control inside is left alone.
    if (focusInside && (!focused || focused == this || !focused->isVisible() || !isAncestorOf(focused))) {
        QWidget *to = openingFocus();
        // The tab bar is hidden behind the spinner while the list loads, and then the page takes
        // the focus itself.
        if (!to && !_screen)
            to = _tabBar->isVisible() ? static_cast<QWidget *>(_tabBar->bar()) : this;
        if (to)
            to->setFocus(reason);
    }
}

QWidget *MyBookings::openingFocus() const
{
    if (!_screen)
        return nullptr;
    if (QWidget *first = ZKFocus::firstControl(_screen))
        return first;
    // isVisibleTo() asks whether the arrow would show within this page, so the answer holds even
    // while the page itself is hidden.
    return _back->isVisibleTo(this) ? static_cast<QWidget *>(_back) : nullptr;
}

void MyBookings::_showScreen(const QString &key, QWidget *screen)
{
    // A new screen must come with a new key; under the same key the old one would stay in the
    // layout beside it. Deletion is deferred because the call may come from a handler of the
    // screen being replaced.
    if (_screen && key != _screenKey) {
        _screen->hide();
        _screen->deleteLater();
    }
    _screenKey = key;
    _screen = screen;
    _listPage->setVisible(!screen);
    if (screen) {
        // From here the page owns the screen, and the layout gives it the room the hidden list
        // page leaves.
        screen->setParent(this);
        layout()->addWidget(screen);
        screen->show();
    }
}

void MyBookings::_buildListPage()
{
    _listPage = new QWidget(this);
    _listPage->setObjectName(QStringLiteral("bookingsList"));
    setWhite(_listPage);
    auto *column = new QVBoxLayout(_listPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new TitleNavigationBar(tr("Bookings")));

    _listBody = new QStackedWidget(_listPage);
    _spinner = new ProgressSpinner;
    _listBody->addWidget(_spinner);
    _tabsArea = new QWidget;
    auto *tabsColumn = new QVBoxLayout(_tabsArea);
    tabsColumn->setContentsMargins(0, 0, 0, 0);
    tabsColumn->setSpacing(0);
    _tabBar = new ZKTabBar(_tabs, {tr("Upcoming"), tr("Completed"), tr("Cancelled")}, false, false);
    tabsColumn->addWidget(_tabBar);
    _pages = new ZKPageView([this](int index, QWidget *parent) { return _tabPage(index, parent); }, 3, 0);
    connect(_pages, &ZKPageView::pageChanged, this, &MyBookings::_onPageChanged);
    tabsColumn->addWidget(_pages, 1);
    _listBody->addWidget(_tabsArea);
    column->addWidget(_listBody, 1);
    layout()->addWidget(_listPage);

    // The buttons are children of the list page, so they disappear with it when another screen is
    // shown.
    auto *buttons = new QWidget(_listPage);
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);
    _add = new FloatingButton(
        kAddGlyph, tr("Add booking"), [this] { _onAdd(); }, buttons);
    _add->setObjectName(QStringLiteral("add_booking"));
    _refresh = new FloatingButton(
        PhoneGlyph::refresh, tr("Reload bookings"), [this] { _reload(); }, buttons);
    _refresh->setObjectName(QStringLiteral("reload_bookings"));
    row->addWidget(_add);
    row->addWidget(_refresh);
    // No layout of the list page sizes this row, so it must take its own size before it is pinned.
    buttons->adjustSize();
    pinToCorner(buttons, 10, 10);
}

void MyBookings::_refreshList()
{
    // The tabs go while the list loads: the page holds their focus meanwhile.
    if (_busy && _tabsArea->isAncestorOf(QApplication::focusWidget()))
        setFocus(Qt::OtherFocusReason);
    // The focus has to move before this switch: hiding the tabs while they hold it would make Qt
    // pass it to some other widget.
    _listBody->setCurrentWidget(_busy ? _spinner : _tabsArea);
    _pages->rebuildPages();
}

QWidget *MyBookings::_tabPage(int index, QWidget *parent)
{
    auto *page = new QWidget(parent);
    // _mybookings holds the bookings of one filter only, so just the tab it belongs to is filled:
    // filter 2 fills page 1, and the other pages stay blank.
    if (Globals::bookingsTabFilter != index + 1)
        return page;
    if (_mybookings.empty()) {
        // The tab chosen says that it holds nothing, rather than painting blank.
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(16, 40, 16, 16);
        auto *empty = new ZKEmptyLine(tr("No bookings"), page);
        empty->setObjectName(QStringLiteral("bookingsEmpty"));
        column->addWidget(empty, 0, Qt::AlignHCenter | Qt::AlignTop);
        column->addStretch(1);
        return page;
    }
    auto *scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *holder = new QWidget;
    auto *list = new QVBoxLayout(holder);
    list->setContentsMargins(16, 16, 16, 100);
    list->setSpacing(20);
    for (int i = 0; i < int(_mybookings.size()); ++i) {
        // The index is captured by value, so each card opens the booking at the position it was
        // built from.
        auto *card = GestureExtension::tapGesture(new HotelBookingCardType1(_mybookings[std::size_t(i)]),
                                                  [this, i] { _openBooking(i); });
        card->setObjectName(QStringLiteral("bookingCard"));
        list->addWidget(card);
    }
    list->addStretch(1);
    scroll->setWidget(holder);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    return page;
}
