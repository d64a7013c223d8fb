#pragma once

#include "app/globals/broadcast_stream.h"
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

class AttendedTransferModel;
class CallModel;
class CKIncomingCall;
class ContactPhoneModel;
class DeviceModel;
class ExtensionModel;
class HotelModel;
class HotelRoomModel;
class ImgCheckTimer;
class LoginModel;
class MoreExtensionsModel;
class MyCartModel;
class MoreQvUsersModel;
class QvContactModel;
class QvInboxModel;
class QvUserModel;
class SessionModel;
class SipChannelModel;
class SipJoinModel;
class SipModel;
class WifiModel;
struct GlobalsState;

// How Globals::joinAndSelect selects a join.
struct JoinSelect {
    // Which account goes with the join: none (the selected one stays), the
    // join's first, its first unless the selected one is that account, or the
    // one with `extension` as its auth_user on the join's host.
    enum class Account { none, first, firstIfOther, named };
    // How the selection waits for other selections of the same join.
    enum class Others {
        ignore,
        count,   // counts as one under way, so that the shell's own selection gives way
        giveWay, // gives way (selects nothing) when one is under way once the user is fetched
    };
    enum class Registration { none, started, awaited };

    QString from; // the join's console tag
    Account account = Account::first;
    QString extension = {};
    bool approve = true;    // the join is marked APPROVED before it is joined
    bool loadExten = false; // the account's directory record becomes selectedExten
    Others others = Others::ignore;
    Registration registration = Registration::started;
    bool announce = true; // "joined" on the home stream once selected
};

// How Globals::joinAndSelect ended.
enum class JoinSelected {
    selected,
    sessionChanged, // the session ended or changed on the way: nothing more happened
    unavailable,    // the join is not connected
    unusable,       // the own user could not be fetched, or another selection took over
    noAccount,      // the named account is not listed: the join is selected, nothing saved
};

