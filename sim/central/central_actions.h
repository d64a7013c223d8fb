#pragma once

#include "sim/core/http.h"

#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <utility>

namespace sim {

class Simulator;

// The central API's services ("/api/<service>") answer by the body's
// "action". Areas add their actions here, so that several areas can serve
// actions of one service without replacing each other's routes:
//
//     sim.state<CentralActions>().on(sim, "myphone", "GET_MYSIP_JOINS", handler);
//
// An action no area serves is answered 404 {"error": "unknown action"}; a body
// that is not a JSON object 400.
class CentralActions final {
public:
    // handler gets the request and its body (an object with "action").
    using ActionHandler = std::function<Response(const Request &, const Json &body)>;

    void on(Simulator &sim, const QString &service, const QString &action, ActionHandler handler);

    // Refusal on demand: while set, the action is answered with this status
    // and an empty object instead of by its handler.
    void refuse(const QString &service, const QString &action, int status)
    {
        _refusals.insert_or_assign({service, action}, Response::json(Json::object(), status));
    }
    // Any answer on demand (a fault mode too: a stall, a close), for this
    // action alone, however often it is asked.
    void answerInstead(const QString &service, const QString &action, Response response)
    {
        _refusals.insert_or_assign({service, action}, std::move(response));
    }
    void stopRefusing(const QString &service, const QString &action) { _refusals.erase({service, action}); }
    // A slow action: its handler runs as the request comes, and its answer
    // leaves after wait (none: at once again).
    void answerAfter(const QString &service, const QString &action, std::chrono::milliseconds wait)
    {
        _delays.insert_or_assign({service, action}, wait);
    }

    // The user name of the session a body carries ("" when there is none).
    static QString sessionUser(const Json &body);

private:
    std::map<std::pair<QString, QString>, ActionHandler> _actions;
    std::map<std::pair<QString, QString>, Response> _refusals;
    std::map<std::pair<QString, QString>, std::chrono::milliseconds> _delays;
};

} // namespace sim
