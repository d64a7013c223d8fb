// A join's keys, the join request and the report of all joins to the central API.
#include "app/models/sip/sipJoinModel.h"

#include "app/globals/bus.h"
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/common.h"
#include "app/globals/globals_state.h"
#include "app/globals/join_status.h"
#include "app/globals/joins.h"
#include "app/globals/logger.h"
#include "app/globals/session.h"
#include "app/globals/sessionGuard.h"
#include "app/models/sessionModel.h"
#include "app/models/sip/pbxRequest.h"
#include "app/models/sip/sipModel.h"
#include "base/async.h"
#include "base/console.h"
#include "base/endpoints.h"
#include "base/json_read.h"

#include <stdexcept>

namespace {

// The SIP account records of a join answer, checked before anything changes:
// a list of objects, each with a host name as "sip_server" and an "auth_user".
std::vector<Json> accountRecords(const Json &answer)
{
    std::vector<Json> records;
    auto data = answer.find("data");
    // No "data", or a null one, means an admission without accounts and gives an empty list. A
    // "data" of another type is an error.
    if (data == answer.end() || data->is_null())
        return records;
    if (!data->is_array())
        throw JsonReadError("\"data\" is not a list of accounts");
    for (const Json &record : *data) {
        jr::object(record, "SIP account");
        const QString server = jr::textLenient(record, "sip_server");
        if (!Endpoints::isHostName(server))
            throw JsonReadError("an account's \"sip_server\" is not a host name");
        // contains() must come first: the record is const here, so the subscript can't create a
        // missing key.
        if (!record.contains("auth_user") || record["auth_user"].is_null())
            throw JsonReadError("an account has no \"auth_user\"");
        // It is all or nothing: if the third of three records is bad, the throw discards the two
        // already gathered and the caller sees no list.
        records.push_back(record);
    }
    return records;
}

} // namespace

QCoro::Task<void> SipJoinModel::getQvServerKeys(QString hostname)
{
    Logger::appendLogs(QStringLiteral("START getQvServerKeys(") + hostname + QLatin1Char(')'));
    // The name is checked before it is sent to the API or becomes a key of the map.
    if (!Endpoints::isHostName(hostname)) {
        print(QStringLiteral("getQvServerKeys(): not a host name, no keys fetched"));
        Logger::appendLogs(QStringLiteral("END getQvServerKeys(") + hostname + QLatin1Char(')'));
        co_return;
    }
    const SessionGuard session("getQvServerKeys()");
    if (session.ended())
        co_return;
    Json data = Json::object();
    data["hostname"] = ss(hostname);
    const Json result =
        co_await common::httpApi(QStringLiteral("myphone"), pbxRequest::apiBody("GET_QVSERVER_KEYS", std::move(data)));
    // The user may have signed out during the request. Going on would put the keys of one session
    // into the joins of the next.
    if (session.ended())
        co_return;
    if (common::statusOf(result) == 200) {
        const Json keys = result.contains("data") ? result["data"] : Json();
        // A throw from here is not caught in this method; _request and _joinOnce call it inside
        // their own try blocks and turn it into a failed request or join.
        jr::object(keys, "keys answer");
        Json shown = keys;
        // The secrets are erased from a copy, so keys stays whole for the reads below. Another
        // secret field in this answer has to be added to this list, or it appears in the log.
        for (const char *secret : {"apikey", "kiv_key", "kiv_iv", "wifi_password"})
            shown.erase(secret);
        Logger::appendLogs(QStringLiteral("519: data= ") + QString::fromUtf8(dumpJson(shown)));
        // A host seen for the first time gets a record with an empty status. It is not approved
        // yet, so failedJoins passes it over.
        if (!Globals::sip_joins.contains(hostname))
            Globals::sip_joins.insert(hostname, std::make_shared<SipJoinModel>(hostname, QString()));
        SipJoinModel &join = **Globals::sip_joins.find(hostname);
        // The field's present value is handed over as the fallback, so a key that the answer lacks
        // does not wipe what the join already has.
        auto take = [&keys](const char *key, QString &field) { field = jr::textLenient(keys, key, field); };
        take("hostip", join.hostip);
        take("apikey", join.apikey);
        take("kiv_key", join.kiv_key);
        take("kiv_iv", join.kiv_iv);
    } else {
        // On any other status the stored joins are loaded instead. The callers then test whether
        // their keys are there.
        co_await loadFromPreferences();
    }
    Logger::appendLogs(QStringLiteral("END getQvServerKeys(") + hostname + QLatin1Char(')'));
}

