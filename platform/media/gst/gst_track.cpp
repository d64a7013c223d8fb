/*
 * Carries a track's audio or video from a source to any number of sinks through a tee. A local
 * track builds and owns its pipeline, running from the source through converters and a control
 * element to the tee, while a remote track holds references into a connection's pipeline. Each
 * sink is a bin with a leaky queue and an appsink, whose streaming thread stores data under a lock
 * and queues at most one delivery at a time to the Qt thread. Tracks and sink handles meet in
 * TeePoint, which is invalidated when the track lets go of its pipeline, so a handle may outlive
 * its track.
 */
#include "platform/media/gst/gst_track.h"

#include "platform/media/gst/gst_media_devices.h"
#include "platform/media/gst/gst_runtime.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <QImage>

#include <atomic>
#include <cstring>
#include <mutex>

namespace platform::gstmedia {

namespace {

// Keeps names distinct, as a bin refuses two children of the same name: two sinks on one track
// might become "quorvel-video-sink-4" and "quorvel-video-sink-5".
std::atomic<int> g_trackSerial{0};

// What tracks and sinks carry as audio: the format of Opus at one channel.
constexpr const char *kPcmCaps = "audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved";

QString nextName(const char *prefix)
{
    return QStringLiteral("%1-%2").arg(QLatin1String(prefix)).arg(++g_trackSerial);
}

// --- blanking video of a disabled track -------------------------------------

GstPadProbeReturn onVideoBuffer(GstPad *pad, GstPadProbeInfo *info, gpointer data)
{
    // Runs on the streaming thread, while applyEnabled() sets the flag from outside; the atomic is
    // all they share.
    const auto &blank = *static_cast<std::shared_ptr<std::atomic<bool>> *>(data);
    if (!blank->load())
        return GST_PAD_PROBE_OK;
    // A raw buffer doesn't tell its own size or format, so they come from the pad. Without usable
    // caps the buffer passes unchanged.
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps)
        return GST_PAD_PROBE_OK;
    GstVideoInfo vinfo;
    const bool ok = gst_video_info_from_caps(&vinfo, caps);
    gst_caps_unref(caps);
    if (!ok)
        return GST_PAD_PROBE_OK;
    // This may copy the buffer, and it gives up the old reference either way, so the probe info
    // has to point at the result before anything below can return.
    GstBuffer *buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &vinfo, buffer, GST_MAP_WRITE))
        return GST_PAD_PROBE_OK;
    // I420 black: luma 16, chroma 128.
    for (guint plane = 0; plane < GST_VIDEO_FRAME_N_PLANES(&frame); ++plane) {
        const int rows = GST_VIDEO_FRAME_COMP_HEIGHT(&frame, plane);
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, plane);
        // The plane number doubles as the component number, which holds for I420. For 640x480,
        // plane 0 gets 480 rows of 640 bytes set to 16, and planes 1 and 2 get 240 rows of 320
        // bytes set to 128.
        std::memset(GST_VIDEO_FRAME_PLANE_DATA(&frame, plane), plane == 0 ? 16 : 128, size_t(rows) * stride);
    }
    gst_video_frame_unmap(&frame);
    return GST_PAD_PROBE_OK;
}

// The probe owns its own copy of the shared pointer, freed along with the probe, so the flag stays
// valid even if the track goes before the pipeline does.
void addBlankingProbe(GstElement *control, const std::shared_ptr<std::atomic<bool>> &blank)
{
    GstPad *src = gst_element_get_static_pad(control, "src");
    gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_BUFFER, onVideoBuffer, new std::shared_ptr<std::atomic<bool>>(blank),
                      [](gpointer p) { delete static_cast<std::shared_ptr<std::atomic<bool>> *>(p); });
    gst_object_unref(src);
}

// --- sinks: frames and samples to the Qt thread -----------------------------

struct FrameState {
    // Guards `latest` and `posted`. `target` is set before the callbacks are installed and only
    // read after that.
    std::mutex lock;
    QImage latest;
    // True while a delivery waits on the Qt thread, so a busy Qt thread collects one queued call
    // per sink, not one per frame.
    bool posted = false;
    // Weak because the sink's handle owns the callback: destroying the handle ends delivery, even
    // for a call already queued.
    std::weak_ptr<std::function<void(const QImage &)>> target;
};

