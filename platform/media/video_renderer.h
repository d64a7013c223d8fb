#pragma once

#include "platform/media/media_stream.h"

#include <QImage>
#include <QMetaObject>
#include <QObject>
#include <QSize>

#include <QCoro/QCoroTask>

#include <memory>

namespace platform {

// Shows the first video track of a stream as QImage frames. "Has a frame"
// turns true with the first frame of the current source and false when the
// source is cleared, changed or ends; a view shows the video only then.
class VideoRenderer final : public QObject {
    Q_OBJECT
public:
    explicit VideoRenderer(QObject *parent = nullptr);
    ~VideoRenderer() override;

    // Nothing to prepare on the desktop; kept for the callers' order of steps.
    [[nodiscard]] QCoro::Task<void> initialize();
    [[nodiscard]] bool isInitialized() const { return _initialized; }

    // The stream to show (nullptr clears it). A stream that has no video yet
    // is followed until a video track is added to it.
    void setSrcObject(std::shared_ptr<MediaStream> stream);
    [[nodiscard]] std::shared_ptr<MediaStream> srcObject() const { return _stream; }

    [[nodiscard]] bool hasFrame() const { return !_frame.isNull(); }
    [[nodiscard]] QImage frame() const { return _frame; }
    [[nodiscard]] QSize videoSize() const { return _frame.size(); }
    [[nodiscard]] quint64 framesReceived() const { return _framesReceived; }

    // Clears the source; the renderer can be used again after it.
    void dispose();

Q_SIGNALS:
    void frameChanged();
    void hasFrameChanged(bool hasFrame);
    void videoSizeChanged(QSize size);

private:
    void attachTrack();
    void detach();
    void onFrame(const QImage &frame);
    void clearFrame();

    bool _initialized = false;
    std::shared_ptr<MediaStream> _stream;
    std::shared_ptr<MediaStreamTrack> _track;
    MediaSinkHandle _sink;
    QMetaObject::Connection _trackAdded;
    QMetaObject::Connection _trackEnded;
    QImage _frame;
    quint64 _framesReceived = 0;
};

} // namespace platform
