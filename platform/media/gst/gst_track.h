#pragma once

#include "platform/media/gst/completion.h"
#include "platform/media/media_stream.h"

#include <gst/gst.h>

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace platform::gstmedia {

class SourceCatalog;

// Where a track's media leave it: a tee in some pipeline, on which consumers
// (renderers, meters, peer connections) hang branches of their own, in the
// bin that holds the tee. Qt thread only; after invalidate() (the pipeline
// is going away) it refuses new branches and leaves the old ones to the
// pipeline's teardown.
class TeePoint {
public:
    explicit TeePoint(GstElement *tee);
    ~TeePoint();
    TeePoint(const TeePoint &) = delete;
    TeePoint &operator=(const TeePoint &) = delete;

    [[nodiscard]] bool valid() const { return _pipeline != nullptr; }

    // Adds `branch` (a bin with a "sink" pad; the caller keeps its own
    // reference), starts it and links it. False once invalid.
    bool attach(GstElement *branch);
    // Unlinks, stops and removes the branch.
    void detach(GstElement *branch);
    // Links a new tee pad straight to `sink`, a pad in another pipeline on
    // the same clock and time base, which is running: the track's streaming
    // thread then pushes into that pipeline itself, with no queue and no
    // thread between. What it feeds must never hold a buffer, and must not
    // stop while linked. False once invalid.
    bool feed(GstPad *sink);
    // Takes the tee pad off `sink` again (after the push in flight).
    void unfeed(GstPad *sink);
    void invalidate();

private:
    GstElement *_pipeline = nullptr; // the tee's bin; references held while valid
    GstElement *_tee = nullptr;
};

// A track on GStreamer. A local track owns a pipeline of its own
// (source → format → enable control → tee); a remote track lives in its peer
// connection's pipeline, which ends it when it closes.
class GstTrack final : public MediaStreamTrack, public std::enable_shared_from_this<GstTrack> {
    Q_OBJECT
public:
    struct Source {
        QString deviceId;
        QString label;
        std::function<GstElement *()> make; // a new source element
        // Video is brought to this format (with borders where the aspect differs).
        int width = 640;
        int height = 480;
        int fps = 30;
    };

    // A capture track on `source`, already playing; started() tells when its
    // first buffer came through.
    static std::shared_ptr<GstTrack> createLocal(MediaKind kind, const Source &source,
                                                 std::shared_ptr<SourceCatalog> catalog);
    // A remote track around the given tee and enable control (references taken).
    static std::shared_ptr<GstTrack> createRemote(MediaKind kind, const QString &label, GstElement *pipeline,
                                                  GstElement *tee, GstElement *control);
    ~GstTrack() override;

    [[nodiscard]] QCoro::Task<void> started(int timeoutMs);
    [[nodiscard]] const QString &deviceId() const { return _deviceId; }

    QCoro::Task<bool> switchCamera() override;
    MediaSinkHandle addVideoSink(std::function<void(const QImage &)> onFrame) override;
    MediaSinkHandle addAudioSink(std::function<void(const AudioChunk &)> onAudio) override;

    // For a peer connection: hangs a branch on the track (see TeePoint::attach).
    std::shared_ptr<TeePoint> teePoint() const { return _tee; }

    // The connection whose pipeline holds this remote track is closing.
    void connectionClosed();

protected:
    void applyEnabled(bool enabled) override;
    void releaseSource() override;

private:
    GstTrack(MediaKind kind, QString label, bool remote);
    void buildLocal(const Source &source);
    void replaceSource(GstElement *source);
    void watchFirstBuffer();
    MediaSinkHandle attachSink(const QString &name, std::initializer_list<GstElement *> chain,
                               std::shared_ptr<void> target);

    std::shared_ptr<SourceCatalog> _catalog;
    GstElement *_pipeline = nullptr;   // owned when local, referenced when remote
    GstElement *_source = nullptr;     // local: the current source element
    GstElement *_sourceNext = nullptr; // local: the element after the source
    GstElement *_control = nullptr;    // volume (audio) or capsfilter with the blanking probe (video)
    std::shared_ptr<std::atomic<bool>> _blank = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<TeePoint> _tee;
    QString _deviceId;
    Completion<bool> _started;
};

} // namespace platform::gstmedia