QCoro::Task<int> SipJoinModel::join(QString caller, bool flag)
{
    Q_UNUSED(flag);
    auto self = shared_from_this();
    // _joinOnce does the work and this wrapper keeps the books, so every way out of it, early
    // returns included, updates joinFailed and the retry timer.
    const int result = co_await _joinOnce(std::move(caller));
    // Read after the await, because another run of join() may have changed the flag while this one
    // waited.
    const bool failedBefore = joinFailed;
    joinFailed = result != 200;
    // The pages that show a failed join hear of it without a refresh.
    if (joinFailed != failedBefore)
        Globals::app().joinStateChanged.post(busMessage(BusAction::join_state));
    // Called on both outcomes: a failure starts a wait if none runs, and a success stops the timer
    // when no failed join is left.
    scheduleRejoin();
    co_return result;
}

QCoro::Task<int> SipJoinModel::_joinOnce(QString caller)
{
    print(QStringLiteral("join().1: called ") + caller);
    if (hostname.isEmpty())
        co_return 0;
    // Each step after an await goes on only in the session it started in.
    const SessionGuard session("join()");
    if (session.ended())
        co_return 0;
    // A disconnect, removal or drop of this host while the join waits is
    // the user's (or the server's) last word: the join's answer is not taken.
    const quint64 leavesBefore = Globals::state().joinRetry.leaves.value(hostname);
    const auto leftMeanwhile = [this, leavesBefore] {
        if (Globals::state().joinRetry.leaves.value(hostname) == leavesBefore)
            return false;
        print(QStringLiteral("join(): the join was left meanwhile, its answer is dropped"));
        return true;
    };

    common::HttpAnswer answer;
    try {
        // The ping comes first, so an unreachable server costs neither a key fetch nor the longer
        // join request.
        const bool reachable = co_await common::httpQvPing(hostname);
        if (session.ended())
            co_return 0;
        if (!reachable) {
            print(QStringLiteral("join().2 httpQvPing FALSE"));
            co_return 0;
        }
        if (kiv_key.isEmpty() || kiv_iv.isEmpty()) {
            co_await getQvServerKeys(hostname);
            // The fetch may bring no keys, or write them to another object held under this host,
            // so both fields are tested again.
            if (session.ended() || kiv_key.isEmpty() || kiv_iv.isEmpty())
                co_return 0;
        }
        Json request = Json::object();
        request["type"] = "join";
        request["hostname"] = ss(hostname);
        request["username"] = ss(pbxRequest::sessionUserName());
        request["email"] = ss(Globals::session->user.profile.email.address);
        request["device_token"] = ss(pbxRequest::sessionDeviceToken());
        request["sessionid"] = ss(pbxRequest::sessionId());
        const Json body = pbxRequest::envelope(hostname, request);
        const QUrl url = pbxRequest::address(hostname, QStringLiteral("/join"));
        std::optional<common::HttpAnswer> reply =
            co_await withTimeout(common::postJson(url, body), common::pbxApiTimeout);
        // This stands before the time-out is handled: a join that was left meanwhile, or belongs
        // to an ended session, neither changes connected nor posts http_timeout.
        if (session.ended() || leftMeanwhile())
            co_return 0;
        if (!reply) {
            // loadFromPreferencesLastHostnameExtension looks at this flag, so a join that timed
            // out is not restored as the selected one.
            connected = false;
            Globals::app().homeStreamController.post(
                busMessage(BusAction::http_timeout,
                           {{BusKey::address, url.toString()}, {BusKey::func, QStringLiteral("join()")}}));
            // A time-out becomes an answer with status 500, so the status test below ends it like
            // any refusal.
            reply = common::HttpAnswer{500, QString(), QByteArrayLiteral("Error")};
        }
        answer = std::move(*reply);
        if (answer.status != 200)
            co_return 0;
    } catch (const std::exception &e) {
        pbxRequest::printFailure("1022: ex= ", e);
        co_return 0;
    }

    print(QStringLiteral("Join success!"));
    bool approved = false;
    try {
        // The whole answer is checked before the join changes: a malformed
        // answer leaves the join as it was and is no success.
        const Json decoded = parseJson(answer.body);
        const Json &reply = jr::object(decoded, "join answer");
        auto code = reply.find("statusCode");
        // The type is tested as well as the value: a number 200 counts, the text "200" does not,
        // and the join then ends with 0.
        const bool is200 = code != reply.end() && code->is_number() && *code == 200;
        const bool is201 = code != reply.end() && code->is_number() && *code == 201;
        if (is200) {
            // This must stay above the assignments. A bad account throws here, while status and
            // connected are still untouched and approved is false, so the result is 0.
            const std::vector<Json> records = accountRecords(reply);
            status = JoinStatus::approved;
            connected = true;
            // From here on the join has changed. If saving or reporting throws, the error is
            // printed and the result is still 200.
            approved = true;
            auto role = reply.find("roleid");
            // A missing or null role becomes "default"; a number is taken in its text form, so 3
            // becomes "3".
            roleId = role == reply.end() || role->is_null() ? QStringLiteral("default") : jr::toText(*role);
            myQvUser.roleid = roleId;

            // Compared and appended in one step, so two joins of the same host
            // running together never make the same account twice.
            std::vector<std::shared_ptr<SipModel>> added;
            // An account already listed keeps its object and with it its registration. If 100 is
            // listed for this host and the answer brings 100 and 101, a new account is made for
            // 101 alone.
            for (const Json &record : records) {
                const QString server = jr::textAlways(record, "sip_server");
                const QString user = jr::textAlways(record, "auth_user");
                bool present = false;
                for (const auto &sip : Globals::sips) {
                    if (sip->sip_server == hostname && sip->sip_server == server && sip->auth_user == user)
                        present = true;
                }
                if (!present)
                    added.push_back(SipModel::fromJson(record));
            }
            Globals::sips.insert(Globals::sips.end(), added.begin(), added.end());
            for (const auto &sip : added) {
                // The account is a parameter, not a capture: a coroutine copies its parameters
                // into its frame, while captures would die with the lambda at the end of this
                // statement. Detached, so the join does not wait for the registrations.
                detach(
                    [](std::shared_ptr<SipModel> account) -> QCoro::Task<void> {
                        // The registration is awaited before the web socket step, so the two run
                        // in this order for each account.
                        co_await account->registerIfNeeded();
                        account->startWSIfNeeded();
                    }(sip),
                    QStringLiteral("join() register"));
            }
            co_await saveToPreferences();
            if (session.ended())
                co_return 0;
            // The result is not looked at: the join stands even if the central API did not take
            // the report.
            co_await httpUpdateJoins();
            if (session.ended())
                co_return 0;
            co_return 200;
        }
        if (is201) {
            status = JoinStatus::approved;
            // An answer of 201 admits the user without accounts, so those still held for this host
            // leave. It returns 200 like a full join, so it does not count as failed and is not
            // retried.
            dropAccounts();
            co_return 200;
        }
        co_return 0;
    } catch (const std::exception &e) {
        pbxRequest::printFailure("419: ex=", e);
    }
    co_return approved ? 200 : 0;
}

