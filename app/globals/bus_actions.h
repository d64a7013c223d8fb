#pragma once

#include <QString>

// The names of every action and key carried on the bus, and the bare words.
// Above each, its route: who posts it → on which stream → who hears it. A
// message posted while nobody listens on its stream is lost.
namespace BusAction {
#define QV_ACTION(name, text) inline const QString name = QStringLiteral(text);
// Stream 1, main
// loginPage2 → main → MyHomePage (shows the shell)
QV_ACTION(main_loggedin, "main_loggedin")
// the shell (HomePageWidget) → main → MyHomePage (shows sign-in)
QV_ACTION(main_logout, "main_logout")
// nobody here → main → MyHomePage
QV_ACTION(main_reload, "main_reload")
// booking ask_for_login → main → MyHomePage
QV_ACTION(show_login, "show_login")
// whoever refreshes a page → that page's stream (main, account, bookings, joins, contacts, extensions) → its page
QV_ACTION(reload, "reload")
// nobody here → main → QvChatInbox2Page
QV_ACTION(reload_chatinbox, "reload_chatinbox")
// mySIPJoinsPage → main → ExtensionsGridView, QvUsersPage
QV_ACTION(reload_extensions, "reload_extensions")
// FloatingCallWindows (a call ended) → main → PBXCDRPage
QV_ACTION(reload_cdr, "reload_cdr")
// directory, search page, key pad, joins page, contacts → home → the shell (page switch)
QV_ACTION(show_extensions, "show_extensions")
// mySIPJoinsPage → main → PBXCDRPage
QV_ACTION(show_users, "show_users")
// WssClient (PBX frame) → main → ExtensionsGridView, QvUsersPage
QV_ACTION(more_extensions_200, "MORE_EXTENSIONS 200")
// WssClient (PBX frame) → main → ExtensionsGridView, QvUsersPage
QV_ACTION(contact_status, "CONTACT_STATUS")
// WssClient (PBX frame) → home and main → ExtensionsGridView, QvUsersPage
QV_ACTION(on_ami_coreshowchannelscomplete, "ON_AMI_CORESHOWCHANNELSCOMPLETE")
// WssClient (PBX frame) → home and main → ExtensionsGridView, QvUsersPage
QV_ACTION(ami_aor_list_complete, "AMI_AOR_LIST_COMPLETE")
// CallScreenWidget → main → ExtensionsGridView, QvUsersPage
QV_ACTION(hold, "HOLD")
// CallScreenWidget → main → ExtensionsGridView, QvUsersPage
QV_ACTION(unhold, "UNHOLD")
// WssClient (PBX frame) → main → QvChatPage
QV_ACTION(new_message_read, "NEW_MESSAGE_READ")
// SipJoinModel (leave) → main → mySIPJoinsPage
QV_ACTION(disjoined, "disjoined")
// Globals::joinAndSelect, SipJoinModel, booking_detail → home → the shell; mySIPJoinsPage → main → nobody
QV_ACTION(joined, "joined")
// SipJoinModel (a join fails or comes back), the shell (the joins list) → joinStateChanged (beside the bus) →
// ExtensionsGridView, booking detail
QV_ACTION(join_state, "join_state")
// SipJoinModel (api) → main → nobody
QV_ACTION(add_username_or_extension_ok, "add_username_or_extension_ok")
// Stream 2, extensions
// key pad, search page → home → the shell → extensions → ExtensionsGridView (Globals::requestDial)
QV_ACTION(dial, "dial")
// Stream 6, dial pad
// notification_handler → dial pad → nobody on this platform
QV_ACTION(incoming_call_event, "INCOMING_CALL_EVENT")
// notification_handler → dial pad → nobody on this platform
QV_ACTION(callkeep_event, "CALLKEEP_EVENT")
// Stream 8, home
// notification_handler (push) → home → the shell
QV_ACTION(join, "join")
// notification_handler (push) → home → the shell
QV_ACTION(disjoin, "disjoin")
// SipJoinModel (leave) → home → the shell
QV_ACTION(loaded, "loaded")
// nobody here → home → the shell
QV_ACTION(loading, "loading")
// SipJoinModel → home → the shell (status line)
QV_ACTION(no_internet, "no_internet")
// SipJoinModel → home → nobody
QV_ACTION(server_error, "server_error")
// common::httpApi, pbxRequest, SipJoinModel → home → the shell (status line)
QV_ACTION(http_timeout, "http_timeout")
// SipModel (registration) → home → the shell
QV_ACTION(registerstate, "registerstate")
// nobody here → home → the shell
QV_ACTION(updatebadge, "updatebadge")
// SipModel (a dial) → home → the shell (opens the call window)
QV_ACTION(outgoing, "outgoing")
// SipModel (an incoming call) → home → the shell (opens the call window)
QV_ACTION(callscreen_nocallkeep, "callscreen_nocallkeep")
// SipModel, CallScreenWidget → home → the shell (closes the call window)
QV_ACTION(callscreen_hangup, "callscreen_hangup")
// CallScreenWidget → home → the shell
QV_ACTION(callscreen_minimize, "callscreen_minimize")
// CallScreenWidget → home → the shell
QV_ACTION(callscreen_maximize, "callscreen_maximize")
// nobody here → home → the shell (does nothing)
QV_ACTION(callscreen, "callscreen")
// CallScreenWidget (transfer) → home → the shell → call windows
QV_ACTION(start_attended_transfer, "start_attended_transfer")
// nobody here → home → the shell → call windows
QV_ACTION(redial, "redial")
// ExtensionsGridView → home → the shell (page switch)
QV_ACTION(dialpad, "dialpad")
// ExtensionsGridView, Globals::handleDisplaySearchExtension → home → the shell
QV_ACTION(search_extension, "search_extension")
// ExtensionsGridView → home → the shell
QV_ACTION(show_joins, "show_joins")
// ExtensionsGridView → home → the shell
QV_ACTION(show_contacts, "show_contacts")
// nobody here → home → the shell
QV_ACTION(show_join_page, "show_join_page")
// nobody here → home → the shell
QV_ACTION(show_join_use_map_page, "show_join_use_map_page")
// PersistentWebView → home → the shell
QV_ACTION(show_booking, "show_booking")
// MyBookings → home → the shell
QV_ACTION(show_add_booking, "show_add_booking")
// hotel_listing → home → the shell
QV_ACTION(reload_hotel_detail, "RELOAD_HOTEL_DETAIL")
// make_payment → home → the shell → bookings → MyBookings
QV_ACTION(reload_bookings, "RELOAD_BOOKINGS")
// QvChatInbox2Page → home → the shell
QV_ACTION(show_chat_page, "show_chat_page")
// QvChatPage → home → the shell
QV_ACTION(show_chatinbox, "show_chatinbox")
// Globals::dialExtension (an unavailable extension with chat) → home → the shell
QV_ACTION(show_ai_chat, "show_ai_chat")
// WssClient (PBX frame) → home → the shell (tone, badge)
QV_ACTION(new_message_available, "NEW_MESSAGE_AVAILABLE")
// QvChatPage → home → the shell
QV_ACTION(reset_unread, "RESET_UNREAD")
// SipModel (a dial that failed) → home → the shell (status line)
QV_ACTION(dialout_failed, "dialout_failed")
// PBXCDRPage → home → the shell (status line)
QV_ACTION(no_extension, "no_extension")
// PBXCDRPage → home → the shell (status line)
QV_ACTION(no_join, "no_join")
// nobody here → home → the shell (status line)
QV_ACTION(registration_failed, "registration_failed")
// nobody here → home → the shell (status line)
QV_ACTION(registration_ok, "registration_ok")
// SipModel (calls), PBXCDRPage → home → the shell (status line, log)
QV_ACTION(error_message, "error_message")
// nobody here → home → the shell (status line)
QV_ACTION(info_message, "info_message")
// nobody here → home → the shell (fetches the call record)
QV_ACTION(show_confirm_incoming_call, "SHOW_CONFIRM_INCOMING_CALL")
// nobody here → home → the shell (does nothing)
QV_ACTION(tapbtmnav, "tapbtmnav")
// Stream 9, call
// FloatingCallWindows → call → nobody
QV_ACTION(update_attended_transfer, "update_attended_transfer")
// nobody here → call → CallScreenWidget
QV_ACTION(complete_attended_transfer, "complete_attended_transfer")
// Bare words, compared as whole texts
// notification_handler (push) → chat and chat inbox → nobody
QV_ACTION(UPDATE_CHAT_LIST, "UPDATE_CHAT_LIST")
// notification_handler (push) → campaign → nobody
QV_ACTION(UPDATE_CAMPAIGN, "UPDATE_CAMPAIGN")
// the call bridge's words; nothing posts them here
QV_ACTION(ANSWER, "ANSWER")
// the call bridge's words; nothing posts them here
QV_ACTION(HANGUP, "HANGUP")
#undef QV_ACTION
} // namespace BusAction

namespace BusKey {
#define QV_KEY(name) inline const QString name = QStringLiteral(#name);
QV_KEY(action)
QV_KEY(uuid)
QV_KEY(number)
QV_KEY(hasvideo)
QV_KEY(hostname)
QV_KEY(exten_num)
QV_KEY(callid)
QV_KEY(sip_server)
QV_KEY(sip_authuser)
QV_KEY(transfer_to)
QV_KEY(target_uuid)
QV_KEY(address)
QV_KEY(func)
QV_KEY(message)
QV_KEY(event)
QV_KEY(device_type)
QV_KEY(index)
#undef QV_KEY
} // namespace BusKey
