#include "sim/central/incoming_calls.h"

#include "sim/central/central_actions.h"
#include "sim/core/area.h"
#include "sim/core/simulator.h"

#include <QDateTime>

namespace sim {

namespace {

const Area incomingCallsArea("central/incoming-calls", [](Simulator &sim) {
    IncomingCallInfo &state = sim.state<IncomingCallInfo>();
    sim.state<CentralActions>().on(sim, QStringLiteral("myphone"), QStringLiteral("GET_INCOMING_CALL_INFO"),
                                   [&state](const Request &, const Json &body) {
                                       auto data = body.find("data");
                                       const Json asked = data == body.end() ? Json() : *data;
                                       state.requests.push_back(asked);
                                       const QString uuid = asked.is_object() && asked.contains("uuid")
                                                                ? jr::toText(asked["uuid"])
                                                                : QString();
                                       auto it = state.calls.find(uuid);
                                       if (it == state.calls.end())
                                           return Response::json(Json::object(), 404);
                                       return Response::json(it->second);
                                   });
});

} // namespace

Json IncomingCallInfo::sample(const QString &uuid, const QString &from, const QString &to, const QString &toHostname)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    Json money = {{"currency", "USD"}, {"amount", 1.5}};
    Json rate = {{"cost_per_minute", money}, {"max_duration_minutes", 60}};
    return Json{{"uuid", uuid.toStdString()},
                {"call_id", (QStringLiteral("call-") + uuid).toStdString()},
                {"callkeep_acked", 0},
                {"callkeep_reject", 0},
                {"from",
                 {{"extension", from.toStdString()},
                  {"username", (QStringLiteral("user") + from).toStdString()},
                  {"name", (QStringLiteral("Caller ") + from).toStdString()},
                  {"sessionId", "sim-session-of-caller"},
                  {"hasVideo", "true"},
                  {"toHostname", toHostname.toStdString()},
                  {"device", {{"token", (QStringLiteral("token-") + from).toStdString()}}},
                  {"rate", rate},
                  {"balance", money}}},
                {"to",
                 {{"extension", to.toStdString()},
                  {"username", (QStringLiteral("user") + to).toStdString()},
                  {"name", (QStringLiteral("Callee ") + to).toStdString()},
                  {"sessionId", "sim-session-of-callee"},
                  {"device", {{"token", (QStringLiteral("token-") + to).toStdString()}}}}},
                {"createdTime", now.toMSecsSinceEpoch() * 1000},
                {"created", now.toString(Qt::ISODateWithMs).toStdString()}};
}

} // namespace sim