QCoro::Task<bool> SipJoinModel::httpUpdateJoins()
{
    Json data = Json::object();
    // The report carries the whole map, not the one join that changed. A removed join is missing
    // from it because remove() erases it first; a disconnected one is still there with its new
    // status. The loop ends before the await, so the map can't change under it.
    for (const auto &[host, join] : Globals::sip_joins)
        data[ss(host)] = join->toJson();
    const Json result =
        co_await common::httpApi(QStringLiteral("myphone"), pbxRequest::apiBody("UPDATE_SIP_JOINS", std::move(data)));
    if (common::statusOf(result) != 200)
        co_return false;
    print(QStringLiteral("sip joins status updated on the server."));
    co_return true;
}

QCoro::Task<Json> SipJoinModel::httpRequestToJoin(QString hostname)
{
    try {
        const UserModel &user = Globals::session->user;
        // A name the user does not have is sent as null, which keeps it apart from an empty text.
        auto orNull = [](const std::optional<QString> &text) { return text ? Json(ss(*text)) : Json(); };
        Json data = Json::object();
        data["hostname"] = ss(hostname);
        data["username"] = ss(user.username);
        data["email"] = ss(user.profile.email.address);
        data["name"] = orNull(user.fullName);
        data["firstname"] = orNull(user.firstName);
        data["lastname"] = orNull(user.lastName);
        data["device_token"] = ss(pbxRequest::sessionDeviceToken());
        data["sessionid"] = ss(pbxRequest::sessionId());
        co_return co_await common::httpApi(QStringLiteral("myphone"),
                                           pbxRequest::apiBody("REQUEST_TO_JOIN", std::move(data)));
    } catch (const std::exception &e) {
        print(QStringLiteral("httpRequestToJoin error: ") + QString::fromUtf8(e.what()));
        // An error is given the shape of an answer, so the caller reads one kind of result in both
        // cases.
        Json failed = Json::object();
        failed["success"] = false;
        failed["error"] = e.what();
        co_return failed;
    }
}

QCoro::Task<bool> SipJoinModel::getMyQvUserIfNeeded(bool first, bool second)
{
    auto self = shared_from_this();
    // With a known user and both flags false, as loadFromHttpOrLocal calls it, the answer is true
    // without a ping. Either flag forces the ping, and a failed ping then takes back the connected
    // set here. Without a user name the ping runs whatever the flags say.
    if (!myQvUser.username.isEmpty()) {
        connected = true;
        if (!first && !second)
            co_return true;
    }
    const bool ok = co_await common::httpQvPing(hostname);
    pingOK = ok;
    if (ok) {
        connected = true;
        co_return true;
    }
    print(QStringLiteral("getMyQvUserIfNeeded().0: SKIP join pingOK false"));
    connected = false;
    co_return false;
}
