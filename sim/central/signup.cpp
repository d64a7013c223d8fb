#include "sim/central/signup.h"

#include "sim/core/http.h"

#include "sim/central/account_edit.h"
#include "sim/central/accounts.h"
#include "sim/central/central_actions.h"
#include "sim/central/demo_codes.h"
#include "sim/core/area.h"
#include "sim/core/simulator.h"

#include <QRandomGenerator>

namespace sim {

namespace {

QString newCode()
{
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString code;
    for (int i = 0; i < 6; ++i)
        code += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet) - 1)]);
    return code;
}

Response signup(Simulator &sim, const Json &body)
{
    auto found = body.find("data");
    const Json data = found != body.end() && found->is_object() ? *found : Json::object();
    CentralSignup &state = sim.state<CentralSignup>();
    state.signups.push_back(data);
    const QString username = textOf(data, "username");
    const QString email = textOf(data, "email");
    const QString password = textOf(data, "password");
    if (username.isEmpty() || !email.contains(QLatin1Char('@')) || password.isEmpty())
        return Response::json({{"message", "Please fill in a user name, a password and an e-mail address"}}, 400);
    CentralAccounts &accounts = sim.state<CentralAccounts>();
    if (accounts.find(username) || accounts.find(email))
        return Response::json({{"message", "This username or email is already registered"}}, 409);
    CentralAccounts::Account &account = accounts.addAccount(username, password, email);
    account.refuseWith = 401;
    // The account editor shows the name the form sent, not the sample's.
    const QString first = textOf(data, "firstName").trimmed();
    const QString last = textOf(data, "lastName").trimmed();
    if (!first.isEmpty() || !last.isEmpty()) {
        Json &name = sim.state<CentralAccountEdit>().accountOf(username)["profile"]["name"];
        name = Json{{"fullName", ss(QStringList{first, last}.join(QLatin1Char(' ')).trimmed())},
                    {"firstName", ss(first)},
                    {"lastName", ss(last)}};
    }
    const QString code = newCode();
    state.codes.insert(email, code);
    sim.state<DemoCodes>().sent(QStringLiteral("e-mail verification"), email, code);
    return Response::json({{"username", ss(username)}, {"email", ss(email)}});
}

Response verifyEmail(Simulator &sim, const Json &body)
{
    auto found = body.find("data");
    const Json data = found != body.end() && found->is_object() ? *found : Json::object();
    const QString address = textOf(data, "emailaddress");
    CentralAccounts::Account *account = sim.state<CentralAccounts>().find(address);
    if (!account || account->email != address)
        return Response::json({{"message", "Unknown email address"}}, 500);
    CentralSignup &state = sim.state<CentralSignup>();
    const auto verifyState = data.find("verify_state");
    if (verifyState == data.end() || !verifyState->is_number_integer())
        return Response::empty(400);
    if (verifyState->get<int>() == 0) {
        const QString code = newCode();
        state.codes.insert(address, code);
        sim.state<DemoCodes>().sent(QStringLiteral("e-mail verification"), address, code);
        return Response::json({{"status", "sent"}});
    }
    if (textOf(data, "verify_data") != state.codes.value(address) || state.codes.value(address).isEmpty())
        return Response::json({{"message", "The code is not valid"}}, 500);
    state.codes.remove(address);
    if (account->refuseWith == 401)
        account->refuseWith = 0;
    return Response::json({{"status", "verified"}});
}

const Area signupArea("central/signup", [](Simulator &s) {
    auto &actions = s.state<CentralActions>();
    actions.on(s, QStringLiteral("account"), QStringLiteral("SIGNUP"),
               [&s](const Request &, const Json &body) { return signup(s, body); });
    actions.on(s, QStringLiteral("account"), QStringLiteral("VERIFY_EMAIL"),
               [&s](const Request &, const Json &body) { return verifyEmail(s, body); });
});

} // namespace

} // namespace sim
