#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/main/booking_detail.h"

#include "app/globals/bus.h"
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/httpAnswer.h"
#include "app/globals/join_status.h"
#include "app/globals/joins.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/services/hotelApi.h"
#include "app/ui/components/cornerPin.h"
#include "app/ui/components/floatingButton.h"
#include "app/ui/snackBar.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/app_theme_button.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/booking_palette.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/hotel_model.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/feedback/write_review.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/generic_components/hotel_errors.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/generic_components/progress_spinner.h"
#include "app/zeph_kit_core/components/buttons/zk_buttons.h"
#include "app/zeph_kit_core/components/custom_texts.h"
#include "app/zeph_kit_core/components/kit_box.h"
#include "app/zeph_kit_core/components/material_glyph.h"
#include "app/zeph_kit_core/components/rating_flags/rating_minimal_view2.h"
#include "app/zeph_kit_core/extensions/widget_extension/generic_widget_extension.h"
#include "app/zeph_kit_core/helper/focus_look.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "app/zeph_kit_core/screens/empty_screens/empty_screen5.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "app/zeph_kit_core/theme/theme_icon.h"
#include "base/async.h"
#include "base/console.h"
#include "base/endpoints.h"
#include "base/json_read.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QColor kUpcoming = ZKPalette::accent;
const QColor kCompleted = ZKPalette::successGreen;
// The moon of the nights row ("dark_mode"), which the kit's icon table lacks.
constexpr char32_t kMoon = 0xe51c;

enum class Action { none, checkIn, checkOut, rate };

// What a status shows: its chip, its action button and the text beside it.
struct StatusLook {
    QString chip;
    QColor colour;
    QString button;
    Action action = Action::none;
    bool enabled = true;
    QString beside;
};

std::optional<StatusLook> lookOf(const HotelBookingModel &b)
{
    switch (b.status) {
    case HotelBookingModel::upcomingWaiting:
        return StatusLook{QObject::tr("Upcoming"), kUpcoming, QObject::tr("Check in"), Action::none, false,
                          b.checkInDateStr};
    case HotelBookingModel::upcomingReady:
        return StatusLook{QObject::tr("Upcoming"), kUpcoming, QObject::tr("Check in"),
                          Action::checkIn,         true,      b.checkInDateStr};
    case HotelBookingModel::checkedIn:
        return StatusLook{QObject::tr("Checked in"), kUpcoming, QObject::tr("Check out"),
                          Action::checkOut,          true,      b.checkOutDateStr};
    case HotelBookingModel::completed:
        return StatusLook{QObject::tr("Completed"), kCompleted, QObject::tr("Rate"), Action::rate, true, {}};
    case HotelBookingModel::cancelled:
        return StatusLook{QObject::tr("Cancelled"), ZKPalette::red, QObject::tr("Rebook"), Action::none, true, {}};
    default:
        return std::nullopt;
    }
}

// "data" of an API result, an empty object when absent.
Json dataOf(const Json &result)
{
    auto data = result.find("data");
    return data == result.end() || data->is_null() ? Json::object() : *data;
}

Json bookingData(const QString &id)
{
    return Json{{"booking_id", ss(id)}};
}

QCoro::Task<Json> bookingRequest(const char *action, const QString &id)
{
    return hotelApi::request(action, bookingData(id));
}

// The service answers a booking action with 409 when the booking is no
// longer in the status the page shows (checked in or out meanwhile).
constexpr int kConflict = 409;

const Json &objectIn(const Json &data, const char *key)
{
    if (!data.is_object())
        throw JsonReadError("the answer is not an object");
    auto it = data.find(key);
    if (it == data.end() || !it->is_object())
        throw JsonReadError(std::string("the answer has no \"") + key + "\" object");
    return *it;
}

