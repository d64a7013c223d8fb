#include "sim/central/pwd_reset.h"

#include "sim/core/http.h"

#include "sim/central/accounts.h"
#include "sim/central/demo_codes.h"
#include "sim/core/area.h"
#include "sim/core/simulator.h"

#include <QRandomGenerator>

namespace sim {

namespace {

Response refused(const char *message)
{
    return Response::json({{"message", message}}, 500);
}

Response reset(Simulator &sim, const Request &request)
{
    const Json body = parseJsonOrDiscarded(request.body);
    if (!body.is_object())
        return Response::json({{"error", "not a JSON object"}}, 400);
    auto &state = sim.state<CentralPwdReset>();
    const QString action = textOf(body, "action");
    state.actions.push_back(action);
    const Json data = body.value("data", Json::object());
    const QString username = textOf(data, "username");
    CentralAccounts::Account *account = sim.state<CentralAccounts>().find(username);
    if (action == QLatin1String("PWDRESET_START")) {
        if (!account)
            return refused("No account has this name or address");
        const QString code = QString::number(QRandomGenerator::global()->bounded(100000, 1000000));
        state.codes.insert(username, code);
        sim.state<DemoCodes>().sent(QStringLiteral("password reset"), username, code);
        return Response::json({{"result", "sent"}});
    }
    const QString code = state.codes.value(username);
    if (!account || code.isEmpty() || textOf(data, "requestId") != code)
        return refused("The code is not valid");
    if (action == QLatin1String("PWDRESET_CONFIRM_EMAIL"))
        return Response::json({{"result", "confirmed"}});
    if (action == QLatin1String("PWDRESET_NEW_PASSWORD")) {
        const QString password = textOf(data, "password");
        if (password.size() < 8)
            return refused("The password is too short");
        account->password = password;
        state.codes.remove(username);
        return Response::json({{"result", "changed"}});
    }
    return Response::json({{"error", "unknown action"}}, 404);
}

const Area pwdResetArea("central/pwdreset", [](Simulator &s) {
    s.api().route("POST", QStringLiteral("/api/pwdreset"), [&s](const Request &request) { return reset(s, request); });
});

} // namespace

} // namespace sim
