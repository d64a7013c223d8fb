// Runs consecutive calls between two peer connections of this process on the
// test sources and prints, per call and in sum: the set-up time from the
// start of the offer (the INVITE waits for it) to the first decoded audio at
// the callee, and after each hang-up the process's CPU time and resident
// memory. The baseline is the process after GStreamer's start and one
// warm-up call, measured in the same run.
//
//   bench_media_calls [--calls N] [--video] [--stun HOST:PORT]
//
// With GST_TRACERS="leaks(filters=GstElement)" in the environment the last
// column counts the GStreamer elements still alive after each hang-up (-1
// without it). Keep the filter: asking the leaks tracer for every live object
// takes references on objects other threads own (webrtcbin's shared DTLS
// agent among them) and breaks them.

#include "bench/media/bench_stats.h"
#include "platform/media/gst/gst_media_devices.h"
#include "platform/media/gst/gst_runtime.h"
#include "platform/media/media_devices.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <vector>

using namespace platform;

namespace {

struct Sample {
    double setupMs = 0;
    double offerMs = 0;
    double cpuMs = 0;      // process CPU time after the call
    double rssKiB = 0;     // resident memory after the call
    double trimmedKiB = 0; // the same once the allocator has returned its free memory
};

double cpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

double rssKiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024.0);
}

QCoro::Task<void> pause(int ms)
{
    QTimer t;
    t.setSingleShot(true);
    t.start(ms);
    co_await t;
}

// One call: set-up, a second of media, hang-up. Returns the set-up figures.
QCoro::Task<Sample> oneCall(gstmedia::GstMediaDevices &devices, const PeerConnectionConfig &config, bool video)
{
    Sample s;
    auto callerMedia = co_await devices.getUserMedia(MediaConstraints::of(true, video));
    auto calleeMedia = co_await devices.getUserMedia(MediaConstraints::of(true, video));
    auto caller = devices.createPeerConnection(config);
    auto callee = devices.createPeerConnection(config);
    caller->addStream(callerMedia);
    callee->addStream(calleeMedia);

    QElapsedTimer clock;
    bool heard = false;
    double heardAt = 0;
    MediaSinkHandle sink;
    // The peer's audio and video tracks come in either order.
    auto take = [&](const std::shared_ptr<MediaStreamTrack> &t) {
        if (sink || t->kind() != MediaKind::audio)
            return;
        sink = t->addAudioSink([&](const AudioChunk &) {
            if (!heard) {
                heard = true;
                heardAt = clock.nsecsElapsed() / 1e6;
            }
        });
    };
    QObject::connect(callee.get(), &PeerConnection::remoteStreamAdded, callee.get(),
                     [&](const std::shared_ptr<MediaStream> &stream) {
                         for (const auto &t : stream->getTracks())
                             take(t);
                         QObject::connect(stream.get(), &MediaStream::trackAdded, callee.get(), take);
                     });
    clock.start();
    const QString offer = co_await caller->createOffer();
    s.offerMs = clock.nsecsElapsed() / 1e6;
    co_await callee->setRemoteDescription(SdpType::offer, offer);
    const QString answer = co_await callee->createAnswer();
    co_await caller->setRemoteDescription(SdpType::answer, answer);
    for (int i = 0; i < 400 && !heard; ++i)
        co_await pause(25);
    s.setupMs = heard ? heardAt : -1;
    if (!heard) {
        const MediaStats a = caller->stats();
        const MediaStats b = callee->stats();
        std::fprintf(stderr,
                     "no audio at the callee: caller %s (audio sent %llu, video sent %llu), callee %s "
                     "(audio received %llu, video received %llu), remote stream %s\n",
                     qPrintable(peerConnectionStateName(caller->connectionState())),
                     (unsigned long long)a.audioPacketsSent, (unsigned long long)a.videoPacketsSent,
                     qPrintable(peerConnectionStateName(callee->connectionState())),
                     (unsigned long long)b.audioPacketsReceived, (unsigned long long)b.videoPacketsReceived,
                     callee->remoteStream() ? "present" : "missing");
    }
    co_await pause(1000);
    sink.reset();
    caller->close();
    callee->close();
    callerMedia->dispose();
    calleeMedia->dispose();
    caller.reset();
    callee.reset();
    co_await pause(100);
    s.cpuMs = cpuMs();
    s.rssKiB = rssKiB();
    // Each call's threads get allocator arenas of their own; what stays
    // after trimming is what the process still holds.
    malloc_trim(0);
    s.trimmedKiB = rssKiB();
    co_return s;
}

