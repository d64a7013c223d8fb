#pragma once

#include "base/json_read.h"

#include <QString>

#include <vector>

namespace sim {
class PbxServer;
}

namespace sim::pbx {

// count directory records from number first on: "name" "User <n>", user name
// "user<n>", every other one "Reachable" (the rest "Unavailable"), every
// tenth one blocked, every seventh one with its AI assistant ("aienabled" "1").
std::vector<Json> sampleDirectory(int count, int first = 1000);

// A presence change on the PBX: the record of that number takes the status,
// and the app WebSocket frame that reports it is returned:
// {"type": "CONTACT_STATUS", "data": {"Aor": number, "Contactstatus": status}}.
Json setPresence(PbxServer &pbx, const QString &number, const QString &status);
// That frame alone, for a number whose status stands.
Json presenceFrame(const QString &number, const QString &status);

} // namespace sim::pbx
