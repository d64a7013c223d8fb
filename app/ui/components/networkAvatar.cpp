#include "app/ui/components/networkAvatar.h"

#include "app/ui/components/pictureCache.h"
#include "app/zeph_kit_core/theme/kit_theme.h"

#include <QPainter>
#include <QPainterPath>

NetworkAvatar::NetworkAvatar(int diameter, QWidget *parent) : QWidget(parent), _diameter(diameter)
{
    setFixedSize(sizeHint());
    connect(&PictureCache::instance(), &PictureCache::loaded, this, [this](const QString &address) {
        if (address == _address)
            update();
    });
}

void NetworkAvatar::setAddress(const QString &address)
{
    if (address == _address)
        return;
    _address = address;
    PictureCache::instance().request(address);
    update();
}

void NetworkAvatar::setDot(std::optional<QColor> color)
{
    _dot = color;
    update();
}

bool NetworkAvatar::showsPicture() const
{
    return !PictureCache::instance().picture(_address).isNull();
}

QSize NetworkAvatar::sizeHint() const
{
    return QSize(_diameter, _diameter);
}

void NetworkAvatar::paint(QPainter &painter, const QRectF &circle, const QImage &picture, std::optional<QColor> dot)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ZKPalette::grey);
    painter.drawEllipse(circle);
    if (!picture.isNull()) {
        QPainterPath clip;
        clip.addEllipse(circle);
        painter.setClipPath(clip);
        const QSizeF scaled = QSizeF(picture.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(circle.center().x() - scaled.width() / 2, circle.center().y() - scaled.height() / 2,
                            scaled.width(), scaled.height());
        painter.drawImage(target, picture);
        painter.setClipping(false);
    }
    if (dot) {
        const double side = std::max(10.0, circle.width() * 0.3);
        const QRectF ring(circle.right() - side, circle.bottom() - side, side, side);
        painter.setBrush(ZKPalette::white);
        painter.drawEllipse(ring);
        painter.setBrush(*dot);
        painter.drawEllipse(ring.adjusted(2, 2, -2, -2));
    }
    painter.restore();
}

void NetworkAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QRectF(0, 0, _diameter, _diameter), PictureCache::instance().picture(_address), _dot);
}
