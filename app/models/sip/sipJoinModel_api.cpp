// The per-join API: enciphered requests to the join's own PBX server.
#include "app/models/sip/sipJoinModel.h"

#include "app/globals/bus.h"
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/common.h"
#include "app/models/myPhone/extensionModel.h"
#include "app/models/myPhone/moreExtensionsModel.h"
#include "app/models/myPhone/moreQvUsersModel.h"
#include "app/models/sip/pbxRequest.h"
#include "base/console.h"
#include "base/json_read.h"

namespace {

// The answer's "data" when its "statusCode" is 200 and "data" is there.
const Json *dataOf(const Json &answer)
{
    // The status is tested before "data", so an answer that reports a failure gives null even when
    // it carries a record.
    if (!pbxRequest::statusIs200(answer))
        return nullptr;
    auto it = answer.find("data");
    // The result points into answer and holds as long as answer does. A JSON null counts as
    // absent.
    return it == answer.end() || it->is_null() ? nullptr : &*it;
}

// The record an answer carries, read by read; none when there is none or it does not read.
template <typename Read>
auto recordOf(const std::optional<Json> &answer, Read read)
    -> std::optional<decltype(read(std::declval<const Json &>()))>
{
    // A request that failed stays none here, so the callers hand over what _request gave them
    // without testing it.
    if (!answer)
        return std::nullopt;
    // read may throw on a record that does not read; that is printed and ends as none, like a
    // missing record.
    try {
        if (const Json *data = dataOf(*answer))
            return read(*data);
    } catch (const std::exception &e) {
        pbxRequest::printFailure("419: ex=", e);
    }
    return std::nullopt;
}

} // namespace

