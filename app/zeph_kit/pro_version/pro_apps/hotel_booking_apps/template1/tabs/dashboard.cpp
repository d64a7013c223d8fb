/*
 * Draws the opening step of hotel booking and swaps itself for the hotel detail or room selection
 * once a hotel is chosen. What appears is decided in one place, build(), from the chosen hotel and
 * screen name in Globals and from the busy flag. The constructor builds once with the spinner,
 * then a queued load fills the hotel list, clears the flag and asks for another build. Taps and
 * the calendar follow the same path: they change the shared booking state first and call rebuild()
 * afterwards, so nothing edits the shown widgets directly.
 */
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/tabs/dashboard.h"

#include "app/globals/booking.h"
#include "app/globals/httpAnswer.h"
#include "app/models/cart/mycart_model.h"
#include "app/models/sessionModel.h"
#include "app/services/hotelApi.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/app_theme_button.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/hotel_card1.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/dummy_data.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/booking_flow.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/hotel_model.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/generic_components/hotel_errors.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/generic_components/page_parts.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/generic_components/progress_spinner.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/main/hotel_detail.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/main/hotel_listing.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/main/location_selector.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/main/select_room.h"
#include "app/zeph_kit_core/components/calendar/zk_calender.h"
#include "app/zeph_kit_core/components/common_components.h"
#include "app/zeph_kit_core/components/custom_texts.h"
#include "app/zeph_kit_core/components/image/image1.h"
#include "app/zeph_kit_core/components/kit_box.h"
#include "app/zeph_kit_core/components/section_headings/section_headings.h"
#include "app/zeph_kit_core/components/stepper/numeric_stepper6.h"
#include "app/zeph_kit_core/extensions/widget_extension/gesture_extension.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "app/zeph_kit_core/model/category.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "app/zeph_kit_core/theme/theme_icon.h"
#include "base/async.h"
#include "base/console.h"
#include "base/json_read.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QTimeZone>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Any landscape picture serves; a bundled one needs no network.
const QString searchCardPicture = QStringLiteral("assets/hotel_booking/sample/hotel_2.png");
constexpr int searchCardPictureHeight = 270;
// Serves twice: as the height of a search row and as the distance the panel is pulled up over the
// picture. Changing it moves the panel as well as resizing the rows.
constexpr int searchRowHeight = 60;
constexpr int guestRowHeight = 70;
constexpr double guestSheetShare = 0.8;

// The text has the stretch factor, so it takes the width that the icon leaves. Callers must place
// and name the widget that tapGesture returns, since that is the one handed back here, whether or
// not it is the row itself.
QWidget *searchRow(ZKIcon icon, const QString &text, std::function<void()> onTap)
{
    auto *row = new QWidget();
    row->setFixedHeight(searchRowHeight);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(12);
    layout->addWidget(new ZKIconWidget(icon, 22, ZKPalette::slate));
    layout->addWidget(new BodyLargeText(text, {.weight = 700}), 1, Qt::AlignVCenter);
    return GestureExtension::tapGesture(row, std::move(onTap));
}

} // namespace

DashboardScreen::DashboardScreen(QWidget *parent) : FlowScreen(parent)
{
    setObjectName(QStringLiteral("DashboardScreen"));
    // The demonstration tables come with the dashboard, though it shows
    // neither. The kit's sample categories stay rows: its own reader refuses
    // them, and the dashboard must open all the same.
    static_cast<void>(hotelBookingLocationDummyData());
    static_cast<void>(CategoryModel::hotelBookingAppDummyData());
    // build() is virtual, so the first build belongs in this constructor: during the base class's
    // constructor the override could not be reached yet. _busy starts as true, so this build gives
    // the spinner unless Globals already points to a hotel's detail or room selection.
    buildNow();
    _reload();
}

// Reads the dates from Globals at each call and keeps no copy. A row already built keeps its old
// text, so a change of the stay needs a rebuild to show.
QString DashboardScreen::stayText()
{
    return pageParts::stayDay(Globals::selected_booking_checkin_date) + QStringLiteral(" - ") +
           pageParts::stayDay(Globals::selected_booking_checkout_date);
}

void DashboardScreen::_reload()
{
    _busy = true;
    rebuild();
    // The zero timer starts the request from the event loop, after the constructor has returned.
    // With this as its context object, the call is dropped if the screen is destroyed before the
    // timer fires.
    QTimer::singleShot(0, this, [this] { detach(_load(), QStringLiteral("GET_HOTELS")); });
}