// Works like FrameState, except that samples add up instead of replacing each other, since
// skipping a chunk would leave a gap in the sound.
struct SampleState {
    std::mutex lock;
    std::vector<qint16> pending;
    bool posted = false;
    std::weak_ptr<std::function<void(const AudioChunk &)>> target;
};

GstFlowReturn onVideoSample(GstAppSink *sink, gpointer data)
{
    const auto state = *static_cast<std::shared_ptr<FrameState> *>(data);
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_OK;
    GstVideoInfo info;
    GstVideoFrame frame;
    QImage image;
    if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) &&
        gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) {
        // The QImage only wraps the mapped memory, so the deep copy must be made before the frame
        // is unmapped. The sink's caps filter asks for RGBx, which matches this format's four
        // bytes per pixel.
        image = QImage(static_cast<const uchar *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)), GST_VIDEO_FRAME_WIDTH(&frame),
                       GST_VIDEO_FRAME_HEIGHT(&frame), GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), QImage::Format_RGBX8888)
                    .copy();
        gst_video_frame_unmap(&frame);
    }
    gst_sample_unref(sample);
    if (image.isNull())
        return GST_FLOW_OK;
    std::lock_guard guard(state->lock);
    state->latest = std::move(image);
    if (!state->posted) {
        state->posted = true;
        // Only the newest frame is delivered when the Qt thread lags behind.
        postToQt([state] {
            QImage frame;
            {
                // The lock covers only the handover, so a slow callback doesn't hold up the
                // streaming thread. Clearing `posted` in the same step means the next frame queues
                // a new delivery.
                std::lock_guard g(state->lock);
                frame = std::move(state->latest);
                state->latest = QImage();
                state->posted = false;
            }
            // The locked pointer keeps the function alive during the call, even if the callback
            // destroys its own sink handle.
            if (auto f = state->target.lock(); f && !frame.isNull())
                (*f)(frame);
        });
    }
    return GST_FLOW_OK;
}

GstFlowReturn onAudioSample(GstAppSink *sink, gpointer data)
{
    const auto state = *static_cast<std::shared_ptr<SampleState> *>(data);
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_OK;
    GstMapInfo map;
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        const auto *begin = reinterpret_cast<const qint16 *>(map.data);
        // Counts in samples, not bytes: a buffer of 1920 bytes gives 960 samples, 20 ms at 48 kHz.
        const auto *end = begin + map.size / sizeof(qint16);
        std::lock_guard guard(state->lock);
        state->pending.insert(state->pending.end(), begin, end);
        // Ten seconds at most wait for a busy Qt thread.
        constexpr std::size_t cap = 48000 * 10;
        // The oldest samples go first: with 480500 pending, the first 500 are erased and 480000
        // remain.
        if (state->pending.size() > cap)
            state->pending.erase(state->pending.begin(), state->pending.end() - cap);
        gst_buffer_unmap(buffer, &map);
        if (!state->posted) {
            state->posted = true;
            postToQt([state] {
                AudioChunk chunk;
                {
                    std::lock_guard g(state->lock);
                    // The swap takes all pending samples in one go and leaves an empty vector for
                    // the streaming thread to fill.
                    chunk.samples.swap(state->pending);
                    state->posted = false;
                }
                if (auto f = state->target.lock(); f && !chunk.samples.empty())
                    (*f)(chunk);
            });
        }
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

// The appsink copies the callback table, so a local one will do. It also owns the heap-allocated
// shared pointer and deletes it when the callbacks are replaced or the element is freed.
template <typename State>
void setSampleCallback(GstElement *appsink, GstFlowReturn (*onSample)(GstAppSink *, gpointer),
                       std::shared_ptr<State> state)
{
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(appsink), &callbacks, new std::shared_ptr<State>(std::move(state)),
                               [](gpointer p) { delete static_cast<std::shared_ptr<State> *>(p); });
}

GstElement *newAppsink()
{
    GstElement *sink = makeElement("appsink");
    // Without "sync", samples are handed over on arrival instead of waiting for the clock. Without
    // "async", the sink's state change doesn't wait for a first buffer, so adding one doesn't
    // disturb a running pipeline.
    g_object_set(sink, "sync", FALSE, "async", FALSE, "emit-signals", FALSE, nullptr);
    return sink;
}

