/*
 * Fetches a picture in a detached coroutine and paints it, either as a round avatar or as a box
 * that keeps its proportions. Setting an address clears the old picture at once, and the answer is
 * stored only if it still belongs to the current address. The box takes its size from the picture,
 * so a change of picture is followed by both updateGeometry and update.
 */
#include "app/widgets/chat/chatPicture.h"

#include "app/globals/pictureFetch.h"
#include "app/ui/components/networkAvatar.h"
#include "base/async.h"
#include "base/console.h"

#include <QPainter>
#include <QPointer>
#include <QUrl>

namespace {

QCoro::Task<void> fetchInto(QPointer<ChatPicture> view, QString address, std::function<void(QImage)> done)
{
    const std::optional<QByteArray> bytes =
        co_await pictureFetch::get(QUrl(address), pictureFetch::Body::keep, QPointer<QObject>(view.data()));
    if (!view)
        co_return;
    QImage image;
    if (bytes)
        image = QImage::fromData(*bytes);
    // Covers both failures, no bytes and bytes that do not decode; done is not called for either,
    // so the widget stays empty.
    if (image.isNull()) {
        print(QStringLiteral("Error: ") + (bytes ? QStringLiteral("not a picture") : QStringLiteral("no picture")));
        co_return;
    }
    print(QStringLiteral("The image exists!"));
    done(std::move(image));
}

} // namespace

ChatPicture::ChatPicture(Shape shape, int diameter, QWidget *parent)
    : QWidget(parent), _shape(shape), _diameter(diameter)
{
    if (_shape == Shape::round)
        setFixedSize(diameter, diameter);
    else
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ChatPicture::setAddress(const QString &address)
{
    _address = address;
    _picture = QImage();
    updateGeometry();
    update();
    if (address.isEmpty())
        return;
    QPointer<ChatPicture> self(this);
    detach(fetchInto(self, address,
                     [self, address](QImage image) {
                         // An answer for an earlier address may come in after a newer one was set;
                         // comparing the addresses drops it.
                         if (!self || self->_address != address)
                             return;
                         self->_picture = std::move(image);
                         self->updateGeometry();
                         self->update();
                     }),
           QStringLiteral("getImgUrl"));
}

QSize ChatPicture::sizeHint() const
{
    if (_shape == Shape::round)
        return {_diameter, _diameter};
    if (_picture.isNull())
        return {0, 0};
    return _picture.size();
}

int ChatPicture::heightForWidth(int width) const
{
    if (_picture.isNull() || _picture.width() <= 0)
        return 0;
    // Enlarges to at most four times the picture's width. A picture of 50 by 30 in a row 400 wide
    // is shown 200 wide, which gives a height of 120.
    const int shown = std::min(width, _picture.width() * 4);
    return shown * _picture.height() / _picture.width();
}

void ChatPicture::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (_shape == Shape::round) {
        NetworkAvatar::paint(painter, QRectF(rect()), _picture, std::nullopt);
        return;
    }
    if (_picture.isNull())
        return;
    // Fits the picture into the widget's width and height, from the top left corner, so a widget
    // wider than the capped picture leaves the rest of the row empty.
    const QSize size = _picture.size().scaled(this->size(), Qt::KeepAspectRatio);
    painter.drawImage(QRect(QPoint(0, 0), size), _picture);
}