// The process-wide state of the app. Each mutable static names a field of the
// one GlobalsState (app/globals/globals_state.h), so resetForTests() gives
// them all their start values at once; the one instance, Globals::app(),
// carries the bus.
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
    // Not a stream of the bus: "join_state" when a join fails or comes back,
    // or the joins list fails or loads, for the pages that show it.
    BroadcastStream joinStateChanged;
    // The chat peer and the inbox row of the open conversation.
    QvContactModel &chatContact;
    QvInboxModel &chatInbox;

    static Globals &app();

    // The process state behind every mutable value below (timings included).
    static GlobalsState &state();
    // A fresh process state for the next test: every value below (and the
    // shell's, and the timings) back to its start value, the session
    // generation moved on so that work still running from before drops what
    // it would change. Every static that registered with processReset
    // (base/process_reset.h) comes back too, the platform registries among
    // them, so a test installs its fakes after the reset. Work started with
    // processReset::detachAwaited ends first. The bus and its listeners stay:
    // they belong to the pages that subscribed.
    static void resetForTests();

    // ---- statics that belong to no single subsystem ----
    static QString &currentExtensionsView;
    static std::vector<int> &ble_scans;
    static QDateTime &selected_booking_checkin_date;
    static QDateTime &selected_booking_checkout_date;
    static int &selected_booking_index;

    // ---- hotel booking: the flow's choices and position; never saved ----
    static MyCartModel &my_cart;
    static HotelModel &selected_booking_hotel;
    static HotelRoomModel &selected_booking_hotel_room;
    // The booking screen the flow's pages show, and the one before the last
    // step forward ("" after a step back); "" names none of the bookings
    // page's own screens, so it shows its list.
    static QString &currentBookingScreen;
    static QString &previousBookingScreen;
    // The bookings tab whose list is fetched and shown: 1 Upcoming, 2
    // Completed, 3 Cancelled.
    static int &bookingsTabFilter;

    // The preferences handle: none until initApp; saving is skipped while none.
    static platform::Preferences *&prefs;
    // Last connectivity result; unset until the start sequence's first check.
    static std::optional<platform::ConnectivityResult> &connectivityResult;
    [[nodiscard]] static bool isOffline()
    {
        return connectivityResult && *connectivityResult == platform::ConnectivityResult::none;
    }

    // App-start switches: false and usable texts until the app-start answer sets them.
    static bool &bookingEnabled;
    static bool &bookingUseApp;
    static QString &bookingUrl;
    static QString &introTitle;
    static QString &defaultJoinHostname;

    // ---- network information, picture fetch ----
    static WifiModel &wifi_info;
    static OrderedMap<QString, std::shared_ptr<ImgCheckTimer>> &_debounceTimers;
    static OrderedMap<QString, QDateTime> &_lastFailedFetch;

    // Schedules the network lookup on the next turn and returns at once.
    static void getNetworkInfo();
    // The same lookup, awaited.
    [[nodiscard]] static QCoro::Task<void> getNetworkInfoFuture();
    // The address when a picture can be loaded from it, else none; one request
    // per address per 500 ms burst, none for 10 minutes after a failure.
    [[nodiscard]] static QCoro::Task<std::optional<QString>> getImgUrl(QString url);

    // ---- session, device and login ----
    static std::shared_ptr<DeviceModel> &device;
    static std::shared_ptr<SessionModel> &session;
    static LoginModel &login;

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
    // The steps of a session as the screens take them. The name and password
    // the sign-in form shows next (the sign-in page keeps no email as a name).
    static void noteSignInForm(const QString &username, const QString &password);
    // A successful sign-in's values become the process's: the default join and
    // the scan list when the answer has them (the list's "Hex list" line), the
    // session saved and held, the login marked signed in, and a new login
    // token saved when the answer has one that differs.
    [[nodiscard]] static QCoro::Task<void> beginSession(std::shared_ptr<SessionModel> session,
                                                        std::optional<QString> defaultJoinHostname,
                                                        std::optional<std::vector<int>> scans,
                                                        std::optional<QString> loginToken);
    // The renewed stored session (an empty one when none came) becomes the
    // session, bound to the device, saved.
    [[nodiscard]] static QCoro::Task<void> adoptRenewedSession(std::shared_ptr<SessionModel> renewed);
    static void noteConnectivity(platform::ConnectivityResult result);
    // A logout after its first step: the server told, the preferences
    // cleared, the session reset and the login forgotten but for its name,
    // then the last step (endLogout).
    [[nodiscard]] static QCoro::Task<void> endSession();
    // The account action "LOGOUT", then an empty session. Offline or when the
    // request fails, only the server call is skipped: the session still ends.
    [[nodiscard]] static QCoro::Task<void> httpLogout();
    // Back to the state without joins: no account (each one left), no selected
    // account, no joins, an empty selected join and extension, and an empty
    // session bound to the device, saved. The call maps and the login stay.
    [[nodiscard]] static QCoro::Task<void> resetSession();
    // Counts the sessions of this run; a logout starts the next. Work that
    // awaits takes it at its start and drops what it would change once it
    // differs: a join answering after a logout must not bring the previous
    // user's accounts back.
    static quint64 &sessionGeneration;
    // True from the first step of a logout to its end: the session is ending,
    // and nothing of it (a join, a key fetch, a registration) may start, nor
    // go on past its next await.
    static bool &sessionClosing;
    [[nodiscard]] static bool sessionChangedSince(quint64 generation)
    {
        return generation != sessionGeneration || sessionClosing;
    }
    // Ends the session's accounts: a new session generation, every account
    // (the selected one too) leaves (SipModel::leave), none is listed and none
    // is selected.
    static void leaveAllSips();
    // Logout's first and last steps. The first closes the session (see
    // sessionClosing) and ends its accounts; the last ends whatever account
    // came up meanwhile, starts the next generation and opens the way for the
    // next sign-in.
    static void beginLogout();
    static void endLogout();
    // The booking's cart, dates, hotel, room and screens back to their start values.
    static void resetBookingState();

    // ---- push messages and the incoming-call bridge ----
    static bool &callkeepSetupDone;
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
    static OrderedMap<QString, std::shared_ptr<SipJoinModel>> &sip_joins;
    static std::shared_ptr<SipJoinModel> &sipjoinSelected;
    // The directory record of the selected account; unset until first written.
    static std::optional<ExtensionModel> &selectedExten;
    // The SIP accounts of all joins; an account belongs to the join of its sip_server.
    static std::vector<std::shared_ptr<SipModel>> &sips;
    static std::shared_ptr<SipModel> &sipSelected;

    // Pings every account's server, starts its app WebSocket, reports the app
    // awake and registers it; all at once, done when the slowest is done.
    [[nodiscard]] static QCoro::Task<void> registerAllSipsIfNeeded();
    // The directory record of the selected account, or none.
    [[nodiscard]] static QCoro::Task<std::optional<ExtensionModel>> getSelectedExten();
    // Joins and selects a join; true when it could be joined and selected.
    [[nodiscard]] static QCoro::Task<bool> showExtensions(std::shared_ptr<SipJoinModel> join);
    // The one way to select a join: join it, fetch the own user there, select
    // the join and an account, save the selection, register, announce. Every
    // step after an await goes on only in the session it started in.
    [[nodiscard]] static QCoro::Task<JoinSelected> joinAndSelect(std::shared_ptr<SipJoinModel> join, JoinSelect how);
    // The selection steps of joinAndSelect for a join that needs no joining
    // (how.from, how.approve and how.others do not apply).
    [[nodiscard]] static QCoro::Task<JoinSelected> selectJoin(std::shared_ptr<SipJoinModel> join, JoinSelect how);
    // Selects the join; with an account, selects it too, saves the selection
    // and, with registerAll, registers every account without waiting.
    static void selectJoinAndAccount(const std::shared_ptr<SipJoinModel> &join,
                                     const std::shared_ptr<SipModel> &account, bool registerAll);
    // The last approved join that has an account is selected with its first
    // account; with none, the selection stays.
    static void selectLastApprovedJoin();
    // Selects the account alone, as the user's pick in the shell: nothing is
    // saved or registered, the join follows when the shell rebuilds.
    static void selectAccount(const std::shared_ptr<SipModel> &account);
    // No join is selected.
    static void clearJoinSelection();
    [[nodiscard]] static QCoro::Task<void> disconnectExtension(QString hostname);

    // ---- PBX directory ----
    static std::vector<SipChannelModel> &sip_channels;
    static MoreExtensionsModel &more_extensions;
    static MoreExtensionsModel &more_extensions_system;
    static MoreQvUsersModel &more_users;
    // The lists the directory pages show are filled here: the join's
    // extensions (none while they load), the entries every PBX has, and the
    // join's users.
    static void setMoreExtensions(const std::vector<ExtensionModel> &items);
    static void setSystemExtensions(const std::vector<ExtensionModel> &items);
    static void setMoreUsers(const std::vector<QvUserModel> &items);
    // The busy flag of the directory's first extension of that number; false
    // when the directory has none.
    static bool markExtensionOnHold(const QString &number, bool onHold);

    // The account's phone contacts on the central API: the list, or none.
    [[nodiscard]] static QCoro::Task<std::optional<std::vector<ContactPhoneModel>>> httpGetContactPhoneList();
    [[nodiscard]] static QCoro::Task<bool> httpUpsertContactPhone(ContactPhoneModel contact);

    // ---- SIP calls and tones ----
    // Outgoing calls by uuid, incoming ones by SIP Call-ID, the bridge's calls
    // by uuid (nothing adds to these on this platform), and pending attended
    // transfers by the target's number.
    static OrderedMap<QString, std::shared_ptr<CallModel>> &outgoingCalls;
    static OrderedMap<QString, std::shared_ptr<CallModel>> &sip_incoming_calls;
    static OrderedMap<QString, std::shared_ptr<CKIncomingCall>> &ck_incoming_calls;
    static OrderedMap<QString, AttendedTransferModel> &attendedTransfers;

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
    Globals();
};

// Renews the stored session with the account action "AUTH_WITH_SAVED_SESSION".
// Gives the new session (saved, not yet made Globals::session), or none when
// offline or when no session id is held; raises "818: Login failed!" when the
// server refuses.
[[nodiscard]] QCoro::Task<std::shared_ptr<SessionModel>> authenticateWithSavedSession();