QCoro::Task<void> DashboardScreen::_load()
{
    // The coroutine can resume after the screen has been deleted. The guard lives in the
    // coroutine's own frame, so it can be tested after the await, before any member is touched;
    // the catch block tests it again because the await itself can throw.
    const QPointer<DashboardScreen> self(this);
    try {
        const Json result = co_await hotelApi::request("GET_HOTELS");
        if (!self)
            co_return;
        if (common::statusOf(result) == 200) {
            // The old list is emptied only once a 200 has arrived, so another status leaves the
            // hotels as they were. After a 200 with no list, the result is an empty dashboard
            // without an error message.
            _hotels.clear();
            const auto data = result.find("data");
            // Data that is absent or not an object is read as an empty object, so the search for
            // the hotels below simply finds none. The conditional yields a temporary, which the
            // const reference keeps alive to the end of this block; the iterator taken from it
            // depends on that.
            const Json &object = data != result.end() && data->is_object() ? *data : Json::object();
            const auto list = object.find("hotels");
            // A null list is no list, as an absent one.
            if (list == object.end() || list->is_null()) {
                print(QStringLiteral("109: Got null!"));
            } else {
                if (!list->is_array())
                    throw JsonReadError("\"hotels\" is not a list");
                // One by one: the hotels before a bad one stay in the list.
                for (const Json &hotel : *list)
                    _hotels.push_back(HotelModel::fromJson(hotel));
            }
            print(QStringLiteral("109: Good here"));
        } else {
            print(QStringLiteral("114: Got 500!"));
            hotelErrors::showSnack(this);
        }
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        hotelErrors::printException(e);
        hotelErrors::showSnack(this);
    }
    // Success, a refused status and a caught exception all meet here, so the spinner gives way to
    // the page in each case. For example, if the third of five hotels fails to parse, the message
    // is shown and the page lists the first two.
    _busy = false;
    rebuild();
}

QWidget *DashboardScreen::build()
{
    // The screen name alone is not enough: without a hotel id, the detail and room selection are
    // passed over and the dashboard itself is shown. Both are tested before the busy flag, so a
    // chosen hotel's screen does not wait for the hotel list.
    const bool hotelChosen = !Globals::selected_booking_hotel.id.isEmpty();
    if (hotelChosen && Globals::currentBookingScreen == bookingScreens::hotelDetail)
        return new HotelDetail();
    if (hotelChosen && Globals::currentBookingScreen == bookingScreens::selectRoom)
        return new SelectRoom();
    if (_busy) {
        auto *holder = new QWidget();
        pageParts::whiteBackground(holder);
        auto *layout = new QVBoxLayout(holder);
        layout->addWidget(new ProgressSpinner(), 0, Qt::AlignCenter);
        return holder;
    }
    return body();
}

QWidget *DashboardScreen::body()
{
    auto *content = new QWidget();
    pageParts::whiteBackground(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(0);
    column->addWidget(scheduleJourneyWidget());
    column->addSpacing(20);
    auto openListing = [] { NavigationService::instance().navigate(new HotelListing()); };
    column->addWidget(section_headings::headingType2(openListing, tr("Hotels near you")));

    auto *list = new QVBoxLayout();
    list->setContentsMargins(16, 16, 16, 16);
    list->setSpacing(20);
    for (const HotelModel &hotel : _hotels)
        list->addWidget(new HotelCard1(
            hotel, [this](const HotelModel &tapped) { _onHotelTapped(tapped); }, [](const HotelModel &) {}));
    column->addLayout(list);
    column->addWidget(footer());
    // Takes up the spare height when there are few hotels or none, so the content stays at the top
    // rather than spreading over the page.
    column->addStretch(1);
    return pageParts::verticalScroller(content);
}

QWidget *DashboardScreen::scheduleJourneyWidget()
{
    auto *card = new QWidget();
    auto *stack = new QVBoxLayout(card);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    auto *picture = new ZKImage1(searchCardPicture, searchCardPictureHeight, std::nullopt, BoxFit::cover);
    stack->addWidget(picture);

    // The panel overlaps the picture's lower edge.
    auto *panel = new ZKBox();
    panel->setFill(ZKPalette::lightFill);
    panel->setRadius(15);
    auto *rows = new QVBoxLayout(panel);
    rows->setContentsMargins(0, 0, 0, 16);
    rows->setSpacing(0);
    rows->addWidget(searchRow(ZKIcon::search, tr("Enter destination"),
                              [] { NavigationService::instance().fullscreenDialog(new LocationSelector()); }));
    rows->addWidget(common_components::divider(0.5));
    auto *dates = searchRow(ZKIcon::calendar, stayText(), [this] { openCalendarPicker(); });
    dates->setObjectName(QStringLiteral("StayDates"));
    rows->addWidget(dates);
    rows->addWidget(common_components::divider(0.5));
    auto *guests = searchRow(ZKIcon::account, QStringLiteral("1 Room - 1 Adult - 2 Child"),
                             [this] { openRoomAndGuestSelector(); });
    guests->setObjectName(QStringLiteral("RoomsAndGuests"));
    rows->addWidget(guests);
    rows->addSpacing(25);
    auto *searchRowBox = new QHBoxLayout();
    searchRowBox->setContentsMargins(16, 0, 16, 0);
    searchRowBox->addWidget(
        new AppThemeButton(tr("Search Hotels"), [] { NavigationService::instance().navigate(new HotelListing()); }));
    rows->addLayout(searchRowBox);

    auto *overlap = new QHBoxLayout();
    overlap->setContentsMargins(16, 0, 16, 0);
    overlap->addWidget(panel);
    // The negative spacing draws the panel up by one row: under a picture 270 high, it begins at
    // 210. The panel becomes the card's child only when its layout is added below, after the
    // picture, and so it is stacked above the picture where they overlap.
    stack->addSpacing(-searchRowHeight);
    stack->addLayout(overlap);
    return card;
}

QWidget *DashboardScreen::footer()
{
    auto *box = new QWidget();
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 20, 16, 20);
    column->setSpacing(8);
    column->addWidget(new BaseText(tr("didn't find what you were looking for?"), 32, {.weight = 900}));
    column->addWidget(new BaseText(tr("Browse category"), ZKSizes::appDefaultTextSize, {.weight = 700}));
    auto *explore = new AppThemeOutlineButton(tr("Explore more"), [] {});
    explore->setFixedSize(150, 30);
    column->addWidget(explore);
    return box;
}

