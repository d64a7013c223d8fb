#include "app/globals/common.h"

#include "app/globals/bus.h"
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "base/async.h"
#include "base/console.h"
#include "base/endpoints.h"
#include "base/json_read.h"
#include "base/tls.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <QCoro/QCoroNetworkReply>

#include <memory>

namespace common {

namespace {

// The answer to a request for a name under "invalid": host not found, at once
// and without a lookup.
class ReservedNameReply final : public QNetworkReply {
public:
    ReservedNameReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request, QObject *parent)
        : QNetworkReply(parent)
    {
        setOperation(operation);
        setRequest(request);
        setUrl(request.url());
        open(QIODevice::ReadOnly);
        setError(HostNotFoundError, QStringLiteral("Host %1 not found").arg(request.url().host()));
        setFinished(true);
        QMetaObject::invokeMethod(
            this,
            [this] {
                Q_EMIT errorOccurred(error());
                Q_EMIT finished();
            },
            Qt::QueuedConnection);
    }
    void abort() override {}

protected:
    qint64 readData(char *, qint64) override { return -1; }
};

// Why a reply was ended by the checks below; answerOf raises it.
constexpr char refusalProperty[] = "quorvelRefusal";

int portOf(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && portOf(a) == portOf(b);
}

QString originOf(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

void refuse(QNetworkReply *reply, const QString &reason)
{
    if (reply->property(refusalProperty).isValid())
        return;
    reply->setProperty(refusalProperty, reason);
    reply->abort();
}

class AppNetwork final : public QNetworkAccessManager {
protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *outgoing) override
    {
        if (Endpoints::isReservedInvalid(request.url().host()))
            return new ReservedNameReply(operation, request, this);
        // A redirect is followed only to the same scheme, host and port: one
        // to anywhere else would carry the request (a password, a session)
        // to a server that was never asked. A request that sets a policy of
        // its own (the self-update) keeps it; Qt's default, which every new
        // request carries, follows any redirect that stays on https.
        const QUrl asked = request.url();
        QNetworkRequest checked = request;
        const QVariant policy = checked.attribute(QNetworkRequest::RedirectPolicyAttribute);
        if (!policy.isValid() || policy.toInt() == QNetworkRequest::NoLessSafeRedirectPolicy)
            checked.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
        QNetworkReply *reply = QNetworkAccessManager::createRequest(operation, checked, outgoing);
        // The reply's own address is the target's already when it tells of
        // the redirect; only same-origin ones are allowed, so the origin
        // asked first stays the one to compare with.
        connect(reply, &QNetworkReply::redirected, reply, [reply, asked](const QUrl &target) {
            if (sameOrigin(asked, target)) {
                Q_EMIT reply->redirectAllowed();
                return;
            }
            refuse(reply, QStringLiteral("redirected to another server (%1), not followed").arg(originOf(target)));
        });
        // Before anything of the request is sent, the certificate must name
        // the host by its alternative names alone when it has any.
        connect(reply, &QNetworkReply::encrypted, reply, [reply, host = asked.host()] {
            const QString reason = tls::hostNameRefusal(reply->sslConfiguration().peerCertificate(), host);
            if (!reason.isEmpty())
                refuse(reply, reason);
        });
        return reply;
    }
};

} // namespace

QNetworkAccessManager &network()
{
    static QNetworkAccessManager *manager = [] {
        auto *m = new AppNetwork();
        m->setAutoDeleteReplies(false);
        // A kept connection goes on trusting only the certificates known when it was made.
        tls::whenTrustChanges([m] { m->clearConnectionCache(); });
        qAddPostRoutine(endNetwork);
        return m;
    }();
    return *manager;
}

void endNetwork()
{
    // The manager itself stays: replies that tasks still hold belong to it.
    // Dropping the connections ends its thread and waits for it (bounded by Qt).
    network().clearConnectionCache();
}

QString failureText(const std::exception &e)
{
    if (dynamic_cast<const TransportError *>(&e))
        return QCoreApplication::translate("common", "The server did not answer.");
    if (dynamic_cast<const JsonReadError *>(&e))
        return QCoreApplication::translate("common", "The server's answer could not be read.");
    return QCoreApplication::translate("common", "Something went wrong.");
}