// When full, it drops its oldest buffer instead of blocking the tee. Bytes and time are set to 0,
// meaning no limit, so only the number of buffers counts. TeePoint::detach() relies on pushes into
// it not blocking.
GstElement *leakyQueue(guint maxBuffers)
{
    GstElement *q = makeElement("queue");
    g_object_set(q, "leaky", 2 /* downstream */, "max-size-buffers", maxBuffers, "max-size-bytes", 0u, "max-size-time",
                 guint64(0), nullptr);
    return q;
}

// Handed out when a track has nothing to attach to, so callers get a handle they can hold and
// destroy as usual.
class NullSink final : public MediaSink {};

// A branch on a track's tee; destroying it takes the branch off.
class BranchSink final : public MediaSink {
public:
    BranchSink(std::weak_ptr<TeePoint> tee, GstElement *branch, std::shared_ptr<void> target)
        : _tee(std::move(tee)), _branch(GST_ELEMENT(gst_object_ref(branch))), _target(std::move(target))
    {
    }
    // The callback goes first, then the branch. If the TeePoint is gone or invalid, the branch is
    // left to its pipeline and only the reference held here is dropped.
    ~BranchSink() override
    {
        _target.reset(); // no delivery from here on
        if (auto tee = _tee.lock(); tee && tee->valid())
            tee->detach(_branch);
        gst_object_unref(_branch);
    }

private:
    std::weak_ptr<TeePoint> _tee;
    GstElement *_branch;
    // The strong reference to the callback, typed as void so that one class serves both audio and
    // video sinks.
    std::shared_ptr<void> _target;
};

} // namespace

// --- TeePoint ---------------------------------------------------------------

TeePoint::TeePoint(GstElement *tee)
    : _pipeline(GST_ELEMENT(gst_object_get_parent(GST_OBJECT(tee)))), _tee(GST_ELEMENT(gst_object_ref(tee)))
{
}

TeePoint::~TeePoint()
{
    invalidate();
}

// Returns false once invalidated, or when the pads don't link. The bin takes its own reference to
// the branch, and the tee makes a new pad for it.
bool TeePoint::attach(GstElement *branch)
{
    if (!_pipeline)
        return false;
    gst_bin_add(GST_BIN(_pipeline), branch);
    // Running before it is linked: a tee pad into a stopped branch would
    // refuse buffers and stop the source.
    gst_element_sync_state_with_parent(branch);
    GstPad *src = gst_element_request_pad_simple(_tee, "src_%u");
    GstPad *sink = gst_element_get_static_pad(branch, "sink");
    const bool linked = src && sink && GST_PAD_LINK_SUCCESSFUL(gst_pad_link(src, sink));
    if (sink)
        gst_object_unref(sink);
    if (src)
        gst_object_unref(src);
    return linked;
}

// Does nothing for a branch that isn't in this pipeline, so detaching twice is harmless.
void TeePoint::detach(GstElement *branch)
{
    if (!_pipeline || GST_OBJECT_PARENT(branch) != GST_OBJECT(_pipeline))
        return;
    // The tee lets a pad go while it pushes (it waits for the push in
    // flight); the branch's queue is leaky, so that push never blocks.
    GstPad *sink = gst_element_get_static_pad(branch, "sink");
    // The tee's pad isn't stored anywhere; it is found as the peer of the branch's sink pad.
    if (GstPad *teePad = sink ? gst_pad_get_peer(sink) : nullptr) {
        gst_element_release_request_pad(_tee, teePad);
        gst_object_unref(teePad);
    }
    if (sink)
        gst_object_unref(sink);
    // Only after the tee's pad is released: a push into a stopped branch would fail and could stop
    // the source. It also precedes the removal, which may drop the last reference other than the
    // caller's.
    gst_element_set_state(branch, GST_STATE_NULL);
    gst_bin_remove(GST_BIN(_pipeline), branch);
}

