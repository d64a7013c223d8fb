#include "app/globals/globals_state.h"

#include "app/globals/common.h"
#include "app/globals/globals.h"
#include "app/globals/imgCheckTimer.h"
#include "app/globals/wssclient.h"
#include "app/handlers/notification_handler.h"
#include "app/models/sip/sipModel.h"
#include "base/process_reset.h"

#include <utility>

GlobalsState::GlobalsState() : session(std::make_shared<SessionModel>())
{
    session->device = device;
}

GlobalsState &Globals::state()
{
    static GlobalsState *instance = new GlobalsState();
    return *instance;
}

void Globals::resetForTests()
{
    // Work that a view left running when it went (the shell's start joins)
    // ends against the state and the peers it began with, not in the next
    // test's.
    processReset::settle(std::chrono::seconds(5));
    const quint64 generation = state().sessionGeneration;
    {
        // The old values go only once the new ones are in place: a record
        // that looks at the state while it is destroyed sees the fresh one.
        GlobalsState old = std::exchange(state(), GlobalsState());
        state().sessionGeneration = generation + 1;
        // The old accounts leave: work still under way that holds one (a
        // registration waiting for the start of another) hears that it
        // ended, instead of waiting with it for as long as the process lives.
        for (const std::shared_ptr<SipModel> &sip : old.sips)
            sip->leave();
    }
    // Then the statics of every layer, the platform registries with them:
    // the accounts and calls above left while their fakes still lived.
    processReset::run();
}

void Globals::resetBookingState()
{
    state().booking = BookingState();
}

Globals::Bus::Bus() : chatContact(state().chatContact), chatInbox(state().chatInbox) {}

// clang-format off
QString &Globals::currentExtensionsView = state().currentExtensionsView;
std::vector<int> &Globals::ble_scans = state().ble_scans;
QDateTime &Globals::selected_booking_checkin_date = state().booking.selected_booking_checkin_date;
QDateTime &Globals::selected_booking_checkout_date = state().booking.selected_booking_checkout_date;
int &Globals::selected_booking_index = state().booking.selected_booking_index;
MyCartModel &Globals::my_cart = state().booking.my_cart;
HotelModel &Globals::selected_booking_hotel = state().booking.selected_booking_hotel;
HotelRoomModel &Globals::selected_booking_hotel_room = state().booking.selected_booking_hotel_room;
QString &Globals::currentBookingScreen = state().booking.currentBookingScreen;
QString &Globals::previousBookingScreen = state().booking.previousBookingScreen;
int &Globals::bookingsTabFilter = state().booking.bookingsTabFilter;
platform::Preferences *&Globals::prefs = state().prefs;
std::optional<platform::ConnectivityResult> &Globals::connectivityResult = state().connectivityResult;
bool &Globals::bookingEnabled = state().bookingEnabled;
bool &Globals::bookingUseApp = state().bookingUseApp;
QString &Globals::bookingUrl = state().bookingUrl;
QString &Globals::introTitle = state().introTitle;
QString &Globals::defaultJoinHostname = state().defaultJoinHostname;
WifiModel &Globals::wifi_info = state().wifi_info;
OrderedMap<QString, std::shared_ptr<ImgCheckTimer>> &Globals::_debounceTimers = state()._debounceTimers;
OrderedMap<QString, QDateTime> &Globals::_lastFailedFetch = state()._lastFailedFetch;
std::shared_ptr<DeviceModel> &Globals::device = state().device;
std::shared_ptr<SessionModel> &Globals::session = state().session;
LoginModel &Globals::login = state().login;
quint64 &Globals::sessionGeneration = state().sessionGeneration;
bool &Globals::sessionClosing = state().sessionClosing;
bool &Globals::callkeepSetupDone = state().callkeepSetupDone;
OrderedMap<QString, std::shared_ptr<SipJoinModel>> &Globals::sip_joins = state().sip_joins;
std::shared_ptr<SipJoinModel> &Globals::sipjoinSelected = state().sipjoinSelected;
std::optional<ExtensionModel> &Globals::selectedExten = state().selectedExten;
std::vector<std::shared_ptr<SipModel>> &Globals::sips = state().sips;
std::shared_ptr<SipModel> &Globals::sipSelected = state().sipSelected;
std::vector<SipChannelModel> &Globals::sip_channels = state().sip_channels;
MoreExtensionsModel &Globals::more_extensions = state().more_extensions;
MoreExtensionsModel &Globals::more_extensions_system = state().more_extensions_system;
MoreQvUsersModel &Globals::more_users = state().more_users;
OrderedMap<QString, std::shared_ptr<CallModel>> &Globals::outgoingCalls = state().outgoingCalls;
OrderedMap<QString, std::shared_ptr<CallModel>> &Globals::sip_incoming_calls = state().sip_incoming_calls;
OrderedMap<QString, std::shared_ptr<CKIncomingCall>> &Globals::ck_incoming_calls = state().ck_incoming_calls;
OrderedMap<QString, AttendedTransferModel> &Globals::attendedTransfers = state().attendedTransfers;

std::chrono::milliseconds &common::accountTimeout = Globals::state().timings.accountTimeout;
std::chrono::milliseconds &common::httpApiTimeout = Globals::state().timings.httpApiTimeout;
std::chrono::milliseconds &common::pbxApiTimeout = Globals::state().timings.pbxApiTimeout;
std::chrono::milliseconds &WSClient::startDelay = Globals::state().timings.wsStartDelay;
std::chrono::milliseconds &WSClient::retryDelay = Globals::state().timings.wsRetryDelay;
std::chrono::milliseconds &SipModel::registrationWait = Globals::state().timings.registrationWait;
std::chrono::milliseconds &SipModel::captureRetryDelay = Globals::state().timings.captureRetryDelay;
std::chrono::milliseconds &SipJoinModel::disconnectReloadDelay = Globals::state().timings.disconnectReloadDelay;
std::chrono::milliseconds &notification_handler::ackDelay = Globals::state().timings.pushAckDelay;
// clang-format on
