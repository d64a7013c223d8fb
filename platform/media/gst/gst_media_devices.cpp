/*
 * Finds microphones, cameras and audio outputs, opens the chosen captures as the tracks of a
 * stream, and equips new peer connections with an output for remote audio. One catalog, shared
 * with the tracks made from it, holds the options and a device monitor that starts when real
 * devices are first asked for. A listed source carries a closure that creates its GStreamer
 * element, so listing opens no device. A capture lists the sources of a kind, picks one, makes its
 * track and then waits for it to start. With test sources on, generators replace the devices and
 * the monitor stays unused.
 */
#include "platform/media/gst/gst_media_devices.h"

#include "platform/media/gst/gst_peer_connection.h"
#include "platform/media/gst/gst_runtime.h"
#include "platform/media/gst/gst_warm_up.h"

#include <algorithm>
#include <iterator>

namespace platform::gstmedia {

namespace {

// These names are parsed as values of videotestsrc's "pattern" property, so a new entry must be
// one that element knows.
const char *const kTestPatterns[] = {"smpte", "ball", "snow", "pinwheel"};

// Takes over the caller's reference without adding one; the last copy of the pointer drops it. The
// caller must not unref the device as well.
std::shared_ptr<GstDevice> shareDevice(GstDevice *device)
{
    return std::shared_ptr<GstDevice>(device, [](GstDevice *d) { gst_object_unref(d); });
}

QString deviceName(GstDevice *device)
{
    gchar *name = gst_device_get_display_name(device);
    const QString out = QString::fromUtf8(name ? name : "");
    g_free(name);
    return out;
}

// A stable id from what the provider says about the device.
QString deviceId(GstDevice *device)
{
    // The first key that is present decides, even if its value is empty; an empty id then falls
    // back to the display name. Devices that share an id cannot be told apart by getUserMedia,
    // which takes the first match.
    QString id;
    if (GstStructure *props = gst_device_get_properties(device)) {
        for (const char *key : {"device.path", "object.path", "node.name", "device.name", "alsa.card_name"}) {
            if (const gchar *v = gst_structure_get_string(props, key)) {
                id = QString::fromUtf8(v);
                break;
            }
        }
        gst_structure_free(props);
    }
    return id.isEmpty() ? deviceName(device) : id;
}

bool isDefault(GstDevice *device)
{
    // Stays FALSE when the device has no properties or does not say whether it is the default.
    gboolean value = FALSE;
    if (GstStructure *props = gst_device_get_properties(device)) {
        gst_structure_get_boolean(props, "is-default", &value);
        gst_structure_free(props);
    }
    return value;
}

// A microphone read in pieces of one Opus frame (20 ms, as the test tone
// comes): half the wake-ups of the sound server's usual 10 ms, and each
// piece is encoded as it comes.
void readWholeFrames(GstElement *source)
{
    // Not every source element has this property, and g_object_set reads its variable arguments by
    // the property's type, so the type is checked before a 64-bit value is passed. The unit is
    // microseconds: 20000 is 20 ms.
    GParamSpec *spec = g_object_class_find_property(G_OBJECT_GET_CLASS(source), "latency-time");
    if (spec && spec->value_type == G_TYPE_INT64 && (spec->flags & G_PARAM_WRITABLE))
        g_object_set(source, "latency-time", gint64(20000), nullptr);
}

GstBusSyncReply dropMessage(GstBus *, GstMessage *message, gpointer)
{
    gst_message_unref(message); // a sync handler that drops a message owns it
    return GST_BUS_DROP;
}

} // namespace

GstMediaOptions GstMediaOptions::fromEnvironment()
{
    GstMediaOptions o;
    // Just the exact value "1" counts; "true" or "yes" leaves the real devices in use.
    if (qEnvironmentVariable("QUORVEL_MEDIA_TEST") == QLatin1String("1")) {
        o.testSources = true;
        o.playRemoteAudio = false;
        o.defaultLocalAddresses = {QStringLiteral("127.0.0.1")};
    }
    bool ok = false;
    // An unset or unreadable variable clears ok, and both bounds are exclusive: "880" is taken,
    // while "0" and "20000" leave the default of 440 Hz.
    const double hz = qEnvironmentVariable("QUORVEL_MEDIA_TONE_HZ").toDouble(&ok);
    if (ok && hz > 0 && hz < 20000)
        o.toneFrequency = hz;
    return o;
}

SourceCatalog::SourceCatalog(GstMediaOptions options) : _options(std::move(options)) {}

SourceCatalog::~SourceCatalog()
{
    // Null when no real device was ever asked for, as with test sources.
    if (_monitor) {
        gst_device_monitor_stop(_monitor);
        gst_object_unref(_monitor);
    }
}

// Creates and starts the monitor on the first call and returns the same one afterwards. The
// catalog keeps the reference, so callers must not drop it.
GstDeviceMonitor *SourceCatalog::monitor()
{
    if (_monitor)
        return _monitor;
    ensureInitialized();
    _monitor = gst_device_monitor_new();
    // Filters have to be in place before the monitor starts. A device that passes one of them is
    // listed, so the list mixes the three classes and monitoredDevices sorts them out.
    gst_device_monitor_add_filter(_monitor, "Audio/Source", nullptr);
    gst_device_monitor_add_filter(_monitor, "Video/Source", nullptr);
    gst_device_monitor_add_filter(_monitor, "Audio/Sink", nullptr);
    GstBus *bus = gst_device_monitor_get_bus(_monitor);
    // Nothing here reads this bus, so messages about devices coming and going would pile up on it.
    gst_bus_set_sync_handler(bus, dropMessage, nullptr, nullptr); // hot-plug is read on demand
    gst_object_unref(bus);
    gst_device_monitor_start(_monitor);
    return _monitor;
}

QList<GstDevice *> SourceCatalog::monitoredDevices(const char *deviceClass)
{
    QList<GstDevice *> out;
    GList *list = gst_device_monitor_get_devices(monitor());
    for (GList *l = list; l; l = l->next) {
        auto *device = GST_DEVICE(l->data);
        // The list owns a reference to each device and is freed whole below; a device that is kept
        // needs one of its own.
        if (gst_device_has_classes(device, deviceClass))
            out.append(GST_DEVICE(gst_object_ref(device)));
    }
    g_list_free_full(list, gst_object_unref);
    // Puts the default first and keeps the provider's order otherwise: A, B (default), C becomes
    // B, A, C. A request without a device id relies on this, as it takes the first source.
    std::stable_partition(out.begin(), out.end(), isDefault);
    return out;
}

QList<GstTrack::Source> SourceCatalog::sources(MediaKind kind)
{
    QList<GstTrack::Source> out;
    if (_options.testSources) {
        if (kind == MediaKind::audio) {
            for (int i = 0; i < _options.testAudioDevices; ++i) {
                // Copied into the closure, so a later setToneFrequency affects sources listed
                // after it, not those already handed out.
                const double hz = _options.toneFrequency;
                GstTrack::Source s;
                s.deviceId = QStringLiteral("test-tone-%1").arg(i + 1);
                s.label = QStringLiteral("Test tone %1 Hz").arg(hz);
                s.make = [hz] {
                    GstElement *src = makeElement("audiotestsrc");
                    // 960 samples are 20 ms at 48 kHz (960 / 48000), one Opus frame per buffer.
                    g_object_set(src, "is-live", TRUE, "wave", 0 /* sine */, "freq", hz, "volume", 0.3,
                                 "samplesperbuffer", 960, nullptr);
                    return src;
                };
                out.append(s);
            }
        } else {
            for (int i = 0; i < _options.testVideoDevices; ++i) {
                // The patterns repeat when there are more cameras than names: the fifth has i = 4,
                // and 4 % 4 = 0 gives "smpte" again. The closure may keep the bare pointer because
                // the strings are static.
                const char *pattern = kTestPatterns[i % std::size(kTestPatterns)];
                GstTrack::Source s;
                s.deviceId = QStringLiteral("test-camera-%1").arg(i + 1);
                s.label = QStringLiteral("Test camera %1 (%2)").arg(i + 1).arg(QLatin1String(pattern));
                s.width = _options.testVideoSize.width();
                s.height = _options.testVideoSize.height();
                s.fps = _options.testVideoFps;
                s.make = [pattern] {
                    GstElement *src = makeElement("videotestsrc");
                    // Parses the pattern's name into the property's enum value, which g_object_set
                    // would want as a number.
                    gst_util_set_object_arg(G_OBJECT(src), "pattern", pattern);
                    g_object_set(src, "is-live", TRUE, nullptr);
                    return src;
                };
                out.append(s);
            }
        }
        return out;
    }
    for (GstDevice *raw : monitoredDevices(kind == MediaKind::audio ? "Audio/Source" : "Video/Source")) {
        // Takes the reference that monitoredDevices handed out. The closure below holds a copy, so
        // the device outlives this list for as long as a copy of the source exists.
        auto device = shareDevice(raw);
        GstTrack::Source s;
        s.deviceId = deviceId(raw);
        s.label = deviceName(raw);
        s.make = [device, label = s.label, kind] {
            GstElement *e = gst_device_create_element(device.get(), nullptr);
            if (!e)
                throw MediaError(QStringLiteral("NotReadableError"), QStringLiteral("cannot open \"%1\"").arg(label));
            if (kind == MediaKind::audio)
                readWholeFrames(e);
            return e;
        };
        out.append(s);
    }
    return out;
}

QList<MediaDeviceInfo> SourceCatalog::devices()
{
    QList<MediaDeviceInfo> out;
    for (const auto &s : sources(MediaKind::audio))
        out.append({s.deviceId, s.label, MediaDeviceInfo::Kind::audioInput});
    for (const auto &s : sources(MediaKind::video))
        out.append({s.deviceId, s.label, MediaDeviceInfo::Kind::videoInput});
    // Checked before monitoredDevices, which would start the monitor even though test sources need
    // no device.
    if (!_options.testSources) {
        for (GstDevice *d : monitoredDevices("Audio/Sink")) {
            out.append({deviceId(d), deviceName(d), MediaDeviceInfo::Kind::audioOutput});
            gst_object_unref(d);
        }
    }
    return out;
}

QString SourceCatalog::audioOutputFactory()
{
    if (!_options.playRemoteAudio || _options.testSources)
        return QStringLiteral("fakesink");
    const QList<GstDevice *> sinks = monitoredDevices("Audio/Sink");
    // Noted before the references are dropped; the list is not used after that.
    const bool any = !sinks.isEmpty();
    for (GstDevice *d : sinks)
        gst_object_unref(d);
    if (!any)
        return QStringLiteral("fakesink");
    // A sound server that is listed but does not open would stop the call's
    // whole receive side, not only its sound.
    GstElement *probe = gst_element_factory_make("autoaudiosink", nullptr);
    if (!probe)
        return QStringLiteral("fakesink");
    // A new element's reference is floating; sinking it makes it ours, so the unref below releases
    // the element.
    gst_object_ref_sink(probe);
    const bool opens = gst_element_set_state(probe, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
    // An element must be back in the NULL state before its last reference goes, also after a
    // failed change to READY.
    gst_element_set_state(probe, GST_STATE_NULL);
    gst_object_unref(probe);
    return opens ? QStringLiteral("autoaudiosink") : QStringLiteral("fakesink");
}

GstMediaDevices::GstMediaDevices(GstMediaOptions options)
    : _catalog(std::make_shared<SourceCatalog>(std::move(options)))
{
    // GStreamer starts with the first capture or connection, not with the program.
}

GstMediaDevices::~GstMediaDevices() = default;

QCoro::Task<std::shared_ptr<MediaStream>> GstMediaDevices::getUserMedia(MediaConstraints constraints)
{
    if (!constraints.audio.requested && !constraints.video.requested)
        throw MediaError(QStringLiteral("TypeError"), QStringLiteral("neither audio nor video was asked for"));
    awaitWarmUp();
    // The coroutine may resume after this object is gone. It holds the catalog itself and does not
    // touch the object's members after the first wait.
    const std::shared_ptr<SourceCatalog> catalog = _catalog;
    auto stream = std::make_shared<MediaStream>();
    QList<std::shared_ptr<GstTrack>> tracks;
    try {
        for (const MediaKind kind : {MediaKind::audio, MediaKind::video}) {
            const TrackConstraints &asked = kind == MediaKind::audio ? constraints.audio : constraints.video;
            if (!asked.requested)
                continue;
            const QList<GstTrack::Source> sources = catalog->sources(kind);
            // Points into the list above, so it is valid for this pass of the loop.
            const GstTrack::Source *chosen = nullptr;
            for (const auto &s : sources)
                if (asked.deviceId.isEmpty() || s.deviceId == asked.deviceId) {
                    // No id asked for takes the first source, the default. An id that matches
                    // nothing does not fall back to another device: it ends in NotFoundError.
                    chosen = &s;
                    break;
                }
            if (!chosen)
                throw MediaError(QStringLiteral("NotFoundError"), kind == MediaKind::audio
                                                                      ? QStringLiteral("no microphone was found")
                                                                      : QStringLiteral("no camera was found"));
            tracks.append(GstTrack::createLocal(kind, *chosen, catalog));
            stream->addTrack(tracks.last());
        }
        // The waits begin once all tracks exist, so a missing camera is reported without first
        // waiting for the microphone.
        for (const auto &t : tracks)
            co_await t->started(catalog->options().startTimeoutMs);
    } catch (...) {
        // Each track joined the stream as soon as it was made, so a microphone already taken is
        // disposed of too when the camera fails.
        stream->dispose();
        throw;
    }
    co_return stream;
}

QList<MediaDeviceInfo> GstMediaDevices::enumerateDevices()
{
    return _catalog->devices();
}

std::unique_ptr<PeerConnection> GstMediaDevices::createPeerConnection(const PeerConnectionConfig &config)
{
    awaitWarmUp();
    PeerConnectionConfig c = config;
    if (c.localAddresses.isEmpty())
        c.localAddresses = _catalog->options().defaultLocalAddresses;
    // The output is probed anew for each connection, so one plugged in since the last call is
    // found.
    return std::make_unique<GstPeerConnection>(c, _catalog->audioOutputFactory());
}

void GstMediaDevices::prepare()
{
    startWarmUp();
}

int GstMediaDevices::livePipelines()
{
    // The namespace is needed: the bare name would find this method and call it without end.
    return gstmedia::livePipelines();
}

} // namespace platform::gstmedia
