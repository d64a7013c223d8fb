#pragma once

#include "base/json_read.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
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

// What the tests against Kamailio share: one Kamailio for the whole run with
// one user and, for each test function, a fixture simulator whose PBX on
// Kamailio's address hands out accounts that register there. A test calls
// startKamailio() in initTestCase(), startPbx() in init(), unregister() and
// endPbx() in cleanup() and stopKamailio() in cleanupTestCase().
class KamailioRun final {
public:
    KamailioRun(QString user, QString password);
    ~KamailioRun();
    KamailioRun(const KamailioRun &) = delete;
    KamailioRun &operator=(const KamailioRun &) = delete;

    [[nodiscard]] bool startKamailio();
    void stopKamailio();
    // A fresh fixture, started, with the PBX on Kamailio (addPbxOnKamailio());
    // beforeStart runs between making the fixture and starting it (a shell
    // test signs in there). False when any of it fails.
    [[nodiscard]] bool startPbx(std::vector<Json> accounts, const std::function<void()> &beforeStart = {});
    // The account record of the run's user, with its password.
    [[nodiscard]] Json account(const QString &displayName) const;
    // unregisterAll() for the run's user.
    void unregister();
    // Ends the fixture; gives what it found wrong ("" when nothing).
    [[nodiscard]] QString endPbx();

    const QString user;
    const QString password;
    std::unique_ptr<sipsupport::Kamailio> kamailio;
    std::unique_ptr<jointest::PbxFixture> f;
    sim::PbxServer *pbx = nullptr;
    sim::PbxWebSocket *ws = nullptr;
};

} // namespace siptest
