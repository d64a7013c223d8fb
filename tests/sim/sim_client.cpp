#include "tests/sim/sim_client.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include <QCoro/QCoroNetworkReply>

#include <memory>

namespace simtest {

QCoro::Task<Reply> request(QNetworkAccessManager &nam, QByteArray method, QUrl url, QByteArray body,
                           std::chrono::milliseconds timeout)
{
    QNetworkRequest req(url);
    req.setTransferTimeout(static_cast<int>(timeout.count()));
    if (!body.isEmpty())
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(nam.sendCustomRequest(req, method, body));
    co_await qCoro(reply.get()).waitForFinished();
    Reply out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.error = reply->error();
    if (reply->isOpen())
        out.body = reply->readAll();
    out.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    co_return out;
}

} // namespace simtest