HttpAnswer answerOf(QNetworkReply &reply, bool timeoutSet)
{
    if (const QVariant refused = reply.property(refusalProperty); refused.isValid())
        throw TransportError(refused.toString().toStdString());
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        if (reply.error() == QNetworkReply::OperationCanceledError && timeoutSet)
            throw TransportError("no answer within the time-out");
        throw TransportError(reply.errorString().toStdString());
    }
    HttpAnswer answer;
    answer.status = status.toInt();
    answer.reason = reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    answer.contentType = reply.rawHeader(QByteArrayLiteral("Content-Type"));
    answer.body = reply.readAll();
    return answer;
}

QCoro::Task<HttpAnswer> send(QNetworkRequest request, QByteArray verb, QByteArray body)
{
    std::unique_ptr<QNetworkReply> reply(network().sendCustomRequest(request, verb, body));
    co_await qCoro(reply.get()).waitForFinished();
    co_return answerOf(*reply, request.transferTimeout() > 0);
}

QString bodyText(const HttpAnswer &answer)
{
    QByteArray charset;
    for (const QByteArray &part : answer.contentType.split(';')) {
        const QByteArray p = part.trimmed();
        if (p.toLower().startsWith("charset="))
            charset = p.mid(8).trimmed().toLower();
    }
    if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
        charset = charset.mid(1, charset.size() - 2);
    if (charset.isEmpty() || charset == "utf-8" || charset == "utf8")
        return QString::fromUtf8(answer.body);
    if (charset == "iso-8859-1" || charset == "latin1" || charset == "latin-1" || charset == "l1")
        return QString::fromLatin1(answer.body);
    if (charset == "us-ascii" || charset == "ascii") {
        QString text;
        text.reserve(answer.body.size());
        for (const char c : answer.body)
            text.append(static_cast<unsigned char>(c) < 0x80 ? QChar(static_cast<char16_t>(c))
                                                             : QChar(QChar::ReplacementCharacter));
        return text;
    }
    return QString::fromLocal8Bit(answer.body);
}

QCoro::Task<HttpAnswer> postJson(QUrl url, Json body, std::chrono::milliseconds transferTimeout)
{
    QNetworkRequest request(url);
    if (transferTimeout.count() > 0)
        request.setTransferTimeout(static_cast<int>(transferTimeout.count()));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json; charset=UTF-8"));
    co_return co_await send(std::move(request), QByteArrayLiteral("POST"), dumpJson(body));
}

QCoro::Task<ApiOutcome> httpApiOutcome(QString service, Json body)
{
    print(QStringLiteral("commonn.httpApi(service: ") + service);
    const QUrl address = Endpoints::api(QStringLiteral("/api/") + service);

    ApiOutcome outcome;
    Json &result = outcome.result;
    result = Json::object();
    result["statusCode"] = 500;

    std::optional<HttpAnswer> answer = co_await withTimeout(postJson(address, std::move(body)), httpApiTimeout);
    if (!answer) {
        print(QStringLiteral("❌ common.httpApi error: timeout"));
        Globals::app().homeStreamController.post(
            busMessage(BusAction::http_timeout,
                       {{BusKey::address, address.toString()}, {BusKey::func, QStringLiteral("httpAPi()")}}));
        answer = HttpAnswer{500, QString(), QByteArrayLiteral("Error")};
    } else {
        outcome.answered = true;
    }

    result["data"] = Json::object();
    result["statusCode"] = answer->status;
    if (answer->status != 200 && answer->status != 304)
        print(QStringLiteral("55: Failed httpApi()"));
    Json decoded = parseJsonOrDiscarded(answer->body);
    const bool isJson = !decoded.is_discarded();
    if (isJson)
        result["data"] = std::move(decoded);
    else
        print(QStringLiteral("54: Exception: FormatException: the answer is not a JSON text"));
    outcome.readable = outcome.answered && isJson;

    print(QStringLiteral("34: httpApi() ret = ") + QString::number(answer->status));
    co_return outcome;
}

QCoro::Task<Json> httpApi(QString service, Json body)
{
    ApiOutcome outcome = co_await httpApiOutcome(std::move(service), std::move(body));
    co_return std::move(outcome.result);
}

int statusOf(const Json &result)
{
    auto it = result.find("statusCode");
    return it != result.end() && it->is_number_integer() ? it->get<int>() : 0;
}

} // namespace common
