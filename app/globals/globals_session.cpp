// Session, device and login operations of Globals, and the two small calls
// the push path makes.
#include "app/globals/common.h"
#include "app/globals/globals.h"
#include "app/globals/globals_state.h"
#include "app/models/loginModel.h"
#include "app/models/myPhone/extensionModel.h"
#include "app/models/sessionModel.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/models/sip/sipModel.h"
#include "base/console.h"
#include "base/endpoints.h"

#include <stdexcept>
#include <utility>

namespace {

QString errorText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

QString Globals::hexList(const std::vector<int> &values)
{
    QStringList parts;
    for (int v : values)
        parts << QStringLiteral("0x") + QString::number(v, 16);
    return QStringLiteral("Hex list: [") + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

std::optional<std::vector<int>> Globals::bleScansOf(const Json &answer)
{
    auto scans = answer.find("ble_scans");
    if (scans == answer.end() || scans->is_null())
        return std::nullopt;
    std::vector<int> values;
    for (qint64 v : jr::list(answer, "ble_scans", [](const Json &e) {
             if (!e.is_number_integer())
                 throw JsonReadError("\"ble_scans\" holds a value that is not an integer");
             return e.get<qint64>();
         }))
        values.push_back(static_cast<int>(v));
    return values;
}

QCoro::Task<void> Globals::initApp()
{
    try {
        prefs = platform::preferences();
        if (!prefs)
            throw std::runtime_error("no preferences store is registered");
        co_await device->setId();
        std::shared_ptr<SessionModel> s = co_await SessionModel::loadFromPreferences();
        if (!s)
            s = SessionModel::init();
        session = s;
        if (s->hasSessionId()) {
            if (s->device->id != device->id) {
                s->device = device;
                co_await s->save();
            }
        } else {
            session = SessionModel::init();
            co_await session->save();
        }
    } catch (const std::exception &e) {
        print(QStringLiteral("initApp()ex=") + errorText(e));
    }
}

QCoro::Task<Json> Globals::authenticate(QString username, QString password, QString email)
{
    if (isOffline()) {
        print(QStringLiteral("authenticate(). No connectivity!"));
        co_return Json{{"statusCode", 500}};
    }
    Json user = Json::object();
    user["username"] = ss(username);
    user["password"] = ss(password);
    user["email"] = ss(email);
    Json data = Json::object();
    data["user"] = std::move(user);
    data["device"] = device->toJson();
    data["qrjoins"] = "";
    Json body = Json::object();
    body["action"] = "authenticate";
    body["data"] = std::move(data);

    try {
        const common::HttpAnswer answer = co_await common::postJson(Endpoints::api(QStringLiteral("/api/account")),
                                                                    std::move(body), common::accountTimeout);
        Json decoded = Json::object();
        if (!answer.body.isEmpty())
            decoded = jr::object(parseJson(answer.body), "the sign-in answer");
        Json result = Json::object();
        result["statusCode"] = answer.status;
        result["data"] = std::move(decoded);
        co_return result;
    } catch (const std::exception &e) {
        print(QStringLiteral("authenticate() error: ") + errorText(e));
        print(QStringLiteral("Stacktrace: Globals::authenticate"));
        Json result = Json::object();
        result["statusCode"] = 500;
        result["error"] = e.what();
        co_return result;
    }
}

QCoro::Task<std::shared_ptr<SessionModel>> authenticateWithSavedSession()
{
    std::shared_ptr<SessionModel> held = Globals::session;
    if (Globals::isOffline() || !held->hasSessionId())
        co_return std::shared_ptr<SessionModel>();

    Json data = Json::object();
    data["username"] = ss(held->user.username);
    data["sessionId"] = ss(held->sessionId);
    data["deviceToken"] = ss(held->device->token);
    data["device"] = held->device->toJson();
    Json body = Json::object();
    body["action"] = "AUTH_WITH_SAVED_SESSION";
    body["data"] = std::move(data);

    const common::HttpAnswer answer = co_await common::postJson(Endpoints::api(QStringLiteral("/api/account")),
                                                                std::move(body), common::accountTimeout);
    if (answer.status != 200) {
        print(QStringLiteral("329: AUTH_WITH_SAVED_SESSION result Login failed!"));
        throw std::runtime_error("818: Login failed!");
    }
    print(QStringLiteral("Login success!"));
    const Json decoded = parseJson(answer.body);
    const Json &o = jr::object(decoded, "the answer");

    std::shared_ptr<SessionModel> renewed = SessionModel::fromSignInAnswer(o);
    renewed->loaded = false;

    if (std::optional<std::vector<int>> values = Globals::bleScansOf(o)) {
        Globals::ble_scans = *values;
        print(Globals::hexList(*values));
    }

    co_await renewed->save();
    co_return renewed;
}

void Globals::noteSignInForm(const QString &username, const QString &password)
{
    login.username = username;
    login.password = password;
}

QCoro::Task<void> Globals::beginSession(std::shared_ptr<SessionModel> signedIn, std::optional<QString> defaultJoin,
                                        std::optional<std::vector<int>> scans, std::optional<QString> loginToken)
{
    if (defaultJoin)
        defaultJoinHostname = *defaultJoin;
    if (scans) {
        ble_scans = *scans;
        print(hexList(*scans));
    }
    co_await signedIn->save();
    session = signedIn;
    login.loggedIn = true;
    if (loginToken && *loginToken != login.logintoken) {
        login.logintoken = *loginToken;
        co_await login.saveToPreferences();
    }
}

QCoro::Task<void> Globals::adoptRenewedSession(std::shared_ptr<SessionModel> renewed)
{
    if (!renewed || renewed->sessionId.isEmpty())
        renewed = SessionModel::init();
    session = renewed;
    renewed->device = device;
    co_await renewed->save();
}

void Globals::noteConnectivity(platform::ConnectivityResult result)
{
    connectivityResult = result;
}

QCoro::Task<void> Globals::endSession()
{
    co_await httpLogout();
    if (prefs)
        co_await prefs->clear();
    co_await resetSession();
    const QString username = login.username;
    co_await LoginModel::reset();
    login.username = username;
    endLogout();
}

QCoro::Task<void> Globals::httpLogout()
{
    // A user who logs out must be logged out: the server is told when it can
    // be reached, and the local session ends either way.
    if (isOffline()) {
        print(QStringLiteral("httpLogout(): no connectivity, the server is not told"));
    } else {
        Json body = Json::object();
        body["action"] = "LOGOUT";
        body["session"] = session->toJson();
        try {
            co_await common::httpApi(QStringLiteral("account"), std::move(body));
        } catch (const std::exception &e) {
            print(QStringLiteral("httpLogout() error: ") + errorText(e));
        }
    }
    session = co_await SessionModel::createEmptySession();
}

void Globals::leaveAllSips()
{
    ++sessionGeneration;
    const std::vector<std::shared_ptr<SipModel>> leaving = std::exchange(sips, {});
    for (const std::shared_ptr<SipModel> &sip : leaving)
        sip->leave();
    sipSelected->leave();
    sipSelected = std::make_shared<SipModel>();
}

void Globals::beginLogout()
{
    sessionClosing = true;
    leaveAllSips();
}

void Globals::endLogout()
{
    leaveAllSips();
    // The next user starts where a new run starts: no cart, no dates, no
    // page of the shell left open by the previous one.
    resetBookingState();
    state().shell = ShellState();
    sessionClosing = false;
}

QCoro::Task<void> Globals::resetSession()
{
    for (const std::shared_ptr<SipModel> &sip : std::exchange(sips, {}))
        sip->leave();
    sipSelected = std::make_shared<SipModel>();
    sip_joins = {};
    sipjoinSelected = SipJoinModel::init();
    state().joinRetry = JoinRetryState();
    selectedExten = ExtensionModel();
    session = SessionModel::init();
    if (session->device->id.isEmpty())
        co_await session->device->setId();
    co_await session->save();
}

QCoro::Task<void> Globals::createSessionINeeded()
{
    if (!session->sessionId.isEmpty())
        co_return;
    std::shared_ptr<SessionModel> s = co_await SessionModel::loadFromPreferences();
    if (!s)
        s = SessionModel::init();
    session = s;
    if (s->device->id.isEmpty()) {
        co_await s->device->setId();
        co_await s->save();
    }
}

QCoro::Task<void> Globals::httpUpdateCallKeepAckedOrReject(QString uuid)
{
    Json data = Json::object();
    data["uuid"] = ss(uuid);
    data["callkeep_acked"] = 1;
    data["callkeep_reject"] = 0;
    Json body = Json::object();
    body["action"] = "CALLKEEP_ACKED_REJECT";
    body["session"] = session->toJson();
    body["data"] = std::move(data);
    co_await common::httpApi(QStringLiteral("myphone"), std::move(body));
}
