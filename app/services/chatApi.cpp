#include "app/services/chatApi.h"

#include "app/globals/common.h"
#include "app/helper/cryptojs_aes_encryption_helper.h"
#include "app/models/sip/pbxRequest.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/utils/pictureAddress.h"
#include "app/utils/timeAgo.h"
#include "base/console.h"
#include "base/endpoints.h"

#include <QDateTime>
#include <QUrl>

namespace chatApi {

QCoro::Task<bool> haveKeys(std::shared_ptr<SipJoinModel> join)
{
    if (!join)
        co_return false;
    if (join->kiv_key.isEmpty() || join->kiv_iv.isEmpty())
        co_await SipJoinModel::getQvServerKeys(join->hostname);
    co_return !join->kiv_key.isEmpty() && !join->kiv_iv.isEmpty();
}

QCoro::Task<common::HttpAnswer> post(std::shared_ptr<SipJoinModel> join, Json request)
{
    const QUrl url = pbxRequest::address(join->hostname, QStringLiteral("/api"));
    Json body = Json::object();
    body["data"] = ss(
        cryptojs_aes_encryption_helper::encryptAES(QString::fromUtf8(dumpJson(request)), join->kiv_key, join->kiv_iv));
    co_return co_await common::postJson(url, std::move(body));
}

QCoro::Task<std::optional<Json>> answerOf(std::shared_ptr<SipJoinModel> join, Json request, QString okLine,
                                          QString failTag)
{
    try {
        const common::HttpAnswer answer = co_await post(std::move(join), std::move(request));
        if (answer.status != 200)
            co_return std::nullopt;
        if (!okLine.isEmpty())
            print(okLine);
        try {
            co_return parseJson(answer.body);
        } catch (const std::exception &e) {
            printReadFailure(e);
        }
    } catch (const std::exception &e) {
        print(failTag + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

void printReadFailure(const std::exception &e)
{
    print(QStringLiteral("419: ex=") + QString::fromUtf8(e.what()));
}

Json inboxMore(const QString &username)
{
    Json request = Json::object();
    request["type"] = "INBOX_MORE";
    request["q"] = "";
    request["skip"] = 0;
    request["username"] = ss(username);
    return request;
}

Json messagesMore(const QString &username, qint64 skip)
{
    // The PBX takes the user's own name as the inbox: no peer is named.
    Json request = Json::object();
    request["type"] = "MESSAGES_MORE";
    request["inboxid"] = ss(username);
    request["username"] = ss(username);
    request["q"] = "";
    request["skip"] = skip;
    return request;
}

Json newMessage(const QString &username, const QString &to, const QString &message)
{
    Json request = Json::object();
    request["type"] = "NEW_MESSAGE";
    request["username"] = ss(username);
    request["from"] = ss(username);
    request["to"] = ss(to);
    request["roomid"] = "";
    request["message"] = ss(message);
    request["attachment"] = "";
    return request;
}

Json typeaheadContacts(const QString &q, const QString &username)
{
    Json request = Json::object();
    request["type"] = "TYPEAHEAD_CONTACTS";
    request["q"] = ss(q);
    request["username"] = ss(username);
    return request;
}

QCoro::Task<std::optional<std::vector<TypeAheadContactModel>>> typeaheadContactList(std::shared_ptr<SipJoinModel> join,
                                                                                    QString q)
{
    try {
        const common::HttpAnswer answer = co_await post(join, typeaheadContacts(q, pbxRequest::sessionUserName()));
        if (answer.status != 200)
            co_return std::nullopt;
        const Json decoded = parseJson(answer.body);
        co_return jr::list(jr::object(decoded, "answer"), "data", &TypeAheadContactModel::fromJson);
    } catch (const std::exception &e) {
        print(QStringLiteral("419: ex=") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

QString attachmentAddress(const QString &attachment)
{
    if (attachment.isEmpty())
        return {};
    const QString whole = attachment.startsWith(QLatin1Char('/')) ? Endpoints::apiBase() + attachment : attachment;
    const QUrl url(whole, QUrl::StrictMode);
    // A message is outside input: it reaches no file, no other scheme, and
    // nothing in the clear.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return {};
    return url.toString(QUrl::FullyEncoded);
}

QString avatarAddress(const QString &username)
{
    return username.isEmpty() ? pictureAddress::noImage() : pictureAddress::ofUser(username);
}

QString timeText(const QString &created)
{
    const QDateTime time = QDateTime::fromString(created + QLatin1Char('Z'), Qt::ISODateWithMs);
    return time.isValid() ? TimeAgo::timeAgoSinceDateUTC(time) : QString();
}

} // namespace chatApi
