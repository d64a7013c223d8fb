/*
 * Puts a wrapper around the process's media devices that remembers the peer connections they make
 * and collects the telephone-events these receive, and turns this, together with the call windows'
 * streams, into JSON. installMediaProbes feeds two function-local lists that addMediaCounts reads
 * back. MediaProbes works apart from them, with one audio meter for each window: follow attaches
 * and drops the meters, report reads them. A window's tone therefore shows up only after follow
 * has attached a meter to its stream and enough audio has come in.
 */
#include "tests/calle2e/e2eProbes.h"

#include "app/widgets/myPhone/callScreenWidget.h"
#include "platform/media/gst/gst_media_devices.h"
#include "platform/media/gst/gst_runtime.h"
#include "platform/media/media_devices.h"
#include "platform/media/peer_connection.h"
#include "platform/media/video_renderer.h"
#include "platform/sipmedia/sip_media_stream.h"

#include "tests/calle2e/frameBrightness.h"
#include "tests/media/watched_devices.h"

#include <QImage>
#include <QPointer>

namespace e2e {

namespace {

QStringList &receivedTones()
{
    static QStringList tones;
    return tones;
}

QList<QPointer<platform::PeerConnection>> &connections()
{
    // Weak pointers, so the list keeps no connection alive. A destroyed one stays in the list as a
    // null entry, which addMediaCounts skips.
    static QList<QPointer<platform::PeerConnection>> all;
    return all;
}

Json rendererReport(const platform::VideoRenderer *renderer)
{
    // No renderer gives an empty object, whereas a renderer whose frame is null gives width 0,
    // height 0 and brightness -1.
    if (!renderer)
        return Json::object();
    const QImage frame = renderer->frame();
    return Json{{"hasFrame", renderer->hasFrame()},
                {"frames", renderer->framesReceived()},
                {"width", frame.width()},
                {"height", frame.height()},
                {"brightness", e2e::brightness(frame)}};
}

} // namespace

void installMediaProbes()
{
    // The media layer itself, linked in rather than opened as the program's
    // module: the probes count its pipelines, and listen to every connection
    // it makes for the telephone-events the far end sends.
    auto devices = std::make_unique<mediatest::WatchedDevices>(std::make_unique<platform::gstmedia::GstMediaDevices>());
    devices->wrap = [](std::unique_ptr<platform::PeerConnection> pc) {
        // The connection is also the context object, so this link ends with it.
        QObject::connect(pc.get(), &platform::PeerConnection::telephoneEventReceived, pc.get(),
                         [](int event) { receivedTones() << platform::dtmfToneName(event); });
        connections() << QPointer<platform::PeerConnection>(pc.get());
        return pc;
    };
    platform::setMediaDevices(std::move(devices));
}

void addMediaCounts(Json &state)
{
    state["pipelines"] = platform::gstmedia::livePipelines();
    // Joined without separators: the tones 1, 5, 9 and # read "159#". The list is not cleared
    // between calls.
    state["telephoneEvents"] = ss(receivedTones().join(QString()));
    Json live = Json::array();
    for (const QPointer<platform::PeerConnection> &pc : connections()) {
        if (!pc)
            continue;
        const platform::MediaStats st = pc->stats();
        live.push_back(Json{{"state", ss(platform::peerConnectionStateName(pc->connectionState()))},
                            {"audioSent", st.audioPacketsSent},
                            {"audioReceived", st.audioPacketsReceived},
                            {"videoSent", st.videoPacketsSent},
                            {"videoReceived", st.videoPacketsReceived}});
    }
    state["connections"] = live;
}

MediaProbes::MediaProbes() = default;
MediaProbes::~MediaProbes() = default;

void MediaProbes::follow(const QList<CallScreenWidget *> &windows)
{
    // Probes still wanted move into this map; those left behind are destroyed when it replaces
    // _byWindow at the end.
    std::map<QString, std::unique_ptr<Probe>> kept;
    for (CallScreenWidget *w : windows) {
        const platform::sip::CallPtr &call = w->call();
        if (!call || call->isEnded())
            continue;
        // By window: both legs of a call to one's own extension carry one Call-ID.
        auto found = _byWindow.find(w->uuid());
        std::unique_ptr<Probe> probe =
            found != _byWindow.end() && found->second ? std::move(found->second) : std::make_unique<Probe>();
        const auto stream = platform::unwrapMediaStream(call->remoteStream());
        if (stream && probe->stream != stream) {
            // A new stream needs a new sink, and the meter starts again so that the old stream's
            // audio does not count towards the new tone.
            probe->sink.reset();
            probe->meter.reset();
            probe->stream = stream;
        }
        // Tried again on later calls while the stream has no audio track yet. The first track
        // found is the one measured.
        if (probe->stream && !probe->sink) {
            for (const auto &track : probe->stream->getAudioTracks()) {
                // The sink holds the Probe's own address, which stays the same when its unique_ptr
                // moves from map to map.
                Probe *p = probe.get();
                probe->sink = track->addAudioSink([p](const platform::AudioChunk &chunk) { p->meter.feed(chunk); });
                break;
            }
        }
        kept[w->uuid()] = std::move(probe);
    }
    _byWindow = std::move(kept);
}

Json MediaProbes::report(CallScreenWidget *window) const
{
    Json out = Json::object();
    const auto found = _byWindow.find(window->uuid());
    // Until the meter is full there is no "tone" key at all, rather than a misleading peak.
    if (found != _byWindow.end() && found->second->meter.full()) {
        const platform::tone::Peak peak = found->second->meter.peak();
        out["tone"] = Json{{"hz", peak.frequency}, {"share", peak.share}};
    }
    out["local"] = rendererReport(window->localRenderer());
    out["remote"] = rendererReport(window->remoteRenderer());
    return out;
}

} // namespace e2e
