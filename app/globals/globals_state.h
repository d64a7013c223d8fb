#pragma once

#include "app/globals/timings.h"
#include "app/models/QvInboxModel.h"
#include "app/models/callkeep/CKIncomingCall.h"
#include "app/models/cart/mycart_model.h"
#include "app/models/deviceModel.h"
#include "app/models/loginModel.h"
#include "app/models/myPhone/extensionModel.h"
#include "app/models/myPhone/moreExtensionsModel.h"
#include "app/models/myPhone/moreQvUsersModel.h"
#include "app/models/myPhone/sipChannelModel.h"
#include "app/models/qvContactModel.h"
#include "app/models/sessionModel.h"
#include "app/models/sip/attendedTransferModel.h"
#include "app/models/sip/callModel.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/models/sip/sipModel.h"
#include "app/models/wifiModel.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/hotel_model.h"
#include "base/ordered_map.h"
#include "platform/network/network_info.h"
#include "platform/sip/backoff.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

class ImgCheckTimer;
namespace platform {
class Preferences;
}

// What the home shell keeps between its builds: the page under Home
// ("extensions", "search", "dialpad", "contacts", "joins"; none counts as the
// grid), the booking page mode (1 after "show_add_booking"), and the
// extension number last shown by the phone status.
// Failed joins are joined again after waits that grow (SipJoinModel::rejoinFailed).
struct JoinRetryState {
    platform::sip::Backoff backoff;
    platform::sip::Backoff listBackoff;
    // Made at the first failure; its end joins the failed joins again.
    std::shared_ptr<QTimer> timer;
    // The last load of the joins list failed (no answer, an error, offline).
    bool joinsListFailed = false;
    // How often each host was left (disconnected, removed, dropped by the
    // server) in this run: a join answer that comes after a leave of its
    // host is not taken.
    QHash<QString, quint64> leaves;
};

struct ShellState {
    std::optional<QString> homeSubView;
    int bookingScreenMode = 0;
    QString selectedExtensionNumber;
};

// The booking of the signed-in user: its dates, cart, hotel, room and
// screens. A logout puts back these start values.
struct BookingState {
    QDateTime selected_booking_checkin_date = QDateTime::currentDateTime();
    QDateTime selected_booking_checkout_date = QDateTime::currentDateTime().addSecs(86400);
    int selected_booking_index = -1;

    MyCartModel my_cart;
    HotelModel selected_booking_hotel = HotelModel::empty();
    HotelRoomModel selected_booking_hotel_room = HotelRoomModel::empty();
    QString currentBookingScreen;
    QString previousBookingScreen;
    int bookingsTabFilter = 1;
};

// Every mutable value of the process, with the value it has at start. There
// is one, Globals::state(); Globals and the shell reach its fields under their
// own names (Globals::sips is sips here), so a reset of this one value is a
// fresh start for all of them. What Globals.h says of a field holds here.
struct GlobalsState {
    // The session is bound to this state's device, as SessionModel::init()
    // binds it to Globals::device; that cannot be called while the state is
    // being made.
    GlobalsState();

    // The chat peer and the inbox row of the open conversation.
    QvContactModel chatContact;
    QvInboxModel chatInbox;

    QString currentExtensionsView = QStringLiteral("grid");
    std::vector<int> ble_scans;
    BookingState booking;

    platform::Preferences *prefs = nullptr;
    std::optional<platform::ConnectivityResult> connectivityResult;

    bool bookingEnabled = false;
    bool bookingUseApp = false;
    QString bookingUrl = QStringLiteral("https://www.quorvel.invalid/booking");
    QString introTitle = QStringLiteral("Welcome to Quorvel");
    QString defaultJoinHostname;

    WifiModel wifi_info;
    OrderedMap<QString, std::shared_ptr<ImgCheckTimer>> _debounceTimers;
    OrderedMap<QString, QDateTime> _lastFailedFetch;

    std::shared_ptr<DeviceModel> device = DeviceModel::init(QString());
    std::shared_ptr<SessionModel> session;
    LoginModel login;
    quint64 sessionGeneration = 0;
    bool sessionClosing = false;

    bool callkeepSetupDone = false;

    OrderedMap<QString, std::shared_ptr<SipJoinModel>> sip_joins;
    std::shared_ptr<SipJoinModel> sipjoinSelected = SipJoinModel::init();
    std::optional<ExtensionModel> selectedExten;
    std::vector<std::shared_ptr<SipModel>> sips;
    std::shared_ptr<SipModel> sipSelected = std::make_shared<SipModel>();

    std::vector<SipChannelModel> sip_channels;
    MoreExtensionsModel more_extensions;
    MoreExtensionsModel more_extensions_system;
    MoreQvUsersModel more_users;

    OrderedMap<QString, std::shared_ptr<CallModel>> outgoingCalls;
    OrderedMap<QString, std::shared_ptr<CallModel>> sip_incoming_calls;
    OrderedMap<QString, std::shared_ptr<CKIncomingCall>> ck_incoming_calls;
    OrderedMap<QString, AttendedTransferModel> attendedTransfers;

    Timings timings;
    ShellState shell;
    JoinRetryState joinRetry;
};