// Joins the PBX that serves a booked room unless a join of it is held; with
// show, then selects it and shows its directory. The host comes from the
// hotel service, so it must be a plain host name before anything is sent
// for it.
QCoro::Task<void> joinRoomPbx(QString host, QString tag, bool show)
{
    if (host.isEmpty())
        co_return;
    if (!Endpoints::isHostName(host)) {
        print(QStringLiteral("Booking: the room's PBX is not joined: its host name is not a host name"));
        co_return;
    }
    if (!Globals::sip_joins.contains(host)) {
        auto join = std::make_shared<SipJoinModel>(host, JoinStatus::approved);
        Globals::sip_joins.insert(host, join);
        // The selection below announces this join; the accounts this join
        // brings must not make the shell select and announce it meanwhile.
        if (show)
            ++join->selectionsUnderWay;
        const auto done = qScopeGuard([join, show] {
            if (show)
                --join->selectionsUnderWay;
        });
        co_await join->join(tag, true);
        if (!show)
            co_return;
        const std::shared_ptr<SipJoinModel> held = Globals::sip_joins.value(host);
        if (held && co_await Globals::showExtensions(held))
            Globals::app().homeStreamController.post(busMessage(BusAction::joined));
        co_return;
    }
    if (!show)
        co_return;
    const std::shared_ptr<SipJoinModel> join = Globals::sip_joins.value(host);
    if (join && co_await Globals::showExtensions(join))
        Globals::app().homeStreamController.post(busMessage(BusAction::joined));
}

QWidget *iconRow(QWidget *icon, const QString &text, int height = 0)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(icon);
    layout->addWidget(new BaseText(text, 16), 1);
    if (height > 0)
        row->setFixedHeight(height);
    return row;
}

QWidget *column(std::initializer_list<QWidget *> children, int spacing)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *child : children)
        layout->addWidget(child);
    return box;
}

} // namespace

