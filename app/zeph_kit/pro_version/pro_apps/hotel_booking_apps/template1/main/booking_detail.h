#pragma once

#include "app/globals/broadcast_stream.h"
#include "app/globals/coalescedBuild.h"
#include "app/ui/components/floatingButton.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/app_theme_button.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/booking_model.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/hotel_model.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

// One booking of the signed-in user with its hotel, inside the bookings
// page: its status and the action the status allows. Check-in joins the PBX
// that serves the booked room and shows its directory; check-out leaves that
// PBX; the call button joins it at any status. A check-in or check-out
// whose answer was lost or unreadable reads the booking again, and a room
// whose PBX could not be joined says so with a way to try again.
class BookingDetail final : public QWidget {
    Q_OBJECT
public:
    explicit BookingDetail(QString bookingId, QWidget *parent = nullptr);

    const QString bookingId;

    [[nodiscard]] bool isBusy() const { return _busy; }
    [[nodiscard]] bool hasFailed() const { return _failed; }
    [[nodiscard]] const HotelBookingModel &booking() const { return _booking; }
    [[nodiscard]] const HotelModel &hotel() const { return _hotel; }
    // The status's action button, or null when the status has none or the
    // page shows no booking.
    [[nodiscard]] AppThemeButton *actionButton() const { return _action; }
    // Null while the page shows its empty screen.
    [[nodiscard]] FloatingButton *callButton() const { return _call; }
    // The "Try again" of a checked-in room whose PBX join failed, else null.
    [[nodiscard]] AppThemeButton *retryRoomButton() const { return _retryRoom; }

private:
    // What a load does besides showing the booking: at the opening a failure
    // shows the empty screen; after an action whose outcome is unknown the
    // page keeps its booking on a failure, and the room's PBX follows the
    // status read (joined and shown after a check-in, left after a check-out).
    enum class LoadFor { opening, lostCheckIn, lostCheckOut };
    void _reload(LoadFor why = LoadFor::opening);
    [[nodiscard]] QCoro::Task<void> _load(LoadFor why);
    void _showFailed();
    void _checkIn();
    void _checkOut();
    // Sends the booking action (CHECKIN, CHECKOUT) for the shown booking and
    // hands its answer to `answered` while the page lives. A request or a
    // step that fails shows the hotel error. Afterwards the page is idle and
    // rebuilt, unless `answered` gave true: it has started a reload.
    using AnswerStep = QCoro::Task<bool> (BookingDetail::*)(Json answer);
    [[nodiscard]] QCoro::Task<void> _sendBookingAction(const char *action, AnswerStep answered);
    [[nodiscard]] QCoro::Task<bool> _checkedIn(Json answer);
    [[nodiscard]] QCoro::Task<bool> _checkedOut(Json answer);
    void _onActionTapped();
    // The room's PBX is held and its last join failed.
    [[nodiscard]] bool _roomJoinFailed() const;
    void _retryRoomJoin();
    // A join came up or failed: the room's may be the one.
    void _onJoinState();
    // Joins the booked room's PBX when no join of it is held; with show, then
    // selects it and shows its directory ("joined").
    [[nodiscard]] QCoro::Task<void> _joinRoomPbx(QString tag, bool show);

    void _rebuild();
    QWidget *_buildBooking();
    QWidget *_bookingStatusAndDetail();
    QWidget *_basicDetail();
    QWidget *_aboutBooking();
    QWidget *_amenities();

    bool _busy = true;
    // A check-in or check-out is under way: its button takes no tap. During
    // a check-in the booking stays on screen, its button greyed.
    bool _actionRunning = false;
    bool _checkingIn = false;
    bool _failed = false;
    bool _retryingRoom = false;
    // Whether the view built last showed the room's join as failed.
    bool _shownRoomFailed = false;
    // The focus was in the page when its view was last made anew, and came
    // there by keys: the next view gives it to its action.
    bool _keepFocus = false;
    bool _focusByKeys = false;
    HotelModel _hotel = HotelModel::empty();
    HotelBookingModel _booking = HotelBookingModel::empty();

    QWidget *_content = nullptr;
    QPointer<AppThemeButton> _action;
    QPointer<FloatingButton> _call;
    QPointer<AppThemeButton> _retryRoom;
    BroadcastStream::Subscription _joinState;
    CoalescedBuild _build{this, [this] { _rebuild(); }};
};
