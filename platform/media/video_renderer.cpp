#include "platform/media/video_renderer.h"

namespace platform {

VideoRenderer::VideoRenderer(QObject *parent) : QObject(parent) {}

VideoRenderer::~VideoRenderer()
{
    detach();
}

QCoro::Task<void> VideoRenderer::initialize()
{
    _initialized = true;
    co_return;
}

void VideoRenderer::setSrcObject(std::shared_ptr<MediaStream> stream)
{
    if (stream == _stream)
        return;
    detach();
    clearFrame();
    _stream = std::move(stream);
    if (!_stream)
        return;
    _trackAdded = connect(_stream.get(), &MediaStream::trackAdded, this, [this](const auto &) {
        if (!_track)
            attachTrack();
    });
    attachTrack();
}

void VideoRenderer::dispose()
{
    setSrcObject(nullptr);
}

void VideoRenderer::attachTrack()
{
    if (!_stream)
        return;
    for (const auto &track : _stream->getVideoTracks()) {
        if (track->readyState() != MediaStreamTrack::State::live)
            continue;
        _track = track;
        _trackEnded = connect(track.get(), &MediaStreamTrack::ended, this, [this] {
            // The track may be emitting from its last reference: let go of it
            // on a later turn, not inside its own signal.
            QMetaObject::invokeMethod(
                this, [old = std::move(_track)] {}, Qt::QueuedConnection);
            _sink.reset();
            disconnect(_trackEnded);
            clearFrame();
            attachTrack();
        });
        _sink = track->addVideoSink([this](const QImage &frame) { onFrame(frame); });
        return;
    }
}

void VideoRenderer::detach()
{
    _sink.reset();
    disconnect(_trackAdded);
    disconnect(_trackEnded);
    _track.reset();
    _stream.reset();
}

void VideoRenderer::onFrame(const QImage &frame)
{
    if (frame.isNull())
        return;
    const bool had = hasFrame();
    const QSize before = _frame.size();
    _frame = frame;
    ++_framesReceived;
    Q_EMIT frameChanged();
    if (before != _frame.size())
        Q_EMIT videoSizeChanged(_frame.size());
    if (!had)
        Q_EMIT hasFrameChanged(true);
}

void VideoRenderer::clearFrame()
{
    if (_frame.isNull())
        return;
    _frame = QImage();
    Q_EMIT frameChanged();
    Q_EMIT videoSizeChanged(QSize());
    Q_EMIT hasFrameChanged(false);
}

} // namespace platform
