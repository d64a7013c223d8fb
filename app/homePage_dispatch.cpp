// The home stream's one listener: every page asks the shell for a page
// switch, a call window, a join change or a status text here.
#include "app/homePage.h"

#include "app/callWindows.h"
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/globals.h"
#include "app/globals/logger.h"
#include "app/models/sip/callModel.h"
#include "app/models/sip/sipJoinModel.h"
#include "base/async.h"
#include "base/console.h"
#include "platform/window/window_manager.h"

#include <QPointer>

namespace {

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QCoro::Task<void> showAndFocusWindow()
{
    platform::WindowManager *window = platform::windowManager();
    if (!window)
        co_return;
    co_await window->show();
    co_await window->focus();
}

} // namespace

void HomePageWidget::_attachStreamListener()
{
    if (_homeSubscription)
        return;
    try {
        _homeSubscription =
            Globals::app().homeStreamController.listen([this](const QString &text) { handleHomeMessage(text); },
                                                       [] { print(QStringLiteral("548: Some Error1")); });
    } catch (const std::exception &e) {
        print(QStringLiteral("3690: _homePageWidgetState _attachStreamListener ex= ") + QString::fromUtf8(e.what()));
    }
}

void HomePageWidget::handleHomeMessage(const QString &text)
{
    print(QStringLiteral("+++++++++++++++++++ 1549: homePage _attachStreamListener(data = ") + text + QLatin1Char(')'));
    const BusMessage message = BusMessage::parse(text);
    const QString action = message.action();
    const QString uuid = message.value(BusKey::uuid);
    using namespace BusAction;

    auto snack = [this, &message](const char *suffix) {
        showSnack(message.value(BusKey::address) + QString::fromUtf8(suffix));
    };
    auto ownUser = [] { return &Globals::sipjoinSelected->myQvUser; };

    if (action == updatebadge || action == registerstate || action == reload) {
        rebuild();
    } else if (action == loaded || action == loading) {
        isLoading = false;
        rebuild();
    } else if (action == reload_bookings) {
        selectedMenuIndex = Menu::bookings;
        rebuild();
        BroadcastStream *bookings = &Globals::app().bookingsStreamController;
        QTimer::singleShot(reloadBookingsDelay, bookings,
                           [bookings] { bookings->post(busMessage(BusAction::reload_bookings)); });
    } else if (action == reload_hotel_detail) {
        selectedMenuIndex = Menu::bookings;
        rebuild();
    } else if (action == new_message_available) {
        Globals::playMessageToneIfNeeded();
        if (!ownUser()->username.isEmpty()) {
            ownUser()->unreadmessages += 1;
            rebuild();
        }
    } else if (action == reset_unread) {
        if (!ownUser()->username.isEmpty()) {
            ownUser()->unreadmessages = 0;
            rebuild();
        }
    } else if (action == show_extensions) {
        selectedMenuIndex = Menu::home;
        homeSubView = QStringLiteral("extensions");
        Globals::app().extensionsStreamController.post(busMessage(reload));
        rebuild();
    } else if (action == show_booking) {
        selectedMenuIndex = Menu::bookings;
        bookingScreenMode = 0;
        rebuild();
    } else if (action == show_joins) {
        Globals::app().joinsStreamController.post(busMessage(reload));
        selectedMenuIndex = Menu::home;
        homeSubView = QStringLiteral("joins");
        rebuild();
    } else if (action == show_contacts) {
        Globals::app().contactsStreamController.post(busMessage(reload));
        selectedMenuIndex = Menu::home;
        homeSubView = QStringLiteral("contacts");
        rebuild();
    } else if (action == dialpad) {
        selectedMenuIndex = Menu::home;
        homeSubView = QStringLiteral("dialpad");
        rebuild();
    } else if (action == dial) {
        const QString number = message.value(BusKey::number);
        const bool video = Globals::toBool(message.value(BusKey::hasvideo));
        print(QStringLiteral("dial_number= ") + number + QStringLiteral(" dial_hasvideo= ") + boolText(video));
        selectedMenuIndex = Menu::home;
        // Through the writer: a number holding "&", "=" or "#" stays one value.
        Globals::app().extensionsStreamController.post(
            busMessage(dial, {{BusKey::number, number}, {BusKey::hasvideo, boolText(video)}}));
        rebuild();
    } else if (action == search_extension) {
        selectedMenuIndex = Menu::home;
        homeSubView = QStringLiteral("search");
        rebuild();
    } else if (action == join) {
        if (message.has(BusKey::hostname))
            detach(_updateSelectedExtensionIfNeeded(message.value(BusKey::hostname), message.value(BusKey::exten_num)),
                   QStringLiteral("_updateSelectedExtensionIfNeeded()"));
    } else if (action == joined) {
        detach(_init(), QStringLiteral("_init()"));
        Globals::app().extensionsStreamController.post(busMessage(reload));
        selectedMenuIndex = Menu::home;
        homeSubView = QStringLiteral("extensions");
        rebuild();
    } else if (action == disjoin) {
        if (message.has(BusKey::hostname))
            _handleNotifyCheckoutExtension(message.value(BusKey::hostname));
    } else if (action == show_join_page) {
        _showJoinsPage();
    } else if (action == show_join_use_map_page) {
        _showJoinUseMapPage();
    } else if (action == show_add_booking) {
        selectedMenuIndex = Menu::bookings;
        bookingScreenMode = 1;
        rebuild();
    } else if (action == show_chat_page) {
        _showChatPage();
    } else if (action == show_chatinbox) {
        selectedMenuIndex = Menu::messages;
        rebuild();
    } else if (action == show_ai_chat) {
        selectedMenuIndex = Menu::aiChat;
        rebuild();
    } else if (action == callscreen) {
        // nothing
    } else if (action == callscreen_nocallkeep) {
        detach(showAndFocusWindow(), QStringLiteral("windowManager.show()"));
        if (_callWindows)
            _callWindows->openIncoming(uuid);
    } else if (action == outgoing) {
        const QString callId = message.value(BusKey::callid);
        const QString server = message.value(BusKey::sip_server);
        const QString user = message.value(BusKey::sip_authuser);
        if (server.size() > 1 && user.size() > 1 && callId.size() > 1) {
            QPointer<HomePageWidget> self(this);
            QTimer::singleShot(0, this, [self, uuid, server, user, callId] {
                if (self && self->_callWindows)
                    self->_callWindows->openOutgoing(uuid, server, user, callId);
            });
        }
    } else if (action == start_attended_transfer) {
        if (_callWindows)
            detach(_callWindows->startAttendedTransfer(uuid, message.value(BusKey::transfer_to)),
                   QStringLiteral("start_attended_transfer"));
    } else if (action == redial) {
        if (_callWindows)
            _callWindows->redial();
    } else if (action == callscreen_minimize) {
        if (_callWindows)
            _callWindows->minimize(uuid);
    } else if (action == callscreen_maximize) {
        if (_callWindows)
            _callWindows->maximize(uuid);
    } else if (action == callscreen_hangup) {
        if (_callWindows)
            _callWindows->remove(uuid);
    } else if (action == no_internet) {
        snack(" No internet connection!");
    } else if (action == registration_failed) {
        snack(" Register failed!");
    } else if (action == registration_ok) {
        snack(" Register OK!");
    } else if (action == no_extension) {
        snack(" No selected extension!");
    } else if (action == no_join) {
        snack(" Join a server!");
    } else if (action == dialout_failed) {
        snack(" Dialout failed!");
    } else if (action == http_timeout) {
        snack(" Request timeout!");
    } else if (action == error_message) {
        const QString textShown = message.get(BusKey::message).value_or(QStringLiteral("Unknow Error. 500"));
        Logger::appendLogs(textShown);
        showSnack(textShown + QLatin1Char('!'));
    } else if (action == info_message) {
        const QString textShown = message.get(BusKey::message).value_or(QStringLiteral("Unknow message. 500"));
        showSnack(textShown + QLatin1Char('!'));
    } else if (action == tapbtmnav) {
        // nothing
    } else if (action == show_confirm_incoming_call) {
        detach(confirmIncomingCall(uuid), QStringLiteral("SHOW_CONFIRM_INCOMING_CALL"));
    }
    // "INCOMING_CALL_EVENT" and every name not above: nothing.
}

QCoro::Task<void> HomePageWidget::confirmIncomingCall(QString uuid)
{
    // The record only; no window opens for it.
    if (Globals::sip_incoming_calls.contains(uuid))
        co_return;
    std::shared_ptr<CallModel> call = co_await Globals::httpGetIncomingCallInfo(uuid);
    if (call)
        Globals::sip_incoming_calls.insert(uuid, std::move(call));
    else
        print(QStringLiteral("No incoming call for ") + uuid);
}
