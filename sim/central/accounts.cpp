/*
 * Keeps the simulated accounts and their login sessions and answers the central API's sign-in,
 * renewal and logout requests, with small handlers for app start and call reports beside them. A
 * password login finds the account, checks it and issues a session. Renewal trades a held session
 * for a new one, and logout drops it. All of them work on the one CentralAccounts state of the
 * simulator, where other code can look up a session's user with issuedSessionUser.
 */
#include "sim/central/accounts.h"

#include "sim/central/central_actions.h"
#include "sim/core/area.h"
#include "sim/core/simulator.h"

#include <QDateTime>
#include <QUuid>

namespace sim {

namespace {

// 30 days, or 2,592,000 seconds.
constexpr qint64 kSessionSeconds = 30 * 24 * 3600;

// Gives an empty text for a missing key, a value that is not a string, or an obj that is not an
// object, so request fields can be read without checks at each call.
QString textAt(const Json &obj, const char *key)
{
    if (!obj.is_object())
        return {};
    auto it = obj.find(key);
    return it != obj.end() && it->is_string() ? qs(it->get<std::string>()) : QString();
}

// Falls back to a shared empty object, so lookups can be chained through missing levels. Otherwise
// the reference points into obj, which must outlive it.
const Json &objectAt(const Json &obj, const char *key)
{
    static const Json none = Json::object();
    if (!obj.is_object())
        return none;
    auto it = obj.find(key);
    return it != obj.end() && it->is_object() ? *it : none;
}

// The session must already be in accounts.sessions, because its expiry is read back from there. An
// unknown id would give a default-made session's value.
Json sessionAnswer(CentralAccounts &accounts, const CentralAccounts::Account &account, const QString &sessionId,
                   const Json &device)
{
    Json answer = Json::object();
    answer["sessionId"] = ss(sessionId);
    answer["expire"] = accounts.sessions.value(sessionId).expire;
    answer["user"] = account.user;
    answer["device"] = device;
    return answer;
}

Response authenticate(CentralAccounts &accounts, const Json &body)
{
    const Json &data = objectAt(body, "data");
    const Json &user = objectAt(data, "user");
    // find matches names and e-mail addresses alike, so an address typed into the username field
    // works too. The email field is tried only when the first lookup finds nothing.
    CentralAccounts::Account *account = accounts.find(textAt(user, "username"));
    if (!account)
        account = accounts.find(textAt(user, "email"));
    // An unknown user and a wrong password get the same answer. The refusals below come after this
    // test, so an account's state shows only to a caller who has its password.
    if (!account || account->password != textAt(user, "password"))
        return Response::json({{"message", "Wrong username or password"}}, 501);
    // This refusal has its own answer because it also carries the e-mail address to be verified.
    // Any other non-zero refuseWith is sent as the HTTP status itself.
    if (account->refuseWith == 401)
        return Response::json({{"message", "Please verify your e-mail address"}, {"email", ss(account->email)}}, 401);
    if (account->refuseWith != 0)
        return Response::json({{"message", "This account is not active"}}, account->refuseWith);

    // Issued only after every refusal, so a failed login leaves no session behind.
    const QString sessionId = accounts.issueSession(account->username);
    Json answer = sessionAnswer(accounts, *account, sessionId, objectAt(data, "device"));
    answer["logintoken"] = ss(account->logintoken);
    answer["defaultjoinhostname"] = ss(accounts.defaultJoinHostname);
    answer["ble_scans"] = accounts.bleScans;
    return Response::json(answer);
}

// A held session is renewed: the old id ends, a new one is issued.
Response authWithSavedSession(CentralAccounts &accounts, const Json &body)
{
    const Json &data = objectAt(body, "data");
    const QString sessionId = textAt(data, "sessionId");
    auto held = accounts.sessions.constFind(sessionId);
    // The id must be held and belong to the user name sent with it. The end test has to come
    // before held is read.
    if (sessionId.isEmpty() || held == accounts.sessions.cend() || held->username != textAt(data, "username"))
        return Response::json({{"message", "Session expired"}}, 401);
    // Looked up before the old session is removed, so a renewal that fails here leaves that
    // session as it was.
    CentralAccounts::Account *account = accounts.find(held->username);
    if (!account)
        return Response::json({{"message", "Session expired"}}, 401);
    // Invalidates held, so the code below takes the user name from account instead.
    accounts.sessions.remove(sessionId);
    const QString renewed = accounts.issueSession(account->username);
    Json answer = sessionAnswer(accounts, *account, renewed, objectAt(data, "device"));
    // Left out when empty, unlike in authenticate, where the key is sent in any case.
    if (!accounts.bleScans.empty())
        answer["ble_scans"] = accounts.bleScans;
    return Response::json(answer);
}

Response logout(CentralAccounts &accounts, const Json &body)
{
    const QString sessionId = textAt(objectAt(body, "session"), "sessionId");
    // Counts only logouts that ended a held session. A repeated or unknown one changes nothing and
    // is still answered with ok.
    if (accounts.sessions.remove(sessionId) > 0)
        ++accounts.logouts;
    return Response::json({{"result", "ok"}});
}

const Area account("central/account", [](Simulator &s) {
    auto &actions = s.state<CentralActions>();
    auto &accounts = s.state<CentralAccounts>();
    actions.on(s, QStringLiteral("account"), QStringLiteral("authenticate"),
               [&accounts](const Request &, const Json &body) { return authenticate(accounts, body); });
    actions.on(s, QStringLiteral("account"), QStringLiteral("AUTH_WITH_SAVED_SESSION"),
               [&accounts](const Request &, const Json &body) { return authWithSavedSession(accounts, body); });
    actions.on(s, QStringLiteral("account"), QStringLiteral("LOGOUT"),
               [&accounts](const Request &, const Json &body) { return logout(accounts, body); });
});

const Area appstart("central/appstart", [](Simulator &s) {
    // The answer is read from the state on each request, so a change made while the simulator runs
    // shows in the next reply.
    s.api().route("GET", QStringLiteral("/api/appstart"),
                  [&s](const Request &) { return Response::json(s.state<AppStart>().answer); });
});

const Area callkeep("central/callkeep", [](Simulator &s) {
    s.state<CentralActions>().on(s, QStringLiteral("myphone"), QStringLiteral("CALLKEEP_ACKED_REJECT"),
                                 [&s](const Request &, const Json &body) {
                                     auto data = body.find("data");
                                     // A report without data is recorded as null, so the list has
                                     // one entry for each request.
                                     s.state<CallKeepReports>().reports.push_back(data == body.end() ? Json() : *data);
                                     return Response::json(Json::object());
                                 });
});

} // namespace

CentralAccounts::CentralAccounts()
{
    addAccount(QStringLiteral("demo"), QStringLiteral("demo-password"), QStringLiteral("demo@quorvel.invalid"));
}

// Does not look for duplicates: with two accounts of the same name, find returns the one added
// first. The returned reference is to the stored account, so changes made through it take effect.
CentralAccounts::Account &CentralAccounts::addAccount(const QString &username, const QString &password,
                                                      const QString &email)
{
    Account a;
    a.username = username;
    a.password = password;
    a.email = email;
    a.logintoken = QStringLiteral("lt-") + QUuid::createUuid().toString(QUuid::Id128);
    a.user = Json{{"username", ss(username)},
                  {"id", static_cast<int>(accounts.size()) + 1},
                  {"fullName", ss(username)},
                  {"firstName", ss(username)},
                  {"lastName", ""},
                  {"profile",
                   {{"name", {{"fullName", ss(username)}}},
                    {"email", {{"address", ss(email)}, {"verified", true}}},
                    {"phone", {{"number", ""}, {"type", "mobile"}, {"verified", false}}}}}};
    accounts.push_back(a);
    return accounts.back();
}

CentralAccounts::Account *CentralAccounts::find(const QString &nameOrEmail)
{
    // A missing request field arrives here as an empty text and must match no account.
    if (nameOrEmail.isEmpty())
        return nullptr;
    for (Account &a : accounts) {
        if (a.username == nameOrEmail || (!a.email.isEmpty() && a.email == nameOrEmail))
            return &a;
    }
    return nullptr;
}

// Returns the user only when the body's session id is held here and was issued to the very name
// the body claims. Any mismatch gives an empty text.
QString CentralAccounts::issuedSessionUser(const Json &body) const
{
    const QString user = CentralActions::sessionUser(body);
    const auto session = body.find("session");
    if (user.isEmpty() || session == body.end() || !session->is_object())
        return {};
    const auto it = sessions.constFind(jr::textLenient(*session, "sessionId"));
    return it != sessions.cend() && it->username == user ? user : QString();
}

QString CentralAccounts::issueSession(const QString &username)
{
    // "s-" followed by the 32 hex digits of a random UUID, without braces or dashes.
    const QString id = QStringLiteral("s-") + QUuid::createUuid().toString(QUuid::Id128);
    sessions.insert(id, Session{username, QDateTime::currentSecsSinceEpoch() + kSessionSeconds});
    return id;
}

} // namespace sim
