#include "platform/media/video_view.h"

#include "platform/media/video_renderer.h"

#include <QPainter>

namespace platform {

VideoView::VideoView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void VideoView::setRenderer(VideoRenderer *renderer)
{
    if (renderer == _renderer)
        return;
    disconnect(_frameConnection);
    _renderer = renderer;
    if (renderer)
        _frameConnection = connect(renderer, &VideoRenderer::frameChanged, this, qOverload<>(&QWidget::update));
    update();
}

void VideoView::setCover(bool cover)
{
    _cover = cover;
    update();
}

void VideoView::setMirrored(bool mirrored)
{
    _mirrored = mirrored;
    update();
}

void VideoView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!_renderer || !_renderer->hasFrame())
        return;
    const QImage frame = _renderer->frame();
    QSize target = frame.size().scaled(size(), _cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    QRect area(QPoint(0, 0), target);
    area.moveCenter(rect().center());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (_mirrored) {
        painter.translate(width(), 0);
        painter.scale(-1, 1);
        area.moveLeft(width() - area.right() - 1);
    }
    painter.drawImage(area, frame);
}

} // namespace platform
