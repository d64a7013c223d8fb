#include "sim/central/emergency_notify.h"

#include "sim/central/central_actions.h"
#include "sim/core/area.h"
#include "sim/core/simulator.h"

namespace sim {

namespace {

const Area emergencyNotifyArea("central/hotel-emergency", [](Simulator &sim) {
    EmergencyNotices &state = sim.state<EmergencyNotices>();
    sim.state<CentralActions>().on(sim, QStringLiteral("hotel"), QStringLiteral("911_NOTIFY"),
                                   [&state](const Request &, const Json &body) {
                                       auto data = body.find("data");
                                       if (data == body.end() || !data->is_object() || !data->contains("hostname") ||
                                           !(*data)["hostname"].is_string())
                                           return Response::json({{"error", "no host name"}}, 400);
                                       state.notices.push_back({CentralActions::sessionUser(body), *data});
                                       return Response::json({{"success", true}});
                                   });
});

} // namespace

} // namespace sim
