#include "app/ui/components/pictureCache.h"

#include "app/globals/common.h"
#include "app/globals/globals.h"
#include "base/async.h"

#include <QNetworkRequest>
#include <QUrl>

namespace {

QCoro::Task<QImage> load(QString address)
{
    QNetworkRequest request{QUrl(address)};
    request.setTransferTimeout(10000);
    const common::HttpAnswer answer = co_await common::send(request, QByteArrayLiteral("GET"));
    if (answer.status != 200 || answer.body.size() > PictureCache::maxBytes)
        co_return QImage();
    QImage image = QImage::fromData(answer.body);
    if (!image.isNull() && (image.width() > PictureCache::keptSide || image.height() > PictureCache::keptSide))
        image = image.scaled(PictureCache::keptSide, PictureCache::keptSide, Qt::KeepAspectRatioByExpanding,
                             Qt::SmoothTransformation);
    co_return image;
}

} // namespace

PictureCache &PictureCache::instance()
{
    static PictureCache *cache = new PictureCache();
    return *cache;
}

void PictureCache::clear()
{
    _pictures.clear();
}

void PictureCache::request(const QString &address)
{
    if (address.isEmpty() || _pending.contains(address) || _pictures.contains(address))
        return;
    _pending.insert(address);
    detach(
        [](QString url) -> QCoro::Task<void> {
            PictureCache &self = instance();
            QImage image;
            try {
                const std::optional<QString> confirmed = co_await Globals::getImgUrl(url);
                if (confirmed)
                    image = co_await load(url);
            } catch (const std::exception &) {
                image = QImage();
            }
            self._pending.remove(url);
            if (image.isNull())
                co_return;
            self._pictures.insert(url, image);
            Q_EMIT self.loaded(url);
        }(address),
        QStringLiteral("PictureCache"));
}