BookingDetail::BookingDetail(QString id, QWidget *parent) : QWidget(parent), bookingId(std::move(id))
{
    setObjectName(QStringLiteral("BookingDetail"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, ZKPalette::white);
    setPalette(p);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _joinState = Globals::app().joinStateChanged.listen([this](const QString &) { _onJoinState(); });
    _reload();
    _rebuild();
}

// ---------------------------------------------------------------- requests

void BookingDetail::_showFailed()
{
    _busy = false;
    _failed = true;
    _build.request();
}

void BookingDetail::_reload(LoadFor why)
{
    if (bookingId.isEmpty()) {
        _showFailed();
        return;
    }
    _busy = true;
    QTimer::singleShot(0, this, [this, why] { detach(_load(why), QStringLiteral("BookingDetail load")); });
}

QCoro::Task<void> BookingDetail::_load(LoadFor why)
{
    QPointer<BookingDetail> self(this);
    const auto actionEnds = qScopeGuard([self, why] {
        if (self && why != LoadFor::opening)
            self->_actionRunning = self->_checkingIn = false;
    });
    const auto fail = [self, why] {
        if (!self)
            return;
        if (why == LoadFor::opening) {
            self->_showFailed();
            return;
        }
        // The booking shown stays, its action open for another try.
        print(QStringLiteral("Booking: the booking could not be read again; it is shown as it was"));
        self->_busy = false;
        self->_build.request();
    };
    try {
        const Json result = co_await bookingRequest("GET_MYBOOKINGDETAIL", bookingId);
        if (!self)
            co_return;
        if (common::statusOf(result) != 200) {
            fail();
            co_return;
        }
        const Json data = dataOf(result);
        const Json &booking = objectIn(data, "booking");
        const Json &hotel = objectIn(data, "hotel");
        if (!jr::present(hotel, "id") || !jr::present(booking, "id")) {
            print(QStringLiteral("109: Got null!"));
            fail();
            co_return;
        }
        _booking = HotelBookingModel::fromJson(booking);
        _hotel = HotelModel::fromJson(hotel);
        const QString host = _booking.room.sip_hostname;
        if (_booking.status == HotelBookingModel::checkedIn) {
            // After a check-in whose answer was lost, the service's check-in
            // goes on as an answered one does: the shell shows the room's PBX.
            if (why == LoadFor::lostCheckIn)
                co_await joinRoomPbx(host, QStringLiteral("from _checkIn():"), true);
            else
                co_await joinRoomPbx(host, QStringLiteral("from Widget bookingStatusAndDetail() 104:"), false);
        } else if (why == LoadFor::lostCheckOut && !host.isEmpty() && Globals::sip_joins.contains(host)) {
            co_await Globals::disconnectExtension(host);
        }
        if (!self)
            co_return;
        _busy = false;
        _failed = false;
        _build.request();
    } catch (const std::exception &e) {
        hotelErrors::printException(e);
        fail();
    }
}

void BookingDetail::_checkIn()
{
    if (_booking.id.isEmpty()) {
        _showFailed();
        return;
    }
    // One request at a time: a second tap while the first is under way
    // would be refused by the service (the booking is checked in by then)
    // and read as a failure. The page keeps what it shows, its button greyed.
    if (_actionRunning)
        return;
    _actionRunning = true;
    _checkingIn = true;
    _busy = true;
    _build.request();
    QTimer::singleShot(0, this, [this] {
        detach(_sendBookingAction("CHECKIN", &BookingDetail::_checkedIn), QStringLiteral("BookingDetail check-in"));
    });
}

QCoro::Task<void> BookingDetail::_sendBookingAction(const char *action, AnswerStep answered)
{
    QPointer<BookingDetail> self(this);
    const auto ended = [self] {
        if (self)
            self->_actionRunning = self->_checkingIn = false;
    };
    const bool checkingIn = qstrcmp(action, "CHECKIN") == 0;
    // The service may have carried out an action whose answer was lost or
    // unreadable: what the page shows and the room's registrations then
    // follow the booking read again, never a guess.
    const auto readAgain = [self, checkingIn, action](const QString &why) {
        print(QStringLiteral("Booking: %1 %2; the booking is read again").arg(QLatin1String(action), why));
        // The action stays under way (its button greyed) until the booking is read.
        if (self)
            self->_reload(checkingIn ? LoadFor::lostCheckIn : LoadFor::lostCheckOut);
    };
    try {
        common::ApiOutcome outcome;
        try {
            outcome = co_await hotelApi::requestOutcome(action, bookingData(_booking.id));
        } catch (const common::TransportError &e) {
            hotelErrors::printException(e);
            if (self)
                hotelErrors::showSnack(this);
            readAgain(QStringLiteral("got no answer"));
            co_return;
        }
        if (!self)
            co_return;
        if (!outcome.answered || !outcome.readable) {
            hotelErrors::showSnack(this);
            readAgain(outcome.answered ? QStringLiteral("got an answer that does not read")
                                       : QStringLiteral("got no answer in time"));
            co_return;
        }
        const bool conflict = common::statusOf(outcome.result) == kConflict;
        const bool reloading = co_await (this->*answered)(std::move(outcome.result));
        if (self && conflict) {
            readAgain(QStringLiteral("was refused as the booking had moved on"));
            co_return;
        }
        ended();
        if (reloading)
            co_return;
    } catch (const std::exception &e) {
        hotelErrors::printException(e);
        ended();
        if (self)
            hotelErrors::showSnack(this);
    }
    if (!self)
        co_return;
    _busy = false;
    _build.request();
}

QCoro::Task<bool> BookingDetail::_checkedIn(Json answer)
{
    if (common::statusOf(answer) != 200) {
        SnackBar::show(this, QStringLiteral("Error 502."));
        co_return false;
    }
    const Json data = dataOf(answer);
    if (!jr::present(data, "id")) {
        print(QStringLiteral("109: Got null!"));
        SnackBar::show(this, QStringLiteral("Error 501."));
        co_return false;
    }
    _booking = HotelBookingModel::fromJson(data);
    if (_booking.status == HotelBookingModel::checkedIn)
        co_await joinRoomPbx(_booking.room.sip_hostname, QStringLiteral("from _checkIn():"), true);
    co_return false;
}

void BookingDetail::_checkOut()
{
    if (_actionRunning)
        return;
    _actionRunning = true;
    _checkingIn = true;
    _busy = true;
    _build.request();
    QTimer::singleShot(0, this, [this] {
        detach(_sendBookingAction("CHECKOUT", &BookingDetail::_checkedOut), QStringLiteral("BookingDetail check-out"));
    });
}

QCoro::Task<bool> BookingDetail::_checkedOut(Json answer)
{
    if (common::statusOf(answer) != 200) {
        hotelErrors::showSnack(this);
        co_return false;
    }
    QPointer<BookingDetail> self(this);
    co_await Globals::disconnectExtension(_booking.room.sip_hostname);
    if (!self)
        co_return true;
    _build.request();
    _reload();
    co_return true;
}

bool BookingDetail::_roomJoinFailed() const
{
    const QString &host = _booking.room.sip_hostname;
    if (host.isEmpty())
        return false;
    const std::shared_ptr<SipJoinModel> join = Globals::sip_joins.value(host);
    return join && join->status == JoinStatus::approved && join->joinFailed;
}

void BookingDetail::_retryRoomJoin()
{
    if (_retryingRoom)
        return;
    _retryingRoom = true;
    _build.request();
    detach(
        [](QPointer<BookingDetail> self, QString host) -> QCoro::Task<void> {
            co_await joinRoomPbx(std::move(host), QStringLiteral("from _checkIn():"), true);
            if (!self)
                co_return;
            self->_retryingRoom = false;
            self->_build.request();
        }(this, _booking.room.sip_hostname),
        QStringLiteral("BookingDetail room join"));
}

void BookingDetail::_onJoinState()
{
    const bool failed = _booking.status == HotelBookingModel::checkedIn && _roomJoinFailed();
    if (failed != _shownRoomFailed)
        _build.request();
}

void BookingDetail::_onActionTapped()
{
    const std::optional<StatusLook> look = lookOf(_booking);
    if (!look)
        return;
    switch (look->action) {
    case Action::checkIn:
        _checkIn();
        break;
    case Action::checkOut:
        _checkOut();
        break;
    case Action::rate:
        NavigationService::instance().navigate(new WriteReview());
        break;
    case Action::none:
        break;
    }
}

// ---------------------------------------------------------------- view

void BookingDetail::_rebuild()
{
    // The focus the page had stays in it across the rebuild: on the action
    // (Check in, then Check out) once it takes taps again, on the page
    // itself while it waits.
    const QWidget *focused = QApplication::focusWidget();
    if (focused && (focused == this || isAncestorOf(focused))) {
        _keepFocus = true;
        // Held by the page itself, the focus keeps the look it came with.
        if (focused != this) {
            const QWidget *ringed = ZKFocusLook::ringedWidget();
            _focusByKeys = ringed && isAncestorOf(ringed);
        }
    }
    // The old view goes at once, not only when its deletion comes round.
    if (_content) {
        _content->hide();
        _content->deleteLater();
    }
    _content = nullptr;
    if (_call) {
        _call->hide();
        _call->deleteLater();
    }
    _action = nullptr;
    _retryRoom = nullptr;
    _shownRoomFailed = false;

    if (_failed) {
        _content = new ZKEmptyScreen5(
            {QStringLiteral("Oops! Nothing Here"), QStringLiteral("Looks like there is nothing to show here"),
             QStringLiteral("assets/core/empty_screen/19.png"), QStringLiteral("Ok"), QStringLiteral("Go back")},
            [] { Globals::app().bookingsStreamController.post(busMessage(BusAction::reload)); });
    } else if (_busy && !_checkingIn) {
        _content = new ProgressSpinner;
    } else {
        _content = _buildBooking();
    }
    _content->setParent(this);
    layout()->addWidget(_content);

    if (!_failed) {
        _call = new FloatingButton(
            PhoneGlyph::call, tr("Call"),
            [this] {
                detach(joinRoomPbx(_booking.room.sip_hostname, QStringLiteral("from _checkIn():"), true),
                       QStringLiteral("BookingDetail call"));
            },
            this);
        _call->setObjectName(QStringLiteral("bookingCall"));
        pinToCorner(_call, 10, 10);
        _call->show();
    }
    if (!_keepFocus)
        return;
    ButtonType1 *action = _action ? _action->button()->button() : nullptr;
    if (action && (action->focusPolicy() & Qt::TabFocus)) {
        _keepFocus = false;
        action->setFocus(_focusByKeys ? Qt::TabFocusReason : Qt::OtherFocusReason);
    } else if (QWidget *first = _busy ? nullptr : ZKFocus::firstControl(_content)) {
        _keepFocus = false;
        first->setFocus(_focusByKeys ? Qt::TabFocusReason : Qt::OtherFocusReason);
    } else {
        setFocus(Qt::OtherFocusReason);
    }
}

QWidget *BookingDetail::_buildBooking()
{
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("bookingDetailPage"));
    auto *sections = new QVBoxLayout(page);
    sections->setContentsMargins(16, 16, 16, 120);
    sections->setSpacing(40);
    sections->addWidget(_bookingStatusAndDetail());
    sections->addWidget(_basicDetail());
    sections->addWidget(_aboutBooking());
    sections->addWidget(_amenities());
    sections->addStretch(1);
    scroll->setWidget(page);
    QPalette p = scroll->viewport()->palette();
    p.setColor(QPalette::Window, ZKPalette::white);
    scroll->viewport()->setPalette(p);
    page->setPalette(p);
    return scroll;
}