// Links the tee straight to a pad of another pipeline. Timestamps still fit there if both come
// from newPipeline(), which gives them the same clock and base time.
bool TeePoint::feed(GstPad *sink)
{
    if (!_pipeline)
        return false;
    GstPad *src = gst_element_request_pad_simple(_tee, "src_%u");
    if (!src)
        return false;
    // Across pipelines: the pads share no parent, which a normal link asks for.
    const bool linked = GST_PAD_LINK_SUCCESSFUL(gst_pad_link_full(src, sink, GST_PAD_LINK_CHECK_NOTHING));
    // A requested pad stays on the tee until it is released, so a failed link has to give it back.
    if (!linked)
        gst_element_release_request_pad(_tee, src);
    gst_object_unref(src);
    return linked;
}

// Undoes feed(). A pad with no peer, or one linked to something other than this tee, is left
// alone.
void TeePoint::unfeed(GstPad *sink)
{
    if (!_pipeline)
        return;
    GstPad *teePad = gst_pad_get_peer(sink);
    if (!teePad)
        return;
    // The tee waits for the push in flight and, the pad being released,
    // takes no failure of it for its own.
    if (GST_OBJECT_PARENT(teePad) == GST_OBJECT(_tee))
        gst_element_release_request_pad(_tee, teePad);
    gst_object_unref(teePad);
}

// Drops the references without stopping anything. The null pipeline is what makes attach(),
// detach(), feed() and unfeed() do nothing from then on. Calling it again is harmless, which the
// destructors rely on.
void TeePoint::invalidate()
{
    if (_tee)
        gst_object_unref(_tee);
    if (_pipeline)
        gst_object_unref(_pipeline);
    _tee = nullptr;
    _pipeline = nullptr;
}

// --- GstTrack ---------------------------------------------------------------

GstTrack::GstTrack(MediaKind kind, QString label, bool remote) : MediaStreamTrack(kind, std::move(label), remote) {}

// A local track owns its pipeline and stops it; its `_control` is only borrowed from there. A
// remote track merely returns the two references taken in createRemote(), and the connection's
// pipeline keeps running.
GstTrack::~GstTrack()
{
    if (_tee)
        _tee->invalidate();
    if (!isRemote()) {
        destroyPipeline(_pipeline);
    } else {
        if (_control)
            gst_object_unref(_control);
        if (_pipeline)
            gst_object_unref(_pipeline);
    }
}

std::shared_ptr<GstTrack> GstTrack::createLocal(MediaKind kind, const Source &source,
                                                std::shared_ptr<SourceCatalog> catalog)
{
    std::shared_ptr<GstTrack> track(new GstTrack(kind, source.label, false));
    track->_catalog = std::move(catalog);
    track->_deviceId = source.deviceId;
    // Built after construction because buildLocal() calls weak_from_this(), which yields nothing
    // until a shared_ptr owns the track.
    track->buildLocal(source);
    return track;
}

// The pipeline belongs to the connection, so the track takes its own references to it and to the
// control element.
std::shared_ptr<GstTrack> GstTrack::createRemote(MediaKind kind, const QString &label, GstElement *pipeline,
                                                 GstElement *tee, GstElement *control)
{
    std::shared_ptr<GstTrack> track(new GstTrack(kind, label, true));
    track->_pipeline = GST_ELEMENT(gst_object_ref(pipeline));
    track->_control = GST_ELEMENT(gst_object_ref(control));
    track->_tee = std::make_shared<TeePoint>(tee);
    if (kind == MediaKind::video)
        addBlankingProbe(control, track->_blank);
    // A remote track doesn't wait for a first buffer, so started() has nothing to wait for.
    track->_started.resolve(true);
    return track;
}

