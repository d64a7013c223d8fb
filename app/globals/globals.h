#pragma once

#include "app/globals/broadcast_stream.h"
#include "app/models/QvInboxModel.h"
#include "app/models/callkeep/CKIncomingCall.h"
#include "app/models/cart/mycart_model.h"
#include "app/models/deviceModel.h"
#include "app/models/loginModel.h"
#include "app/models/myContact/contactPhoneModel.h"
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
#include "base/json_read.h"
#include "base/ordered_map.h"
#include "platform/audio/tone_player.h"
#include "platform/network/network_info.h"
#include "platform/prefs/preferences.h"

#include <QDateTime>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class ImgCheckTimer;

// The process-wide state of the app. Every static is made on first use and
// kept for the whole run; the one instance, Globals::app(), carries the bus.
class Globals final {
public:
    // ---- the message bus: twelve streams, in this order ----
    BroadcastStream mainStreamController;
    BroadcastStream extensionsStreamController;
    BroadcastStream chatStreamController;
    BroadcastStream chatInboxStreamController;
    BroadcastStream campaignStreamController;
    BroadcastStream dialpadStreamController;
    BroadcastStream contactsStreamController;
    BroadcastStream homeStreamController;
    BroadcastStream callStreamController;
    BroadcastStream accountStreamController;
    BroadcastStream joinsStreamController;
    BroadcastStream bookingsStreamController;
    // The chat peer and the inbox row of the open conversation.
    QvContactModel chatContact;
    QvInboxModel chatInbox;

    static Globals &app();

    // ---- statics that belong to no single subsystem ----
    static inline QString currentExtensionsView = QStringLiteral("grid");
    static inline std::vector<int> ble_scans;
    static inline QDateTime selected_booking_checkin_date = QDateTime::currentDateTime();
    static inline QDateTime selected_booking_checkout_date = QDateTime::currentDateTime().addSecs(86400);
    static inline int selected_booking_index = -1;

    // ---- hotel booking: the flow's choices and position; never saved ----
    static inline MyCartModel my_cart;
    static inline HotelModel selected_booking_hotel = HotelModel::empty();
    static inline HotelRoomModel selected_booking_hotel_room = HotelRoomModel::empty();
    // The booking screen the flow's pages show, and the one before the last
    // step forward ("" after a step back); "" names none of the bookings
    // page's own screens, so it shows its list.
    static inline QString currentBookingScreen;
    static inline QString previousBookingScreen;
    // The bookings tab whose list is fetched and shown: 1 Upcoming, 2
    // Completed, 3 Cancelled.
    static inline int bookingsTabFilter = 1;

    // The preferences handle: none until initApp; saving is skipped while none.
    static inline platform::Preferences *prefs = nullptr;
    // Last connectivity result; unset until the start sequence's first check.
    static inline std::optional<platform::ConnectivityResult> connectivityResult;
    [[nodiscard]] static bool isOffline()
    {
        return connectivityResult && *connectivityResult == platform::ConnectivityResult::none;
    }

    // App-start switches: false and usable texts until the app-start answer sets them.
    static inline bool bookingEnabled = false;
    static inline bool bookingUseApp = false;
    static inline QString bookingUrl = QStringLiteral("https://www.quorvel.invalid/booking");
    static inline QString introTitle = QStringLiteral("Welcome to Quorvel");
    static inline QString defaultJoinHostname;

    // ---- network information, picture fetch ----
    static inline WifiModel wifi_info;
    static inline OrderedMap<QString, std::shared_ptr<class ImgCheckTimer>> _debounceTimers;
    static inline OrderedMap<QString, QDateTime> _lastFailedFetch;

    // Schedules the network lookup on the next turn and returns at once.
    static void getNetworkInfo();
    // The same lookup, awaited.
    [[nodiscard]] static QCoro::Task<void> getNetworkInfoFuture();
    // The address when a picture can be loaded from it, else none; one request
    // per address per 500 ms burst, none for 10 minutes after a failure.
    [[nodiscard]] static QCoro::Task<std::optional<QString>> getImgUrl(QString url);

    // ---- session, device and login ----
    // Declared in this order: each initialiser reads the ones above it.
    static inline std::shared_ptr<DeviceModel> device = DeviceModel::init(QString());
    static inline std::shared_ptr<SessionModel> session = SessionModel::init();
    static inline LoginModel login;

    // Opens the preferences, gives the device its id and restores the stored
    // session (or an empty one bound to the device). Never fails.
    [[nodiscard]] static QCoro::Task<void> initApp();
    // The password sign-in request: {"statusCode", "data"}; {"statusCode": 500,
    // "error"} on a failure (no whole answer within common::httpApiTimeout is
    // one); {"statusCode": 500} offline. Nothing of it is printed.
    [[nodiscard]] static QCoro::Task<Json> authenticate(QString username, QString password, QString email);
    // The "ble_scans" list of a sign-in answer when it has one (JsonReadError
    // when it is not a list of integers), and its console line "Hex list: [...]".
    static std::optional<std::vector<int>> bleScansOf(const Json &answer);
    static QString hexList(const std::vector<int> &values);
    // The account action "LOGOUT", then an empty session. Offline or when the
    // request fails, only the server call is skipped: the session still ends.
    [[nodiscard]] static QCoro::Task<void> httpLogout();
    // Back to the state without joins: no selected account, no joins, an empty
    // selected join and extension, and an empty session bound to the device,
    // saved. The accounts, the call maps and the login stay.
    [[nodiscard]] static QCoro::Task<void> resetSession();
    // Counts the sessions of this run; a logout starts the next. Work that
    // awaits takes it at its start and drops what it would change once it
    // differs: a join answering after a logout must not bring the previous
    // user's accounts back.
    static inline quint64 sessionGeneration = 0;
    [[nodiscard]] static bool sessionChangedSince(quint64 generation) { return generation != sessionGeneration; }
    // Ends the session's accounts: a new session generation, every account
    // (the selected one too) leaves (SipModel::leave), none is listed and none
    // is selected.
    static void leaveAllSips();