QWidget *BookingDetail::_bookingStatusAndDetail()
{
    auto *panel = new ZKBox;
    panel->setObjectName(QStringLiteral("bookingStatusAndDetail"));
    panel->setFill(ZKPalette::lightFill);
    panel->setRadius(20);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(20);
    const std::optional<StatusLook> look = lookOf(_booking);
    if (look) {
        auto *chipText = new BaseText(look->chip, 16, {.color = look->colour});
        layout->addWidget(AppChip::makeChip2(chipText, bookingPalette::tint(look->colour)), 0, Qt::AlignLeft);
    }
    layout->addWidget(
        new BaseText(tr("Your booking number") + QStringLiteral(" : ") + _booking.id, 24, {.weight = 700}));
    auto *actionRow = new QWidget;
    auto *row = new QHBoxLayout(actionRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    if (look) {
        _action = new AppThemeButton(
            look->button, [this] { _onActionTapped(); }, !look->enabled || _actionRunning);
        _action->setObjectName(QStringLiteral("bookingAction"));
        _action->setFixedWidth(180);
        row->addWidget(_action);
        row->addWidget(new BaseText(look->beside, 14, {.weight = 300}), 1);
    }
    actionRow->setMinimumHeight(look ? 50 : 0);
    layout->addWidget(actionRow);
    // Checked in at the service, but the room's extension never came up:
    // the booking says so, and the join can be tried again.
    if (_booking.status == HotelBookingModel::checkedIn && _roomJoinFailed()) {
        _shownRoomFailed = true;
        auto *problem = new BaseText(tr("Could not connect to the room's phone (%1). Tap Try again to connect again.")
                                         .arg(_booking.room.sip_hostname),
                                     14, {.color = ZKPalette::red});
        problem->setObjectName(QStringLiteral("roomJoinProblem"));
        layout->addWidget(problem);
        // Greyed while the check-in still joins (its second attempt) or a retry runs.
        _retryRoom = new AppThemeButton(
            tr("Try again"), [this] { _retryRoomJoin(); }, _retryingRoom || _actionRunning);
        _retryRoom->setObjectName(QStringLiteral("retryRoomJoin"));
        _retryRoom->setFixedWidth(180);
        layout->addWidget(_retryRoom, 0, Qt::AlignLeft);
    }
    return panel;
}

QWidget *BookingDetail::_basicDetail()
{
    auto *place = new QWidget;
    auto *row = new QHBoxLayout(place);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new ZKIconWidget(ZKIcon::location, 18));
    row->addWidget(new BaseText(_hotel.address.address, 16, {.maxLines = 1, .overflow = TextOverflow::ellipsis}), 1);
    auto *rating = new ZKRatingAndReviewStyle2(_hotel.rating, _hotel.reviews, bookingPalette::tint(ZKPalette::accent));
    auto *box = column({new BaseText(_hotel.name, 20, {.weight = 900}), place}, 10);
    box->layout()->addWidget(rating);
    box->layout()->setAlignment(rating, Qt::AlignLeft);
    return box;
}