// The request goes through host name, keys, envelope, post and parse in that order, and each
// failure on the way ends in none. A caller therefore can't tell a missing key from a refused or
// unreadable answer, except by the console.
QCoro::Task<std::optional<Json>> SipJoinModel::_request(Json request, QString func, JsonElementTake take)
{
    // Members are read again after the awaits, so the coroutine holds the join even if the map
    // drops it meanwhile.
    auto self = shared_from_this();
    try {
        if (hostname.isEmpty())
            co_return std::nullopt;
        if (kiv_key.isEmpty() || kiv_iv.isEmpty()) {
            co_await getQvServerKeys(hostname);
            // The keys are tested again because getQvServerKeys returns no result. It also writes
            // to the join that Globals::sip_joins holds under this host name; if that is another
            // object, the fields here stay empty and the request ends.
            if (kiv_key.isEmpty() || kiv_iv.isEmpty())
                co_return std::nullopt;
        }
        const Json body = pbxRequest::envelope(hostname, request);
        const QUrl url = pbxRequest::address(hostname, QStringLiteral("/api"));
        const common::HttpAnswer answer = co_await pbxRequest::post(url, body, common::pbxApiTimeout, func);
        if (answer.status != 200)
            co_return std::nullopt;
        // Without a take, the default, the answer is parsed whole. With one, the elements of
        // "items" have gone to the caller by the time the answer is returned.
        co_return take ? parseJsonTakingList(answer.body, "data", "items", take) : parseJson(answer.body);
    } catch (const std::exception &e) {
        pbxRequest::printFailure("419: ex=", e);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<Json>> SipJoinModel::doHttp(Json request)
{
    co_return co_await _request(std::move(request), QStringLiteral("doHttp()"));
}

QCoro::Task<std::optional<ExtensionModel>> SipJoinModel::getExten(QString exten)
{
    Json request = Json::object();
    request["type"] = "GET_EXTENSION";
    request["exten"] = ss(exten);
    // An empty exten is not filtered here; it goes to the server as it is.
    const std::optional<Json> answer = co_await _request(std::move(request), QStringLiteral("getExten()"));
    co_return recordOf(answer, &ExtensionModel::fromJson);
}

QCoro::Task<std::optional<MoreQvUsersModel>> SipJoinModel::getMoreUsers()
{
    // _request's own hold on the join ends when it completes, but the lambda below still reads
    // hostname. This second hold covers that last step.
    auto self = shared_from_this();
    Json request = Json::object();
    request["type"] = "MORE_USERS";
    request["q"] = "";
    request["me"] = ss(pbxRequest::sessionUserName());
    request["skip"] = 0;
    const std::optional<Json> answer = co_await _request(std::move(request), QStringLiteral("getMoreUsers()"));
    co_return recordOf(answer, [this](const Json &data) { return MoreQvUsersModel::fromJson(hostname, data); });
}

QCoro::Task<std::optional<MoreExtensionsModel>> SipJoinModel::getMoreMyContactExtensions()
{
    Json request = Json::object();
    request["type"] = "MORE_MYCONTACT_EXTENSIONS";
    request["q"] = "";
    request["skip"] = 0;
    request["username"] = ss(pbxRequest::sessionUserName());
    // The records are read while the answer is parsed: a directory of
    // 100,000 would otherwise be held whole as parsed values beside them.
    MoreExtensionsModel::Reader reader;
    // The callback refers to reader by reference. That holds because reader lives in this
    // coroutine's frame, which stays suspended here until _request is done with the callback.
    const std::optional<Json> answer =
        co_await _request(std::move(request), QStringLiteral("getMoreContactExtensions()"),
                          [&reader](Json &element, std::size_t index) { reader.take(element, index); });
    // The page is made from what reader has gathered plus the rest of "data". If the status is not
    // 200 or "data" is missing, page() is not called and the gathered records go with the frame.
    co_return recordOf(answer, [&reader](const Json &data) { return reader.page(data); });
}

namespace {

// Both administration requests: no time-out, no key fetch; success posts the same text.
QCoro::Task<void> postAdminRequest(QString hostname, Json request, QString successLine)
{
    // The parameters are taken by value on purpose: they live in this coroutine's frame across the
    // await, and no join is needed here.
    try {
        const Json body = pbxRequest::envelope(hostname, request);
        const QUrl url = pbxRequest::address(hostname, QStringLiteral("/api"));
        const common::HttpAnswer answer = co_await pbxRequest::post(url, body, std::nullopt, QString());
        if (answer.status != 200)
            co_return;
        print(successLine);
        try {
            // The message depends on the "statusCode" in the body, not on the HTTP status alone.
            // Any other code posts nothing, so a page waiting for the message hears nothing of a
            // refusal. The inner try gives an unreadable body its own console prefix, apart from a
            // failed post.
            if (pbxRequest::statusIs200(parseJson(answer.body)))
                Globals::app().mainStreamController.post(busMessage(BusAction::add_username_or_extension_ok));
        } catch (const std::exception &e) {
            pbxRequest::printFailure("419: ex=", e);
        }
    } catch (const std::exception &e) {
        pbxRequest::printFailure("749: ex= ", e);
    }
}

} // namespace

QCoro::Task<void> SipJoinModel::adminAddUser(QString firstname, QString lastname, QString username, QString password,
                                             QString roleid, QString exten, QString emailsubject, QString emailbody)
{
    // One of the two is enough: a user without an extension, or an extension without a user. With
    // both empty no request is sent and nothing is posted.
    if (username.isEmpty() && exten.isEmpty())
        co_return;
    Json request = Json::object();
    request["type"] = "admin_add_user";
    request["admin"] = ss(pbxRequest::sessionUserName());
    // Trimming covers a missing part: "Ann" with an empty last name gives "Ann", not "Ann " with a
    // space at its end.
    request["name"] = ss((firstname + QLatin1Char(' ') + lastname).trimmed());
    request["firstname"] = ss(firstname);
    request["lastname"] = ss(lastname);
    request["username"] = ss(username);
    // The user name doubles as the e-mail address; there is no separate parameter for it.
    request["email"] = ss(username);
    request["password"] = ss(password);
    request["roleid"] = ss(roleid);
    request["exten"] = ss(exten);
    request["emailsubject"] = ss(emailsubject);
    request["emailbody"] = ss(emailbody);
    request["upsert"] = true;
    request["device_token"] = ss(pbxRequest::sessionDeviceToken());
    request["sessionid"] = ss(pbxRequest::sessionId());
    // hostname is copied into the helper's parameter and no member is read after the await, so
    // this method takes no hold on the join.
    co_await postAdminRequest(hostname, std::move(request), QStringLiteral("Add username/extension success!"));
}

QCoro::Task<void> SipJoinModel::adminEditUser(QString username, QString firstname, QString lastname, QString roleid,
                                              QString exten, QString emailsubject, QString emailbody)
{
    // Unlike adminAddUser, this sends no password, "name" or "email", and it does not stop on an
    // empty username and exten.
    Json request = Json::object();
    request["type"] = "admin_edit_user";
    request["admin"] = ss(pbxRequest::sessionUserName());
    request["firstname"] = ss(firstname);
    request["lastname"] = ss(lastname);
    request["username"] = ss(username);
    request["roleid"] = ss(roleid);
    request["exten"] = ss(exten);
    request["emailsubject"] = ss(emailsubject);
    request["emailbody"] = ss(emailbody);
    request["device_token"] = ss(pbxRequest::sessionDeviceToken());
    request["sessionid"] = ss(pbxRequest::sessionId());
    co_await postAdminRequest(hostname, std::move(request), QStringLiteral("Edit username/extension success!"));
}
