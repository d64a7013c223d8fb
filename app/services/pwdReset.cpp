#include "app/services/pwdReset.h"

#include "app/globals/common.h"
#include "base/endpoints.h"

QCoro::Task<Json> futurePwdReset(QString action, Json data)
{
    Json body = Json::object();
    body["action"] = ss(action);
    body["data"] = std::move(data);
    const QUrl url = Endpoints::api(QStringLiteral("/api/pwdreset"));
    // A server that never answers ends as a failure, like the central API's other requests.
    const common::HttpAnswer answer = co_await common::postJson(url, std::move(body), common::httpApiTimeout);
    if (answer.status != 200 && answer.status != 500)
        co_return Json::object();
    Json result = Json::object();
    result["statusCode"] = answer.status;
    result["data"] = parseJson(answer.body);
    co_return result;
}