    // ---- push messages and the incoming-call bridge ----
    static inline bool callkeepSetupDone = false;
    // Loads the stored session, or makes an empty one, when none is held.
    [[nodiscard]] static QCoro::Task<void> createSessionINeeded();
    // Reports an incoming call to the central API as acknowledged.
    [[nodiscard]] static QCoro::Task<void> httpUpdateCallKeepAckedOrReject(QString uuid);

    // ---- small utilities ----
    static bool toBool(const Json &value);
    static bool toBool(const QString &value);
    static Json dbugFormat(const QString &id, const QString &message, const QString &uuid);
    static QString displayBadgeIntToString(qint64 count);
    [[nodiscard]] static QCoro::Task<void> handleDisplaySearchExtension();

    // ---- PBX joins and their selection ----
    // Joins by host name, in the central API's order.
    static inline OrderedMap<QString, std::shared_ptr<SipJoinModel>> sip_joins;
    static inline std::shared_ptr<SipJoinModel> sipjoinSelected = SipJoinModel::init();
    // The directory record of the selected account; unset until first written.
    static inline std::optional<ExtensionModel> selectedExten;
    // The SIP accounts of all joins; an account belongs to the join of its sip_server.
    static inline std::vector<std::shared_ptr<SipModel>> sips;
    static inline std::shared_ptr<SipModel> sipSelected = std::make_shared<SipModel>();

    // Pings every account's server, starts its app WebSocket, reports the app
    // awake and registers it; all at once, done when the slowest is done.
    [[nodiscard]] static QCoro::Task<void> registerAllSipsIfNeeded();
    // The directory record of the selected account, or none.
    [[nodiscard]] static QCoro::Task<std::optional<ExtensionModel>> getSelectedExten();
    // Joins and selects a join; true when it could be joined and selected.
    [[nodiscard]] static QCoro::Task<bool> showExtensions(std::shared_ptr<SipJoinModel> join);
    [[nodiscard]] static QCoro::Task<void> disconnectExtension(QString hostname);

    // ---- PBX directory ----
    static inline std::vector<SipChannelModel> sip_channels;
    static inline MoreExtensionsModel more_extensions;
    static inline MoreExtensionsModel more_extensions_system;
    static inline MoreQvUsersModel more_users;

    // The account's phone contacts on the central API: the list, or none.
    [[nodiscard]] static QCoro::Task<std::optional<std::vector<ContactPhoneModel>>> httpGetContactPhoneList();
    [[nodiscard]] static QCoro::Task<bool> httpUpsertContactPhone(ContactPhoneModel contact);

    // ---- SIP calls and tones ----
    // Outgoing calls by uuid, incoming ones by SIP Call-ID, the bridge's calls
    // by uuid (nothing adds to these on this platform), and pending attended
    // transfers by the target's number.
    static inline OrderedMap<QString, std::shared_ptr<CallModel>> outgoingCalls;
    static inline OrderedMap<QString, std::shared_ptr<CallModel>> sip_incoming_calls;
    static inline OrderedMap<QString, std::shared_ptr<CKIncomingCall>> ck_incoming_calls;
    static inline OrderedMap<QString, AttendedTransferModel> attendedTransfers;

    // Dials a typed number on the selected account: "+", "(" and ")" and the
    // outer blanks go; the directory page, then the selected join's PBX, else
    // a bare record gives the extension. The new record, or none when nothing
    // was dialled (errors are printed and give none).
    [[nodiscard]] static QCoro::Task<std::shared_ptr<CallModel>> doDial(QString number, bool hasVideo);
    // As doDial, audio only, for the target of an attended transfer of the
    // call whose window has uuid.
    [[nodiscard]] static QCoro::Task<std::shared_ptr<CallModel>> doDialTransfer(QString number, QString uuid);
    // Dials a directory extension on sip, audio only, unless it is on hold.
    [[nodiscard]] static QCoro::Task<void> doDialExtension(std::shared_ptr<SipModel> sip, ExtensionModel extension);
    // The number as doDial dials it.
    [[nodiscard]] static QString normalizeNumber(const QString &number);
    // The app's close: every call of every account ends (BYE, CANCEL or a
    // refusal, as its state asks) and every registered account unregisters;
    // done when the registrar has answered them all, at most after limit.
    [[nodiscard]] static QCoro::Task<void> endCallsAndUnregister(std::chrono::milliseconds limit);

    // The central API's "GET_INCOMING_CALL_INFO": the record on status 200,
    // else none; reading failures and transport errors reach the caller.
    [[nodiscard]] static QCoro::Task<std::shared_ptr<CallModel>> httpGetIncomingCallInfo(QString uuid);

    // The two tone players, made when first used; each plays once, no loop.
    static platform::TonePlayer &playerRingTone();
    static platform::TonePlayer &playerMessageTone();
    static void playRingToneIfNeeded();
    static void stopRingtoneIfNeeded();
    static void playMessageToneIfNeeded();

private:
    Globals() = default;
};

// Renews the stored session with the account action "AUTH_WITH_SAVED_SESSION".
// Gives the new session (saved, not yet made Globals::session), or none when
// offline or when no session id is held; raises "818: Login failed!" when the
// server refuses.
[[nodiscard]] QCoro::Task<std::shared_ptr<SessionModel>> authenticateWithSavedSession();