// Least-squares slope of y over 0..n-1.
double slope(const std::vector<double> &y)
{
    const double n = double(y.size());
    if (n < 2)
        return 0;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < y.size(); ++i) {
        sx += double(i);
        sy += y[i];
        sxx += double(i) * double(i);
        sxy += double(i) * y[i];
    }
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

QCoro::Task<int> run(int calls, bool video, QString stun)
{
    auto options = gstmedia::GstMediaOptions::fromEnvironment();
    options.testSources = true;
    options.playRemoteAudio = false;
    gstmedia::GstMediaDevices devices(options);
    PeerConnectionConfig config;
    config.localAddresses = {QStringLiteral("127.0.0.1")};
    if (!stun.isEmpty())
        config.iceServers = {QStringLiteral("stun:") + stun};

    try {
        co_await oneCall(devices, config, video); // warm-up: plugins loaded, first certificate made
        const double cpu0 = cpuMs();
        malloc_trim(0);
        const double rss0 = rssKiB();
        std::printf("baseline after warm-up: cpu %.0f ms, rss %.0f KiB\n", cpu0, rss0);
        std::printf("%5s %10s %10s %10s %10s %12s %8s\n", "call", "offer ms", "setup ms", "cpu ms", "rss KiB",
                    "trimmed KiB", "elements");
        std::vector<Sample> samples;
        for (int i = 1; i <= calls; ++i) {
            const Sample s = co_await oneCall(devices, config, video);
            samples.push_back(s);
            std::printf("%5d %10.1f %10.1f %10.0f %10.0f %12.0f %8d\n", i, s.offerMs, s.setupMs, s.cpuMs - cpu0,
                        s.rssKiB, s.trimmedKiB, gstmedia::trackedLiveObjects());
            std::fflush(stdout);
        }
        std::vector<double> setup, offer, rss, trimmed;
        for (const auto &s : samples) {
            if (s.setupMs >= 0)
                setup.push_back(s.setupMs);
            offer.push_back(s.offerMs);
            rss.push_back(s.rssKiB);
            trimmed.push_back(s.trimmedKiB);
        }
        const double cpuPerCall = (samples.back().cpuMs - cpu0) / double(samples.size());
        // Growth per call over the second half, where caches have settled.
        const std::vector<double> late(rss.begin() + long(rss.size() / 2), rss.end());
        const std::vector<double> lateTrimmed(trimmed.begin() + long(trimmed.size() / 2), trimmed.end());
        std::printf("\n%d %s calls, %zu with audio at the callee\n", calls, video ? "video" : "audio", setup.size());
        std::printf("set-up to first decoded audio: median %.0f ms, p90 %.0f ms, max %.0f ms\n",
                    benchstats::percentile(setup, 0.5), benchstats::percentile(setup, 0.9),
                    benchstats::percentile(setup, 1.0));
        std::printf("offer ready (ICE gathered):    median %.0f ms, p90 %.0f ms\n", benchstats::percentile(offer, 0.5),
                    benchstats::percentile(offer, 0.9));
        std::printf("CPU time per call (incl. 1 s of media): %.0f ms\n", cpuPerCall);
        std::printf("resident memory: %.0f KiB at the baseline (trimmed), %.0f KiB at the end (%.0f KiB trimmed)\n",
                    rss0, rss.back(), trimmed.back());
        std::printf("memory growth per call: %.1f KiB over all calls, %.1f KiB over the second half\n",
                    (rss.back() - rss0) / double(rss.size()), slope(late));
        std::printf("after trimming:         %.1f KiB over all calls, %.1f KiB over the second half\n",
                    (trimmed.back() - rss0) / double(trimmed.size()), slope(lateTrimmed));
        std::printf("pipelines alive after the last hang-up: %d\n", gstmedia::GstMediaDevices::livePipelines());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench failed: %s\n", e.what());
        co_return 1;
    }
    co_return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int calls = 50;
    bool video = false;
    QString stun;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--calls") && i + 1 < args.size())
            calls = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--video"))
            video = true;
        else if (args[i] == QLatin1String("--stun") && i + 1 < args.size())
            stun = args[++i];
    }
    int rc = 1;
    QTimer::singleShot(0, &app, [&] {
        [](int calls, bool video, QString stun, int &rc) -> QCoro::Task<void> {
            rc = co_await run(calls, video, stun);
            QCoreApplication::quit();
        }(calls, video, stun, rc);
    });
    app.exec();
    return rc;
}
