// The home stream's one listener: every page asks the shell for a page
// switch, a call window, a join change or a status text here.
#include "app/homePage.h"

#include "app/callWindows.h"
#include "app/globals/broadcast_stream.h"
#include "app/globals/bus.h"
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/calls.h"
#include "app/globals/joins.h"
#include "app/globals/logger.h"
#include "app/globals/process.h"
#include "app/models/sip/callModel.h"
#include "app/models/sip/sipJoinModel.h"
#include "base/async.h"
#include "base/console.h"
#include "platform/window/window_manager.h"

#include <QHash>
#include <QPointer>
#include <QTimer>

#include <optional>

namespace {

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QCoro::Task<void> showAndFocusWindow()
{
    // There may be no window manager, and then nothing happens. Show is awaited before focus
    // because a window that is still hidden cannot take the focus.
    platform::WindowManager *window = platform::windowManager();
    if (!window)
        co_return;
    co_await window->show();
    co_await window->focus();
}

} // namespace

void HomePageWidget::_attachStreamListener()
{
    // One subscription only: a second one would handle each message twice, so that one new message
    // would count as two unread.
    if (_homeSubscription)
        return;
    try {
        // The callback holds a bare pointer to the shell, so the subscription must not outlive it.
        _homeSubscription =
            Globals::app().homeStreamController.listen([this](const QString &text) { handleHomeMessage(text); },
                                                       [] { print(QStringLiteral("548: Some Error1")); });
    } catch (const std::exception &e) {
        // After a failure _homeSubscription is still unset, so a later call can try again.
        print(QStringLiteral("3690: _homePageWidgetState _attachStreamListener ex= ") + QString::fromUtf8(e.what()));
    }
}