void GstTrack::buildLocal(const Source &source)
{
    // The pipeline keeps the error handler and the track keeps the pipeline, so a strong pointer
    // here would keep both alive forever.
    std::weak_ptr<GstTrack> weak = weak_from_this();
    _pipeline = newPipeline(nextName(kind() == MediaKind::audio ? "quorvel-mic" : "quorvel-camera"),
                            [weak](const QString &error) {
                                if (auto self = weak.lock())
                                    self->_started.reject(MediaError(QStringLiteral("NotReadableError"), error));
                            });
    GstElement *src = source.make();
    GstElement *tee = makeTee();
    if (kind() == MediaKind::audio) {
        GstElement *convert = makeElement("audioconvert");
        _control = makeElement("volume");
        addAndLink(GST_BIN(_pipeline),
                   {src, convert, makeElement("audioresample"), makeCapsFilter(kPcmCaps), _control, tee});
        // The fixed point behind the source: replaceSource() unlinks the old camera from it and
        // links the new one.
        _sourceNext = convert;
    } else {
        GstElement *convert = makeElement("videoconvert");
        GstElement *scale = makeElement("videoscale");
        GstElement *rate = makeElement("videorate");
        _control = makeElement("capsfilter");
        // Fixes format, size, rate and square pixels after the converters, so a different camera
        // changes nothing downstream. The I420 here is also what onVideoBuffer() needs for its
        // black.
        GstCaps *c =
            gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", "width", G_TYPE_INT, source.width,
                                "height", G_TYPE_INT, source.height, "framerate", GST_TYPE_FRACTION, source.fps, 1,
                                "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
        g_object_set(_control, "caps", c, nullptr);
        gst_caps_unref(c);
        // Frames are left out but never repeated: at 30 a second in and 15 asked for, every second
        // one is dropped.
        g_object_set(rate, "drop-only", TRUE, nullptr);
        addAndLink(GST_BIN(_pipeline), {src, convert, scale, rate, _control, tee});
        addBlankingProbe(_control, _blank);
        _sourceNext = convert;
    }
    _source = src;
    _tee = std::make_shared<TeePoint>(tee);
    // Installed before PLAYING so that the very first buffer counts.
    watchFirstBuffer();
    if (gst_element_set_state(_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        // The TeePoint holds its own reference to the pipeline, which would keep it alive past
        // destroyPipeline().
        _tee->invalidate();
        destroyPipeline(_pipeline);
        _pipeline = nullptr;
        throw MediaError(QStringLiteral("NotReadableError"), QStringLiteral("could not start \"%1\"").arg(label()));
    }
}

void GstTrack::watchFirstBuffer()
{
    GstPad *pad = gst_element_get_static_pad(_control, "src");
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad *, GstPadProbeInfo *, gpointer data) {
            // Copied out because removing the probe frees its data, while the queued call runs
            // later.
            const Completion<bool> started = *static_cast<Completion<bool> *>(data);
            postToQt([started] { started.resolve(true); });
            return GST_PAD_PROBE_REMOVE;
        },
        new Completion<bool>(_started), [](gpointer p) { delete static_cast<Completion<bool> *>(p); });
    gst_object_unref(pad);
}

QCoro::Task<void> GstTrack::started(int timeoutMs)
{
    // A copy in the coroutine's frame, so the wait itself doesn't go through the track's member.
    const Completion<bool> started = _started;
    if (!started.done())
        started.rejectAfter(
            this, timeoutMs,
            MediaError(QStringLiteral("NotReadableError"), QStringLiteral("\"%1\" sent nothing").arg(label())));
    co_await started;
}

// Buffers keep flowing while disabled, as silence or as black frames, so what is downstream sees
// no break in the stream. After the source is released or the connection closed, `_control` may be
// null and the call does nothing.
void GstTrack::applyEnabled(bool enabled)
{
    if (!_control)
        return;
    if (kind() == MediaKind::audio)
        g_object_set(_control, "mute", !enabled, nullptr);
    else
        _blank->store(!enabled);
}

void GstTrack::releaseSource()
{
    if (_tee)
        _tee->invalidate();
    if (!isRemote()) {
        // Stopping the pipeline frees its elements, so the borrowed pointers are cleared with it.
        // The destructor then passes a null pipeline, which destroyPipeline() accepts.
        destroyPipeline(_pipeline);
        _pipeline = nullptr;
        _source = nullptr;
        _sourceNext = nullptr;
        _control = nullptr;
    } else if (_control) {
        // The pipeline isn't the track's to stop, so its media is only silenced or blanked.
        applyEnabled(false);
    }
}

void GstTrack::connectionClosed()
{
    if (_tee)
        _tee->invalidate();
    // The connection's pipeline is gone for good: a stream kept after its
    // call (by the agent's ended call, a view) must not keep it alive.
    if (_control)
        gst_object_unref(_control);
    _control = nullptr;
    if (_pipeline)
        gst_object_unref(_pipeline);
    _pipeline = nullptr;
    // Comes last, when the references are already gone.
    markEnded();
}

