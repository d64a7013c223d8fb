#pragma once

#include <QString>

namespace sim {

class PbxServer;

// Alice, the demo's second user, on the demo PBX's chat: she and Bob are the
// contacts that "New Message" finds, her greeting waits in the demo user's
// inbox, and she answers every message sent to her a moment later. Her
// messages are stored like any other and announced to the receiver's
// connections.
namespace demoChat {

inline const QString alice = QStringLiteral("alice");

void install(PbxServer &pbx, const QString &user);

} // namespace demoChat

} // namespace sim
