/*
 * Paints a join's logo, which may arrive after the widget is shown. The constructor asks
 * PictureCache for it, and paintEvent() looks it up again on each repaint, so no copy is kept
 * here.
 */
#include "app/widgets/mySipAccount/joinLogo.h"

#include "app/ui/components/pictureCache.h"

#include <QImage>
#include <QPainter>

JoinLogo::JoinLogo(QString address, QWidget *parent) : QWidget(parent), _address(std::move(address))
{
    setObjectName(QStringLiteral("joinLogo"));
    setFixedSize(side, side);
    if (_address.isEmpty())
        return;
    connect(&PictureCache::instance(), &PictureCache::loaded, this, [this](const QString &loaded) {
        if (loaded == _address)
            update();
    });
    // The signal is connected first, so an answer sent during the request is not missed.
    PictureCache::instance().request(_address);
}

bool JoinLogo::showsPicture() const
{
    return !_address.isEmpty() && !PictureCache::instance().picture(_address).isNull();
}

void JoinLogo::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage picture = showsPicture() ? PictureCache::instance().picture(_address) : QImage(noImage);
    // A 200 x 100 picture becomes 50 x 25 and starts at y = (50 - 25) / 2 = 12.
    const QSize scaled = picture.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                       scaled.height());
    painter.drawImage(target, picture);
}
