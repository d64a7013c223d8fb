#include "app/zeph_kit_core/components/image/image1.h"

#include "app/globals/common.h"
#include "app/zeph_kit_core/extensions/string_extension.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>

#include <cmath>

QRectF fitPicture(const QSizeF &picture, const QRectF &box, BoxFit fit)
{
    if (picture.isEmpty() || box.isEmpty())
        return {};
    QSizeF size = picture;
    const double sx = box.width() / picture.width();
    const double sy = box.height() / picture.height();
    switch (fit) {
    case BoxFit::contain:
        size = picture * std::min(sx, sy);
        break;
    case BoxFit::cover:
        size = picture * std::max(sx, sy);
        break;
    case BoxFit::fill:
        size = box.size();
        break;
    case BoxFit::fitWidth:
        size = picture * sx;
        break;
    case BoxFit::fitHeight:
        size = picture * sy;
        break;
    case BoxFit::none:
        break;
    case BoxFit::scaleDown:
        size = picture * std::min(1.0, std::min(sx, sy));
        break;
    }
    return {box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(), size.height()};
}

namespace {

QImage tinted(const QImage &image, const QColor &color)
{
    if (image.isNull())
        return {};
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&out);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(out.rect(), color);
    return out;
}

} // namespace

ZKImage1::ZKImage1(const QString &path, std::optional<double> height, std::optional<double> width, BoxFit fit,
                   std::optional<QColor> color, QWidget *parent)
    : QWidget(parent), _path(path), _network(ZKStringExtension::isNetworkPath(path)), _height(height), _width(width),
      _fit(fit), _color(color)
{
    setSizePolicy(_width ? QSizePolicy::Fixed : QSizePolicy::Expanding,
                  _height ? QSizePolicy::Fixed : QSizePolicy::Expanding);
    if (_width)
        setFixedWidth(int(std::ceil(*_width)));
    if (_height)
        setFixedHeight(int(std::ceil(*_height)));
    if (_network) {
        fetch();
        return;
    }
    _image = QImage(QStringLiteral(":/") + path);
    if (_color)
        _tinted = tinted(_image, *_color);
}

ZKImage1::~ZKImage1()
{
    if (_reply)
        _reply->abort();
}

void ZKImage1::fetch()
{
    QNetworkRequest request{QUrl(_path)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(10000);
    QNetworkReply *reply = common::network().get(request);
    reply->setParent(this);
    _reply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError)
            return;
        QImage image;
        if (!image.loadFromData(reply->readAll()))
            return;
        _image = image;
        updateGeometry();
        update();
        Q_EMIT loaded();
    });
}

void ZKImage1::setColor(const QColor &color)
{
    _color = color;
    if (!_network)
        _tinted = tinted(_image, color);
    update();
}

QRectF ZKImage1::pictureRect() const
{
    return fitPicture(_image.size(), rect(), _fit);
}

QSize ZKImage1::sizeHint() const
{
    const QSize natural = _image.isNull() ? QSize(0, 0) : _image.size();
    return {_width ? int(std::ceil(*_width)) : natural.width(), _height ? int(std::ceil(*_height)) : natural.height()};
}

void ZKImage1::paintEvent(QPaintEvent *)
{
    if (_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRect(rect());
    const bool tint = !_network && _color && !_tinted.isNull();
    painter.drawImage(pictureRect(), tint ? _tinted : _image);
}
