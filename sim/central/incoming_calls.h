#pragma once

#include "base/json_read.h"

#include <QString>

#include <map>
#include <vector>

namespace sim {

// What the central API knows of incoming calls ("myphone",
// "GET_INCOMING_CALL_INFO"; its area state: sim.state<IncomingCallInfo>()).
// A known uuid is answered with its record, any other with 404.
class IncomingCallInfo final {
public:
    // uuid to the incoming-call information the answer carries.
    std::map<QString, Json> calls;
    // The "data" of every request, in order.
    std::vector<Json> requests;

    // A complete record of a call from `from` to `to` with this uuid.
    static Json sample(const QString &uuid, const QString &from, const QString &to, const QString &toHostname);
};

} // namespace sim
