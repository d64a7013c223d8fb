#include "app/services/pbxApi.h"

#include "app/globals/common.h"
#include "app/helper/cryptojs_aes_encryption_helper.h"
#include "app/models/sip/pbxRequest.h"
#include "app/models/sip/sipJoinModel.h"
#include "base/console.h"

namespace pbxApi {

namespace {

QCoro::Task<bool> send(std::shared_ptr<SipJoinModel> join, Json request)
{
    const std::optional<Json> answer = co_await join->doHttp(std::move(request));
    co_return answer &&pbxRequest::statusIs200(*answer);
}

} // namespace

QCoro::Task<bool> reachable(QString hostname)
{
    co_return co_await common::httpQvPing(std::move(hostname));
}

QCoro::Task<CdrPage> cdrMore(std::shared_ptr<SipJoinModel> join, QString group, QString q,
                             std::optional<qint64> pagenum, QString func)
{
    CdrPage page;
    const bool paged = pagenum.has_value();
    try {
        Json request = Json::object();
        request["type"] = "CDR_MORE";
        request["username"] = ss(pbxRequest::sessionUserName());
        request["sessionid"] = ss(pbxRequest::sessionId());
        if (paged) {
            request["q"] = ss(q);
            request["pagenum"] = *pagenum;
        }
        request["g"] = ss(group);
        const common::HttpAnswer answer = co_await pbxRequest::post(
            pbxRequest::address(join->hostname, QStringLiteral("/api")), pbxRequest::envelope(join->hostname, request),
            common::pbxApiTimeout, func, join->hostname);
        if (answer.status == 200) {
            if (paged)
                print(QStringLiteral("Assing/Add extension success!"));
            try {
                const Json decoded = parseJson(answer.body);
                if (pbxRequest::statusIs200(decoded)) {
                    page.rows.emplace();
                    if (paged) {
                        page.total = jr::intRequired(decoded, "total");
                        page.pagenum = jr::intRequired(decoded, "pagenum");
                        page.pagecount = jr::intRequired(decoded, "pagecount");
                        jr::intRequired(decoded, "rowsperpage");
                    }
                    // Rows read before one that fails stay.
                    const auto data = decoded.find("data");
                    if ((!page.total || *page.total != 0) && data != decoded.end() && data->is_array()) {
                        for (const Json &row : *data)
                            page.rows->push_back(PBXCDRModel::fromJson(row));
                    }
                }
            } catch (const std::exception &e) {
                print(QStringLiteral("419: ex=") + QString::fromUtf8(e.what()));
            }
        }
    } catch (const std::exception &e) {
        print(QStringLiteral("179: ex= ") + QString::fromUtf8(e.what()));
    }
    co_return page;
}

QCoro::Task<std::optional<std::vector<TypeAheadExtensionModel>>> typeaheadExtensions(std::shared_ptr<SipJoinModel> join,
                                                                                     QString q)
{
    try {
        Json request = Json::object();
        request["type"] = "TYPEAHEAD_EXTENSIONS";
        request["q"] = ss(q);
        request["username"] = ss(pbxRequest::sessionUserName());
        // The join's texts as they are: no key is fetched here.
        Json body = Json::object();
        body["data"] = ss(cryptojs_aes_encryption_helper::encryptAES(QString::fromUtf8(dumpJson(request)),
                                                                     join->kiv_key, join->kiv_iv));
        const QUrl url = pbxRequest::address(join->hostname, QStringLiteral("/api"));
        const common::HttpAnswer answer = co_await pbxRequest::post(url, std::move(body), std::nullopt, QString());
        if (answer.status != 200)
            co_return std::nullopt;
        const Json decoded = parseJson(answer.body);
        co_return jr::list(jr::object(decoded, "answer"), "data", &TypeAheadExtensionModel::fromJson);
    } catch (const std::exception &e) {
        print(QStringLiteral("419: ex=") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

QCoro::Task<bool> adminDeleteUser(std::shared_ptr<SipJoinModel> join, QString username)
{
    Json request = Json::object();
    request["type"] = "ADMIN_DELETE_USER";
    request["admin"] = ss(pbxRequest::sessionUserName());
    request["session"] = ss(pbxRequest::sessionId());
    request["username"] = ss(username);
    co_return co_await send(std::move(join), std::move(request));
}

QCoro::Task<bool> blockUser(std::shared_ptr<SipJoinModel> join, QString username, bool blocked)
{
    Json request = Json::object();
    request["type"] = "BLOCK_USER";
    request["session"] = ss(pbxRequest::sessionId());
    request["blockedby"] = ss(pbxRequest::sessionUserName());
    request["blockeduser"] = ss(username);
    request["isblocked"] = blocked;
    co_return co_await send(std::move(join), std::move(request));
}

QCoro::Task<bool> deleteUserExtension(std::shared_ptr<SipJoinModel> join, QString username, QString number)
{
    Json request = Json::object();
    request["type"] = "DELETE_USER_EXTENSION";
    request["admin"] = ss(pbxRequest::sessionUserName());
    request["session"] = ss(pbxRequest::sessionId());
    request["username"] = ss(username);
    request["extennum"] = ss(number);
    co_return co_await send(std::move(join), std::move(request));
}

} // namespace pbxApi