void HomePageWidget::handleHomeMessage(const QString &text)
{
    // Printed before the action is looked up, so messages that no rule handles show up too.
    print(QStringLiteral("+++++++++++++++++++ 1549: homePage _attachStreamListener(data = ") + text + QLatin1Char(')'));
    const BusMessage message = BusMessage::parse(text);

    // What each action does, in this order: its own work (`run`), a reload
    // told to a stream, the page chosen (the menu index, the page under Home,
    // the booking page mode), a snack bar line after the message's "address",
    // and a rebuild. An action that is not here does nothing (among them
    // "INCOMING_CALL_EVENT" and "server_error").
    using Run = void (*)(HomePageWidget &, const BusMessage &);
    // A row in the table below. A field left out means leave that part alone, so an empty rule has
    // the same effect as no rule at all.
    struct Rule {
        std::optional<int> menu = std::nullopt;
        std::optional<QString> subView = std::nullopt;
        std::optional<int> bookingMode = std::nullopt;
        // Names a stream as a member of the bus instead of pointing to one, so the table needs no
        // bus object when it is built. The stream is picked when a message is handled.
        BroadcastStream Globals::Bus::*reload = nullptr;
        const char *snack = nullptr;
        // A plain function pointer takes only lambdas without captures. The shell therefore comes
        // in as a parameter, which also fits a table shared by all calls.
        Run run = nullptr;
        bool rebuild = false;
    };
    using namespace BusAction;
    // Built on the first message and then kept, so nothing in it may depend on one shell or one
    // message. Fields must be named in the order Rule declares them. A handler that rebuilds by
    // itself leaves out .rebuild, which saves a second build.
    static const QHash<QString, Rule> rules = {
        {updatebadge, {.rebuild = true}},
        {registerstate, {.rebuild = true}},
        {reload, {.rebuild = true}},
        {loaded, {.run = [](HomePageWidget &shell, const BusMessage &) { shell.isLoading = false; }, .rebuild = true}},
        {loading, {.run = [](HomePageWidget &shell, const BusMessage &) { shell.isLoading = false; }, .rebuild = true}},
        {reload_bookings,
         {.menu = Menu::bookings,
          .run =
              [](HomePageWidget &, const BusMessage &) {
                  // This runs before the rule's own menu change and rebuild. The delayed post lets
                  // the bookings page come up first, and the stream as context makes the timer
                  // independent of the shell.
                  BroadcastStream *bookings = &Globals::app().bookingsStreamController;
                  QTimer::singleShot(reloadBookingsDelay, bookings,
                                     [bookings] { bookings->post(busMessage(BusAction::reload_bookings)); });
              },
          .rebuild = true}},
        {reload_hotel_detail, {.menu = Menu::bookings, .rebuild = true}},
        {new_message_available,
         {.run =
              [](HomePageWidget &shell, const BusMessage &) {
                  // The tone is asked for even when no user is loaded; only the count depends on a
                  // username.
                  Globals::playMessageToneIfNeeded();
                  auto &own = Globals::sipjoinSelected->myQvUser;
                  if (!own.username.isEmpty()) {
                      // Counted locally without asking the server. Going from 0 to 1 makes the
                      // badge on Messages appear in the rebuild.
                      own.unreadmessages += 1;
                      shell.rebuild();
                  }
              }}},
        {reset_unread,
         {.run =
              [](HomePageWidget &shell, const BusMessage &) {
                  auto &own = Globals::sipjoinSelected->myQvUser;
                  if (!own.username.isEmpty()) {
                      // Clears only the local count. Unlike a tap on Messages, it asks the join
                      // for no update.
                      own.unreadmessages = 0;
                      shell.rebuild();
                  }
              }}},
        {show_extensions,
         {.menu = Menu::home,
          .subView = QStringLiteral("extensions"),
          .reload = &Globals::Bus::extensionsStreamController,
          .rebuild = true}},
        {show_booking, {.menu = Menu::bookings, .bookingMode = 0, .rebuild = true}},
        {show_joins,
         {.menu = Menu::home,
          .subView = QStringLiteral("joins"),
          .reload = &Globals::Bus::joinsStreamController,
          .rebuild = true}},
        {show_contacts,
         {.menu = Menu::home,
          .subView = QStringLiteral("contacts"),
          .reload = &Globals::Bus::contactsStreamController,
          .rebuild = true}},
        {dialpad, {.menu = Menu::home, .subView = QStringLiteral("dialpad"), .rebuild = true}},
        {dial,
         {.menu = Menu::home,
          .run =
              [](HomePageWidget &, const BusMessage &m) {
                  const QString number = m.value(BusKey::number);
                  const bool video = Globals::toBool(m.value(BusKey::hasvideo));
                  print(QStringLiteral("dial_number= ") + number + QStringLiteral(" dial_hasvideo= ") +
                        boolText(video));
                  // The dial request goes out before the shell turns to Home. The rule names no
                  // sub view, so Home shows whichever one was set last.
                  Globals::requestDial(number, video);
              },
          .rebuild = true}},
        {search_extension, {.menu = Menu::home, .subView = QStringLiteral("search"), .rebuild = true}},
        {join,
         {.run =
              [](HomePageWidget &shell, const BusMessage &m) {
                  // Without a hostname the message is dropped. The update runs detached, so the
                  // handler returns before it is finished, and the rule itself asks for no
                  // rebuild.
                  if (m.has(BusKey::hostname))
                      detach(
                          shell._updateSelectedExtensionIfNeeded(m.value(BusKey::hostname), m.value(BusKey::exten_num)),
                          QStringLiteral("_updateSelectedExtensionIfNeeded()"));
              }}},
        {joined,
         {.menu = Menu::home,
          .subView = QStringLiteral("extensions"),
          .reload = &Globals::Bus::extensionsStreamController,
          .run = [](HomePageWidget &shell, const BusMessage &) { detach(shell._init(), QStringLiteral("_init()")); },
          .rebuild = true}},
        {disjoin,
         {.run =
              [](HomePageWidget &shell, const BusMessage &m) {
                  // As with join, a message that names no host is dropped.
                  if (m.has(BusKey::hostname))
                      shell._handleNotifyCheckoutExtension(m.value(BusKey::hostname));
              }}},
        {show_join_page, {.run = [](HomePageWidget &shell, const BusMessage &) { shell._showJoinsPage(); }}},
        {show_join_use_map_page,
         {.run = [](HomePageWidget &shell, const BusMessage &) { shell._showJoinUseMapPage(); }}},
        {show_add_booking, {.menu = Menu::bookings, .bookingMode = 1, .rebuild = true}},
        {show_chat_page, {.run = [](HomePageWidget &shell, const BusMessage &) { shell._showChatPage(); }}},
        {show_chatinbox, {.menu = Menu::messages, .rebuild = true}},
        {show_ai_chat, {.menu = Menu::aiChat, .rebuild = true}},
        {callscreen, {}},
        {callscreen_nocallkeep,
         {.run =
              [](HomePageWidget &shell, const BusMessage &m) {
                  // Not waited for: the call window is opened right away while the main window is
                  // still being brought to the front.
                  detach(showAndFocusWindow(), QStringLiteral("windowManager.show()"));
                  if (shell._callWindows)
                      shell._callWindows->openIncoming(m.value(BusKey::uuid));
              }}},
        {outgoing,
         {.run =
              [](HomePageWidget &shell, const BusMessage &m) {
                  // Copied out of the message because the timer below fires after this handler has
                  // returned.
                  const QString uuid = m.value(BusKey::uuid);
                  const QString callId = m.value(BusKey::callid);
                  const QString server = m.value(BusKey::sip_server);
                  const QString user = m.value(BusKey::sip_authuser);
                  // Each of the three needs at least two characters, so an empty value or a lone
                  // "0" opens no window. The uuid is not part of the test.
                  if (server.size() > 1 && user.size() > 1 && callId.size() > 1) {
                      QPointer<HomePageWidget> self(&shell);
                      // Opens the window from the event loop, after this message has been dealt
                      // with. _callWindows is looked at only then, as it may have changed in
                      // between.
                      QTimer::singleShot(0, &shell, [self, uuid, server, user, callId] {
                          if (self && self->_callWindows)
                              self->_callWindows->openOutgoing(uuid, server, user, callId);
                      });
                  }
              }}},
        {start_attended_transfer,
         {.run =
              [](HomePageWidget &shell, const BusMessage &m) {
                  // The transfer runs on its own after the handler returns; the text is the name
                  // given to it for detach.
                  if (shell._callWindows)
                      detach(shell._callWindows->startAttendedTransfer(m.value(BusKey::uuid),
                                                                       m.value(BusKey::transfer_to)),
                             QStringLiteral("start_attended_transfer"));
              }}},
        {redial,
         {.run =
              [](HomePageWidget &shell, const BusMessage &) {
                  if (shell._callWindows)
                      shell._callWindows->redial();
              }}},
        {callscreen_minimize,
         {.run =
              [](HomePageWidget &shell, const BusMessage &m) {
                  if (shell._callWindows)
                      shell._callWindows->minimize(m.value(BusKey::uuid));
              }}},
        {callscreen_maximize,
         {.run =
              [](HomePageWidget &shell, const BusMessage &m) {
                  if (shell._callWindows)
                      shell._callWindows->maximize(m.value(BusKey::uuid));
              }}},
        {callscreen_hangup,
         {.run =
              [](HomePageWidget &shell, const BusMessage &m) {
                  if (shell._callWindows)
                      shell._callWindows->remove(m.value(BusKey::uuid));
              }}},
        {no_internet, {.snack = " No internet connection!"}},
        {registration_failed, {.snack = " Register failed!"}},
        {registration_ok, {.snack = " Register OK!"}},
        {no_extension, {.snack = " No selected extension!"}},
        {no_join, {.snack = " Join a server!"}},
        {dialout_failed, {.snack = " Dialout failed!"}},
        {http_timeout, {.snack = " Request timeout!"}},
        {error_message,
         {.run =
              [](HomePageWidget &shell, const BusMessage &m) {
                  // The fallback is used when the message carries no text. The log gets the text
                  // as it is, while the snack bar adds a mark: "Busy" is shown as "Busy!".
                  const QString shown = m.get(BusKey::message).value_or(QStringLiteral("Unknow Error. 500"));
                  Logger::appendLogs(shown);
                  shell.showSnack(shown + QLatin1Char('!'));
              }}},
        {info_message,
         {.run =
              [](HomePageWidget &shell, const BusMessage &m) {
                  // Shown in the same way as an error, but not written to the log.
                  const QString shown = m.get(BusKey::message).value_or(QStringLiteral("Unknow message. 500"));
                  shell.showSnack(shown + QLatin1Char('!'));
              }}},
        {tapbtmnav, {}},
        {show_confirm_incoming_call,
         {.run =
              [](HomePageWidget &shell, const BusMessage &m) {
                  // Detached, since the record has to be fetched first; the other messages do not
                  // wait for it.
                  detach(shell.confirmIncomingCall(m.value(BusKey::uuid)),
                         QStringLiteral("SHOW_CONFIRM_INCOMING_CALL"));
              }}},
    };

    // The whole action text must match a key. An action without a rule ends here without a
    // rebuild.
    const auto found = rules.constFind(message.action());
    if (found == rules.cend())
        return;
    const Rule &rule = *found;
    // Runs before the fields below are applied, so a handler still sees the old page selection.
    if (rule.run)
        rule.run(*this, message);
    if (rule.reload)
        (Globals::app().*rule.reload).post(busMessage(BusAction::reload));
    if (rule.menu)
        selectedMenuIndex = *rule.menu;
    if (rule.subView)
        homeSubView = *rule.subView;
    // Tests whether a mode was given, not its value: show_booking sets 0, which must count as a
    // choice.
    if (rule.bookingMode)
        bookingScreenMode = *rule.bookingMode;
    // The texts in the table begin with a blank to part them from the address: "alpha" gives
    // "alpha Register OK!".
    if (rule.snack)
        showSnack(message.value(BusKey::address) + QString::fromUtf8(rule.snack));
    // Must stay last, because the build reads the menu index, the sub view and the booking mode
    // set above.
    if (rule.rebuild)
        rebuild();
}

QCoro::Task<void> HomePageWidget::confirmIncomingCall(QString uuid)
{
    // The record only; no window opens for it.
    if (Globals::sip_incoming_calls.contains(uuid))
        co_return;
    // The uuid is taken by value, so it lives in the coroutine and is still valid after this wait.
    // If nothing comes back no record is stored, and a later request for the same call asks again.
    std::shared_ptr<CallModel> call = co_await Globals::httpGetIncomingCallInfo(uuid);
    if (call)
        Globals::sip_incoming_calls.insert(uuid, std::move(call));
    else
        print(QStringLiteral("No incoming call for ") + uuid);
}
