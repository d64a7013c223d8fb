#include "sim/central/central_actions.h"

#include "sim/core/simulator.h"

namespace sim {

void CentralActions::on(Simulator &sim, const QString &service, const QString &action, ActionHandler handler)
{
    _actions[{service, action}] = std::move(handler);
    // Adding the same route again replaces it in place, so a restarted simulator gets it too.
    sim.api().route("POST", QStringLiteral("/api/") + service, [this, service](const Request &request) {
        const Json body = parseJsonOrDiscarded(request.body);
        if (!body.is_object())
            return Response::json({{"error", "not a JSON object"}}, 400);
        const QString action = qs(body.value("action", std::string()));
        if (auto refusal = _refusals.find({service, action}); refusal != _refusals.end())
            return refusal->second;
        auto it = _actions.find({service, action});
        if (it == _actions.end())
            return Response::json({{"error", "unknown action"}}, 404);
        Response response = it->second(request, body);
        if (auto delay = _delays.find({service, action}); delay != _delays.end() && delay->second.count() > 0)
            response = response.after(delay->second);
        return response;
    });
}

QString CentralActions::sessionUser(const Json &body)
{
    auto session = body.find("session");
    if (session == body.end() || !session->is_object())
        return {};
    auto user = session->find("user");
    if (user == session->end() || !user->is_object())
        return {};
    auto name = user->find("username");
    return name != user->end() && name->is_string() ? qs(name->get<std::string>()) : QString();
}

} // namespace sim
