#pragma once

#include "base/json_read.h"

namespace sim {
class PbxServer;
class PbxWebSocket;
} // namespace sim

namespace sim::pbx {

// Stores a "NEW_MESSAGE" as the PBX keeps it: one message {"inboxid",
// "created", "from", "to", "message", "attachment"} in pbx.messages, and the
// conversation's row in the inbox of each of its two users (a row's "id" is
// its owner; the newest conversation first). Returns the message.
Json storeMessage(PbxServer &pbx, const Json &request);

// Tells the receiver of message that a message waits: {"type":
// "NEW_MESSAGE_AVAILABLE"} to every app WebSocket registered with one of the
// receiver's extensions on this PBX (PbxServer::accountsOfUser).
void notifyReceiver(PbxServer &pbx, PbxWebSocket &ws, const Json &message);

} // namespace sim::pbx
