#pragma once

#include "platform/media/gst/gst_track.h"
#include "platform/media/media_devices.h"

#include <gst/gst.h>

#include <QList>
#include <QSize>
#include <QStringList>

#include <memory>

namespace platform::gstmedia {

struct GstMediaOptions {
    // Test sources instead of devices: a sine tone and test patterns.
    bool testSources = false;
    double toneFrequency = 440.0;
    int testAudioDevices = 1;
    int testVideoDevices = 2; // camera switch cycles through them
    QSize testVideoSize{320, 240};
    int testVideoFps = 15;
    // Remote audio goes to the default output; when false (or when the
    // system has no output device) it is decoded and dropped.
    bool playRemoteAudio = true;
    // ICE addresses of connections whose configuration names none.
    QStringList defaultLocalAddresses;
    // How long getUserMedia waits for a device's first buffer.
    int startTimeoutMs = 5000;

    // QUORVEL_MEDIA_TEST=1: test sources, no playback, ICE on 127.0.0.1;
    // QUORVEL_MEDIA_TONE_HZ: the test tone's frequency.
    static GstMediaOptions fromEnvironment();
};

// The capture devices (or test sources) and the audio output, shared by the
// devices object and its tracks (a camera switch asks it for the next camera).
class SourceCatalog {
public:
    explicit SourceCatalog(GstMediaOptions options);
    ~SourceCatalog();
    SourceCatalog(const SourceCatalog &) = delete;
    SourceCatalog &operator=(const SourceCatalog &) = delete;

    [[nodiscard]] const GstMediaOptions &options() const { return _options; }
    void setToneFrequency(double hz) { _options.toneFrequency = hz; }

    // The sources of a kind, the default first.
    QList<GstTrack::Source> sources(MediaKind kind);
    [[nodiscard]] QList<MediaDeviceInfo> devices();
    // The output element factory for remote audio ("autoaudiosink" or "fakesink").
    QString audioOutputFactory();

private:
    GstDeviceMonitor *monitor();
    QList<GstDevice *> monitoredDevices(const char *deviceClass); // references the caller drops

    GstMediaOptions _options;
    GstDeviceMonitor *_monitor = nullptr;
};

// getUserMedia and peer connections on GStreamer's webrtcbin.
class GstMediaDevices final : public MediaDevices {
public:
    explicit GstMediaDevices(GstMediaOptions options = GstMediaOptions::fromEnvironment());
    ~GstMediaDevices() override;

    QCoro::Task<std::shared_ptr<MediaStream>> getUserMedia(MediaConstraints constraints) override;
    QList<MediaDeviceInfo> enumerateDevices() override;
    std::unique_ptr<PeerConnection> createPeerConnection(const PeerConnectionConfig &config) override;
    // Warms GStreamer up off the Qt thread (gst_warm_up.h), once per process.
    void prepare() override;

    [[nodiscard]] const GstMediaOptions &options() const { return _catalog->options(); }
    // The tone of the next test capture (two agents in one process can then
    // be told apart by what the other hears).
    void setTestToneFrequency(double hz) { _catalog->setToneFrequency(hz); }

    // GStreamer pipelines alive in the process (capture and connections).
    static int livePipelines();

private:
    std::shared_ptr<SourceCatalog> _catalog;
};

} // namespace platform::gstmedia
