#pragma once

#include "base/json_read.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace jointest {
class PbxFixture;
}
namespace sim {
class PbxServer;
class PbxWebSocket;
} // namespace sim
namespace sipsupport {
class Kamailio;
}

namespace siptest {

// A PBX of the fixture's simulator on Kamailio's own address, so that the
// SIP server its accounts name is Kamailio, and the PBX's app WebSocket.
struct KamailioPbx {
    sim::PbxServer *pbx = nullptr;
    sim::PbxWebSocket *ws = nullptr;
};
// Trusts Kamailio's CA, lets the accounts use the real agent with short
// app-WebSocket timers, and adds the PBX, which hands out these accounts;
// its members are null on failure.
KamailioPbx addPbxOnKamailio(jointest::PbxFixture &f, const sipsupport::Kamailio &kamailio,
                             std::vector<Json> accounts = {});

// The simulator's account server lists these hosts as the approved joins of
// the fixture's user.
void approveJoins(jointest::PbxFixture &f, const QStringList &hosts);

// One account record of that PBX, registering over WSS.
Json kamailioAccount(const sipsupport::Kamailio &kamailio, const QString &extension, const QString &password,
                     const QString &displayName);

// Unregisters every account, waits until Kamailio has dropped user, and
// clears the accounts, the selection and the joins.
void unregisterAll(sipsupport::Kamailio &kamailio, const QString &user);

} // namespace siptest
