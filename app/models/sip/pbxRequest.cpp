#include "app/models/sip/pbxRequest.h"

#include "app/globals/bus.h"
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/common.h"
#include "app/globals/joins.h"
#include "app/globals/session.h"
#include "app/helper/cryptojs_aes_encryption_helper.h"
#include "app/models/sessionModel.h"
#include "app/models/sip/sipJoinModel.h"
#include "base/async.h"
#include "base/console.h"
#include "base/endpoints.h"
#include "base/json_read.h"

#include <stdexcept>

namespace pbxRequest {

QUrl address(const QString &host, const QString &path)
{
    const QUrl url = Endpoints::pbx(host, path);
    if (!url.isValid())
        throw std::runtime_error("not a host name");
    return url;
}

Json envelope(const QString &host, const Json &request)
{
    const std::shared_ptr<SipJoinModel> *join = Globals::sip_joins.find(host);
    if (!join)
        throw std::runtime_error("no join is held under this host name");
    Json body = Json::object();
    body["data"] = ss(cryptojs_aes_encryption_helper::encryptAES(QString::fromUtf8(dumpJson(request)), (*join)->kiv_key,
                                                                 (*join)->kiv_iv));
    return body;
}

QCoro::Task<common::HttpAnswer> post(QUrl url, Json body, std::optional<std::chrono::milliseconds> timeout,
                                     QString func, QString timeoutAddress)
{
    if (!timeout)
        co_return co_await common::postJson(url, std::move(body));
    std::optional<common::HttpAnswer> answer = co_await withTimeout(common::postJson(url, std::move(body)), *timeout);
    if (answer)
        co_return std::move(*answer);
    if (timeoutAddress.isEmpty())
        timeoutAddress = url.toString();
    Globals::app().homeStreamController.post(
        busMessage(BusAction::http_timeout, {{BusKey::address, timeoutAddress}, {BusKey::func, func}}));
    co_return common::HttpAnswer{500, QString(), QByteArrayLiteral("Error")};
}

bool statusIs200(const Json &answer)
{
    jr::object(answer, "answer");
    auto it = answer.find("statusCode");
    return it != answer.end() && it->is_number() && *it == 200;
}

Json apiBody(const char *action, std::optional<Json> data)
{
    Json body = Json::object();
    body["action"] = action;
    body["session"] = Globals::session->toJson();
    if (data)
        body["data"] = std::move(*data);
    return body;
}

void printFailure(const char *tag, const std::exception &e)
{
    print(QString::fromLatin1(tag) + QString::fromUtf8(e.what()));
}

QString sessionUserName()
{
    return Globals::session->user.username;
}

QString sessionDeviceToken()
{
    return Globals::session->device ? Globals::session->device->deviceToken() : QString();
}

QString sessionId()
{
    return Globals::session->sessionId;
}

} // namespace pbxRequest
