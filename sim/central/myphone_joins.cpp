#include "sim/central/myphone_joins.h"

#include "sim/central/central_actions.h"
#include "sim/core/area.h"
#include "sim/core/simulator.h"
#include "sim/pbx/pbx_server.h"

namespace sim {

namespace {

Json dataOf(const Json &body)
{
    auto it = body.find("data");
    return it == body.end() ? Json() : *it;
}

const Area myphoneJoinsArea("central/myphone-joins", [](Simulator &sim) {
    auto &actions = sim.state<CentralActions>();
    const QString myphone = QStringLiteral("myphone");
    MyPhoneJoins &state = sim.state<MyPhoneJoins>();

    actions.on(sim, myphone, QStringLiteral("GET_QVSERVER_KEYS"), [&sim, &state](const Request &, const Json &body) {
        if (state.keysStatus != 200)
            return Response::json(Json::object(), state.keysStatus);
        const Json data = dataOf(body);
        const QString host = data.is_object() ? qs(data.value("hostname", std::string())) : QString();
        const PbxServer *pbx = sim.state<PbxServers>().find(host);
        if (!pbx)
            return Response::json({{"error", "unknown host"}}, 404);
        return Response::json({{"hostip", ss(pbx->hostIp)},
                               {"apikey", ss(pbx->apiKey)},
                               {"kiv_key", ss(pbx->kivKey)},
                               {"kiv_iv", ss(pbx->kivIv)}});
    });

    actions.on(sim, myphone, QStringLiteral("UPDATE_SIP_JOINS"), [&state](const Request &, const Json &body) {
        const Json data = dataOf(body);
        if (!data.is_object())
            return Response::json({{"error", "data is not an object"}}, 400);
        state.reports.push_back(data);
        state.joins[CentralActions::sessionUser(body)] = data;
        return Response::json({{"success", true}});
    });

    actions.on(sim, myphone, QStringLiteral("GET_MYSIP_JOINS"), [&state](const Request &, const Json &body) {
        auto it = state.joins.find(CentralActions::sessionUser(body));
        return Response::json(it == state.joins.end() ? Json::object() : it->second);
    });

    actions.on(sim, myphone, QStringLiteral("REQUEST_TO_JOIN"), [&state](const Request &, const Json &body) {
        const Json data = dataOf(body);
        if (!data.is_object() || !data.contains("hostname") || !data["hostname"].is_string())
            return Response::json({{"success", false}, {"error", "no host name"}}, 400);
        state.joinRequests.push_back(data);
        Json &mine = state.joins[CentralActions::sessionUser(body)];
        if (!mine.is_object())
            mine = Json::object();
        const std::string host = data["hostname"].get<std::string>();
        if (!mine.contains(host))
            mine[host] = {{"hostname", host}, {"status", "WAITING_APPROVAL"}};
        return Response::json(state.requestToJoinBody, state.requestToJoinStatus);
    });

    actions.on(sim, myphone, QStringLiteral("GET_CONTACTPHONELIST"), [&state](const Request &, const Json &body) {
        return Response::json(Json(state.contacts[CentralActions::sessionUser(body)]));
    });

    actions.on(sim, myphone, QStringLiteral("UPSERT_CONTACTPHONE"), [&state](const Request &, const Json &body) {
        const Json contact = dataOf(body);
        if (!contact.is_object())
            return Response::json({{"error", "data is not an object"}}, 400);
        auto &list = state.contacts[CentralActions::sessionUser(body)];
        for (Json &c : list) {
            if (c.value("number", Json()) == contact.value("number", Json())) {
                c = contact;
                return Response::json({{"success", true}});
            }
        }
        list.push_back(contact);
        return Response::json({{"success", true}});
    });
});

} // namespace

} // namespace sim
