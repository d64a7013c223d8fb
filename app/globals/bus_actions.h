#pragma once

#include <QString>

// The names of every action and key carried on the bus, and the bare words.
namespace BusAction {
#define QV_ACTION(name, text) inline const QString name = QStringLiteral(text);
// Stream 1, main
QV_ACTION(main_loggedin, "main_loggedin")
QV_ACTION(main_logout, "main_logout")
QV_ACTION(main_reload, "main_reload")
QV_ACTION(show_login, "show_login")
QV_ACTION(reload, "reload")
QV_ACTION(reload_chatinbox, "reload_chatinbox")
QV_ACTION(reload_extensions, "reload_extensions")
QV_ACTION(reload_cdr, "reload_cdr")
QV_ACTION(show_extensions, "show_extensions")
QV_ACTION(show_users, "show_users")
QV_ACTION(more_extensions_200, "MORE_EXTENSIONS 200")
QV_ACTION(contact_status, "CONTACT_STATUS")
QV_ACTION(on_ami_coreshowchannelscomplete, "ON_AMI_CORESHOWCHANNELSCOMPLETE")
QV_ACTION(ami_aor_list_complete, "AMI_AOR_LIST_COMPLETE")
QV_ACTION(hold, "HOLD")
QV_ACTION(unhold, "UNHOLD")
QV_ACTION(new_message_read, "NEW_MESSAGE_READ")
QV_ACTION(disjoined, "disjoined")
QV_ACTION(joined, "joined")
// A join came up after failing or failed, or the joins list did or did not load.
QV_ACTION(join_state, "join_state")
QV_ACTION(add_username_or_extension_ok, "add_username_or_extension_ok")
// Stream 2, extensions
QV_ACTION(dial, "dial")
// Stream 6, dial pad
QV_ACTION(incoming_call_event, "INCOMING_CALL_EVENT")
QV_ACTION(callkeep_event, "CALLKEEP_EVENT")
// Stream 8, home
QV_ACTION(join, "join")
QV_ACTION(disjoin, "disjoin")
QV_ACTION(loaded, "loaded")
QV_ACTION(loading, "loading")
QV_ACTION(no_internet, "no_internet")
QV_ACTION(server_error, "server_error")
QV_ACTION(http_timeout, "http_timeout")
QV_ACTION(registerstate, "registerstate")
QV_ACTION(updatebadge, "updatebadge")
QV_ACTION(outgoing, "outgoing")
QV_ACTION(callscreen_nocallkeep, "callscreen_nocallkeep")
QV_ACTION(callscreen_hangup, "callscreen_hangup")
QV_ACTION(callscreen_minimize, "callscreen_minimize")
QV_ACTION(callscreen_maximize, "callscreen_maximize")
QV_ACTION(callscreen, "callscreen")
QV_ACTION(start_attended_transfer, "start_attended_transfer")
QV_ACTION(redial, "redial")
QV_ACTION(dialpad, "dialpad")
QV_ACTION(search_extension, "search_extension")
QV_ACTION(show_joins, "show_joins")
QV_ACTION(show_contacts, "show_contacts")
QV_ACTION(show_join_page, "show_join_page")
QV_ACTION(show_join_use_map_page, "show_join_use_map_page")
QV_ACTION(show_booking, "show_booking")
QV_ACTION(show_add_booking, "show_add_booking")
QV_ACTION(reload_hotel_detail, "RELOAD_HOTEL_DETAIL")
QV_ACTION(reload_bookings, "RELOAD_BOOKINGS")
QV_ACTION(show_chat_page, "show_chat_page")
QV_ACTION(show_chatinbox, "show_chatinbox")
QV_ACTION(show_ai_chat, "show_ai_chat")
QV_ACTION(new_message_available, "NEW_MESSAGE_AVAILABLE")
QV_ACTION(reset_unread, "RESET_UNREAD")
QV_ACTION(dialout_failed, "dialout_failed")
QV_ACTION(no_extension, "no_extension")
QV_ACTION(no_join, "no_join")
QV_ACTION(registration_failed, "registration_failed")
QV_ACTION(registration_ok, "registration_ok")
QV_ACTION(error_message, "error_message")
QV_ACTION(info_message, "info_message")
QV_ACTION(show_confirm_incoming_call, "SHOW_CONFIRM_INCOMING_CALL")
QV_ACTION(tapbtmnav, "tapbtmnav")
// Stream 9, call
QV_ACTION(update_attended_transfer, "update_attended_transfer")
QV_ACTION(complete_attended_transfer, "complete_attended_transfer")
// Bare words, compared as whole texts
QV_ACTION(UPDATE_CHAT_LIST, "UPDATE_CHAT_LIST")
QV_ACTION(UPDATE_CAMPAIGN, "UPDATE_CAMPAIGN")
QV_ACTION(ANSWER, "ANSWER")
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
