#pragma once

#include <QString>

namespace sim {

class Simulator;

// The PBX of the demo (quorvel-sim --demo-pbx), so that the sample account
// "demo" has something to join: one PBX server on a loopback address
// (QUORVEL_DEMO_ADDRESS, 127.0.0.2 by default) and the PBX port
// (QUORVEL_PBX_PORT, 8180 by default), the demo user's join approved at the
// central API, extension 1000 handed to the demo user, and a directory of
// 1000, 1001 and 1002. Their SIP side is a Kamailio on the same address with
// WSS on QUORVEL_DEMO_SIP_PORT (8089 by default), which scripts/run.sh starts
// from STATE/kamailio/kamailio.cfg. The PBX reports the demo's live calls as
// its channels.
//
// The PBX's key, IV and API key and the extensions' SIP passwords are made
// afresh for every run; they live in the simulator's memory and in that
// config, which only its owner can read, and are never printed.
class DemoPbx final {
public:
    // The settings' address when it is a loopback address, else 127.0.0.2.
    [[nodiscard]] static QString address();
    // The settings' port when it is one, else 8089.
    [[nodiscard]] static int sipPort();
    static inline const QString ownExtension = QStringLiteral("1000");

    // Adds the PBX and the join, writes STATE/kamailio/ (the config, the
    // certificate of the simulator's CA for the address and its key) and
    // adds QUORVEL_PBX_PORT to the client's settings. False, with the reason
    // in *error, when the PBX cannot listen or a file cannot be written.
    static bool install(Simulator &sim, const QString &stateDir, QString *error);
};

} // namespace sim
