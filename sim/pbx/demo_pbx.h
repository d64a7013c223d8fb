#pragma once

#include <QString>

namespace sim {

class Simulator;

// The service of the demo (quorvel-sim --demo-pbx), so that the sample
// account "demo" meets a working service:
// - its PBX on a loopback address (QUORVEL_DEMO_ADDRESS, 127.0.0.2 by
//   default) and the PBX port (QUORVEL_PBX_PORT, 8180 by default), the demo
//   user's join approved at the central API, extension 1000 handed to the
//   demo user, and a directory of 1000, 1001 (Alice) and 1002 (Bob) whose
//   presence follows their registrations;
// - the hotels' PBX on a second loopback address (QUORVEL_DEMO_ROOMS_ADDRESS,
//   by default the one after the PBX's), whose extension 2100 a guest gets at
//   check-in; the booking section is on, with one stay ready for check-in;
// - each PBX's SIP side is a Kamailio on its address with WSS on
//   QUORVEL_DEMO_SIP_PORT (8089 by default), which scripts/run.sh starts from
//   STATE/kamailio*/kamailio.cfg and whose log there tells the simulator of
//   calls (the PBX's call records) and registrations;
// - STATE/answerer/settings.json: the extension 1001 that scripts/run.sh's
//   answering extension registers;
// - Alice chats with the demo user, the drive holds a few pictures, and the
//   reset and verification codes go to the simulator's console.
// The PBX reports the demo's live calls as its channels.
class DemoPbx final {
public:
    // The settings' address when it is a loopback address, else 127.0.0.2.
    [[nodiscard]] static QString address();
    // The rooms' setting when it is a loopback address other than address(),
    // else the address after address().
    [[nodiscard]] static QString roomsAddress();
    // The settings' port when it is one, else 8089.
    [[nodiscard]] static int sipPort();
    static inline const QString ownExtension = QStringLiteral("1000");

    // Adds the PBXs and the join, writes STATE/kamailio/ and
    // STATE/kamailio-rooms/ (each with the config, the certificate of the
    // simulator's CA for the address and its key, and "sip": the address and
    // the WSS port) and STATE/answerer/, and adds QUORVEL_PBX_PORT to the
    // client's settings. False, with the reason in *error, when a PBX cannot
    // listen or a file cannot be written.
    static bool install(Simulator &sim, const QString &stateDir, QString *error);
};

} // namespace sim
