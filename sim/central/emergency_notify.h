#pragma once

#include "base/json_read.h"

#include <vector>

namespace sim {

// The front desk's emergency notices of the central API (service "hotel",
// action "911_NOTIFY"; its area state: sim.state<EmergencyNotices>()). Each
// notice is recorded with the user name of its session and answered
// {"success": true}; a notice without {"data": {"hostname": text}} is 400.
class EmergencyNotices final {
public:
    struct Notice {
        QString username;
        Json data;
    };
    std::vector<Notice> notices;
};

} // namespace sim
