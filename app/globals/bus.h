#pragma once

#include "app/globals/broadcast_stream.h"

class QvContactModel;
class QvInboxModel;

// The message bus: the one instance, Globals::app(), carries the twelve
// streams. The routes of each action are in app/globals/bus_actions.h.
namespace Globals {

class Bus final {
public:
    // ---- twelve streams, in this order ----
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

private:
    friend Bus &app();
    Bus();
};

Bus &app();

} // namespace Globals
