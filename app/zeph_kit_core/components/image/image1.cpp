#include "app/zeph_kit_core/components/image/image1.h"

#include "app/zeph_kit_core/extensions/string_extension.h"
#include "app/zeph_kit_core/helper/kit_seams.h"

#include <QPainter>
#include <QPointer>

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

ZKImage1::~ZKImage1() = default;

void ZKImage1::fetch()
{
    // The app's picture fetch bounds the download; it stops when this goes.
    ZKSeams::fetchPicture(QUrl(_path), this, [self = QPointer<ZKImage1>(this)](const QByteArray &bytes) {
        QImage image;
        if (!self || bytes.isEmpty() || !image.loadFromData(bytes))
            return;
        self->_image = image;
        self->updateGeometry();
        self->update();
        Q_EMIT self->loaded();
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