QCoro::Task<bool> GstTrack::switchCamera()
{
    if (isRemote() || kind() != MediaKind::video || readyState() != State::live || !_pipeline || !_catalog)
        co_return false;
    const QList<Source> sources = _catalog->sources(MediaKind::video);
    if (sources.size() < 2)
        co_return false;
    // If the present camera is no longer listed, index 0 stands in for it and the switch goes to
    // index 1.
    qsizetype current = 0;
    for (qsizetype i = 0; i < sources.size(); ++i)
        if (sources[i].deviceId == _deviceId)
            current = i;
    // Wraps around: with three cameras and the last in use, (2 + 1) % 3 gives 0.
    const Source &next = sources[(current + 1) % sources.size()];
    replaceSource(next.make());
    // Set only after the swap, so an exception from it leaves the old id in place.
    _deviceId = next.deviceId;
    co_return true;
}

// Swaps the camera inside the running pipeline; the converters, the tee and the attached sinks
// stay as they are.
void GstTrack::replaceSource(GstElement *source)
{
    GstElement *old = _source;
    // Stops the old source first, so it no longer pushes when it is unlinked and has let go of its
    // device. Removing it from the bin drops the bin's reference.
    gst_element_set_state(old, GST_STATE_NULL);
    gst_element_unlink(old, _sourceNext);
    gst_bin_remove(GST_BIN(_pipeline), old);
    gst_bin_add(GST_BIN(_pipeline), source);
    if (!gst_element_link(source, _sourceNext))
        throw MediaError(QStringLiteral("NotReadableError"), QStringLiteral("the next camera does not fit"));
    // Started only once linked, because a live source with nowhere to push would fail with an
    // error.
    gst_element_sync_state_with_parent(source);
    _source = source;
}

MediaSinkHandle GstTrack::attachSink(const QString &name, std::initializer_list<GstElement *> chain,
                                     std::shared_ptr<void> target)
{
    GstElement *branch = wrapInBin(nextName(name.toUtf8().constData()), chain);
    // Turns the floating reference into one held here, which keeps the branch alive until
    // BranchSink has taken its own.
    gst_object_ref_sink(branch);
    _tee->attach(branch);
    auto handle = std::make_unique<BranchSink>(_tee, branch, std::move(target));
    gst_object_unref(branch);
    return handle;
}

MediaSinkHandle GstTrack::addVideoSink(std::function<void(const QImage &)> onFrame)
{
    if (kind() != MediaKind::video || !_tee || !_tee->valid())
        return std::make_unique<NullSink>();
    auto target = std::make_shared<std::function<void(const QImage &)>>(std::move(onFrame));
    auto state = std::make_shared<FrameState>();
    // The state refers to the callback weakly while the returned handle owns it, so the handle's
    // life decides how long frames are delivered.
    state->target = target;
    GstElement *appsink = newAppsink();
    // Holds a single frame and replaces it when a newer one arrives, so a slow reader skips frames
    // instead of falling behind.
    g_object_set(appsink, "max-buffers", 1u, "drop", TRUE, nullptr);
    setSampleCallback(appsink, onVideoSample, state);
    return attachSink(QStringLiteral("quorvel-video-sink"),
                      {leakyQueue(2), makeElement("videoconvert"), makeCapsFilter("video/x-raw,format=RGBx"), appsink},
                      target);
}

// Mirrors addVideoSink(), but with room for 50 buffers instead of 2 and no dropping in the
// appsink, as lost audio is heard. The samples arrive as 48 kHz mono, whatever the tee carries.
MediaSinkHandle GstTrack::addAudioSink(std::function<void(const AudioChunk &)> onAudio)
{
    if (kind() != MediaKind::audio || !_tee || !_tee->valid())
        return std::make_unique<NullSink>();
    auto target = std::make_shared<std::function<void(const AudioChunk &)>>(std::move(onAudio));
    auto state = std::make_shared<SampleState>();
    state->target = target;
    GstElement *appsink = newAppsink();
    setSampleCallback(appsink, onAudioSample, state);
    return attachSink(
        QStringLiteral("quorvel-audio-sink"),
        {leakyQueue(50), makeElement("audioconvert"), makeElement("audioresample"), makeCapsFilter(kPcmCaps), appsink},
        target);
}

} // namespace platform::gstmedia