void DashboardScreen::_onHotelTapped(const HotelModel &hotel)
{
    // The choice has to be recorded before the rebuild, because build() reads the hotel and the
    // screen name from Globals. In the other order, a build could still find the former state and
    // show the list again.
    bookingFlow::startWithHotel(hotel);
    rebuild();
}

void DashboardScreen::openCalendarPicker()
{
    auto *sheet = new QWidget();
    pageParts::whiteBackground(sheet);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(16, 20, 16, 16);
    column->addWidget(new BaseText(tr("Select date"), 18, {.weight = 900}));
    ZKCalenderConfig config;
    config.selectionType = CalendarSelectionType::range;
    // The completed range arrives later through a callback, when the screen or the sheet may
    // already be gone. Each has its own guard, so the sheet can still be closed without the
    // screen, and the stay is stored in either case.
    const QPointer<DashboardScreen> self(this);
    const QPointer<QWidget> sheetGuard(sheet);
    // start.date() and end.date() take the calendar day as it stands, with no conversion of time
    // zone. Midnight UTC on 14 March stays 14 March; converted first to local time west of UTC, it
    // would become 13 March.
    auto *calendar = new ZKCalender(
        QDateTime::currentDateTime(), QDateTime(QDate(2010, 10, 16), QTime(0, 0), QTimeZone::utc()),
        QDateTime(QDate(2030, 3, 14), QTime(0, 0), QTimeZone::utc()), [](const QDateTime &) {},
        [](const QList<QDateTime> &) {},
        [self, sheetGuard](const QDateTime &start, const QDateTime &end) {
            // The calendar's days are UTC midnights; the stay keeps them as
            // local days, so the request sends the day that was tapped.
            bookingFlow::setStay(start.date(), end.date());
            if (sheetGuard)
                NavigationService::instance().closePopup(sheetGuard);
            if (self)
                self->rebuild();
        },
        config);
    column->addWidget(calendar);
    column->addStretch(1);
    NavigationService::instance().showBottomSheet(this, sheet, 1.0);
}

void DashboardScreen::openRoomAndGuestSelector()
{
    NavigationService::instance().showBottomSheet(this, travellerAndClassPicker(), guestSheetShare);
}

QWidget *DashboardScreen::travellerAndClassPicker()
{
    auto *sheet = new QWidget();
    sheet->setObjectName(QStringLiteral("RoomsAndGuestsSheet"));
    pageParts::whiteBackground(sheet);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(16, 20, 16, 16);
    column->setSpacing(0);
    column->addWidget(new BaseText(tr("Select rooms and guests"), 24, {.weight = 900}));
    column->addSpacing(12);
    column->addWidget(common_components::divider(0.5));
    // Each pass makes one row of fixed height, so the three labels take 210 in all, and the
    // stretch after the loop keeps them at the top of the sheet.
    for (const QString &label : {tr("Rooms"), tr("Adults"), tr("Child (2 - 12 Years)")}) {
        auto *row = new QWidget();
        row->setFixedHeight(guestRowHeight);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(new BodyLargeText(label, {.weight = 700}), 1, Qt::AlignVCenter);
        // The counts go nowhere: the card keeps its fixed text.
        line->addWidget(new ZKNumericStepper6(1, 20, 10, 1, 999, 1, [](int) {}));
        column->addWidget(row);
    }
    column->addStretch(1);
    return sheet;
}
