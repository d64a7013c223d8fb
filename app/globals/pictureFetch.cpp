#include "app/globals/pictureFetch.h"

#include "app/globals/common.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <QCoro/QCoroNetworkReply>

#include <memory>

namespace pictureFetch {

bool fetchable(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QCoro::Task<std::optional<QByteArray>> get(QUrl url, Body body, QPointer<QObject> owner)
{
    if (!fetchable(url))
        co_return std::nullopt;

    QNetworkRequest request(url);
    request.setTransferTimeout(10000);
    std::unique_ptr<QNetworkReply> reply(common::network().get(request));
    if (owner)
        QObject::connect(owner.data(), &QObject::destroyed, reply.get(), &QNetworkReply::abort);
    QByteArray bytes;
    qint64 received = 0;
    bool tooLarge = false;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(),
                     [&bytes, &received, &tooLarge, body, r = reply.get()] {
                         if (tooLarge)
                             return;
                         const QByteArray chunk = r->readAll();
                         received += chunk.size();
                         if (received > maxBytes) {
                             tooLarge = true;
                             bytes.clear();
                             r->abort();
                             return;
                         }
                         if (body == Body::keep)
                             bytes += chunk;
                     });
    co_await qCoro(reply.get()).waitForFinished();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (tooLarge || reply->error() != QNetworkReply::NoError || status != 200)
        co_return std::nullopt;
    const QByteArray rest = reply->readAll();
    if (received + rest.size() > maxBytes)
        co_return std::nullopt;
    if (body == Body::keep)
        bytes += rest;
    co_return bytes;
}

QCoro::Task<QImage> image(QString address, qint64 maxBytes, int keptSide)
{
    QNetworkRequest request{QUrl(address)};
    request.setTransferTimeout(10000);
    const common::HttpAnswer answer = co_await common::send(request, QByteArrayLiteral("GET"));
    if (answer.status != 200 || answer.body.size() > maxBytes)
        co_return QImage();
    QImage picture = QImage::fromData(answer.body);
    if (!picture.isNull() && (picture.width() > keptSide || picture.height() > keptSide))
        picture = picture.scaled(keptSide, keptSide, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    co_return picture;
}

} // namespace pictureFetch
