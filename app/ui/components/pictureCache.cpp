#include "app/ui/components/pictureCache.h"

#include "app/globals/pictureFetch.h"
#include "app/globals/process.h"
#include "base/async.h"
#include "base/process_reset.h"

PictureCache &PictureCache::instance()
{
    static PictureCache *cache = new PictureCache();
    // A fresh start drops the held pictures; the loads under way end as usual.
    [[maybe_unused]] static const bool reset = processReset::add([] { cache->_pictures.clear(); });
    return *cache;
}

void PictureCache::request(const QString &address)
{
    if (address.isEmpty() || _pending.contains(address) || _pictures.contains(address))
        return;
    _pending.insert(address);
    // A load under way holds the reset until it ends: its frame would
    // otherwise outlive the test that began it.
    processReset::detachAwaited(
        [](QString url) -> QCoro::Task<void> {
            PictureCache &self = instance();
            QImage image;
            try {
                const std::optional<QString> confirmed = co_await Globals::getImgUrl(url);
                if (confirmed)
                    image = co_await pictureFetch::image(url, PictureCache::maxBytes, PictureCache::keptSide);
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