QWidget *BookingDetail::_aboutBooking()
{
    // The same rows for every booking: the service sends none of these.
    const QColor c = ZKPalette::slate;
    return column({new BaseText(tr("Booking detail"), 18, {.weight = 900}),
                   iconRow(new ZKIconWidget(ZKIcon::personOutline, 20, c), QStringLiteral("5 Adults, 2 Childs")),
                   iconRow(new MaterialGlyphView({kMoon}, 20, c), QStringLiteral("2 Days,  2 Nights")),
                   iconRow(new ZKIconWidget(ZKIcon::bed, 20, c), QStringLiteral("2 Delux rooms")),
                   iconRow(new ZKIconWidget(ZKIcon::calendar, 20, c),
                           QStringLiteral("Checkin - 15 Jan 10:00 Am - 17 Jan  Checkout - 12 AM"))},
                  12);
}

QWidget *BookingDetail::_amenities()
{
    auto *box = column({new BaseText(tr("Amenities"), 18, {.weight = 900})}, 12);
    auto *rows = new QWidget;
    rows->setObjectName(QStringLiteral("amenityRows"));
    auto *layout = new QVBoxLayout(rows);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const Amenities &a : _hotel.amenities)
        layout->addWidget(iconRow(new ZKIconWidget(ZKIcon::checkMark, 20, ZKPalette::accent), a.name, 30));
    rows->setFixedHeight(int(_hotel.amenities.size()) * 30);
    box->layout()->addWidget(rows);
    return box;
}
