/*
 * Fetches a picture in a detached coroutine that tests the label again after each wait, because
 * the label may be deleted meanwhile.
 */
#include "app/widgets/uploads/storedPicture.h"

#include "app/globals/pictureFetch.h"
#include "app/globals/process.h"
#include "base/async.h"

#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QUrl>

namespace {

QCoro::Task<void> fetchInto(QPointer<QLabel> label, QString address, int height)
{
    const std::optional<QString> confirmed = co_await Globals::getImgUrl(address);
    if (!label || !confirmed)
        co_return;
    const std::optional<QByteArray> bytes = co_await pictureFetch::get(QUrl(*confirmed));
    QPixmap picture;
    if (!label || !bytes || !picture.loadFromData(*bytes))
        co_return;
    // The width follows in proportion: 400 by 200 with height 100 becomes 200 by 100. Zero keeps
    // the picture's own size.
    if (height > 0)
        picture = picture.scaledToHeight(height, Qt::SmoothTransformation);
    label->setPixmap(picture);
}

} // namespace

void showStoredPicture(QLabel *label, const QString &address, const QString &tag, int height)
{
    detach(fetchInto(QPointer<QLabel>(label), address, height), tag);
}
