// Runs consecutive calls between two peer connections of this process on the
// test sources and prints, per call and in sum: the set-up time from the
// start of the offer (the INVITE waits for it) to the first decoded audio at
// the callee, the CPU time per second of media while the call runs, the
// threads the call adds, and after each hang-up the resident memory.
// References measured in the same run: for the CPU, the same Opus chain
// both ways in a bare pipeline (test source, encoder, payloader,
// depayloader, decoder, no network), the encoders set as the call's are;
// beside it, to show what is webrtcbin's own, the same chain through RTP
// sessions and SRTP over loopback UDP; for memory, the growth is the slope of
// the resident memory over the calls after the warm-up ones (the allocator
// as it is, nothing trimmed). Each figure says whether audio went both
// ways: a chain that decodes one way costs half. The references count the
// frames each decoder gives; a call counts the packets each end receives
// while it is measured, and after that each end's decoded audio is listened
// for (a listener would add its own branch to what is measured).
// The CPU figures come from rounds after the calls for memory: each round a
// call, the bare chain and the chain through RTP sessions in turn, each over
// a window of S seconds (at least 10), so that the references see the same
// machine as the calls they are set against; the medians of the rounds.
//
//   bench_media_calls [--calls N] [--warm-up N] [--media-seconds S] [--cpu-rounds N] [--cpu-seconds S]
//                     [--video] [--stun HOST:PORT]
//
// With GST_TRACERS="leaks(filters=GstElement)" in the environment the last
// column counts the GStreamer elements still alive after each hang-up (-1
// without it). Keep the filter: asking the leaks tracer for every live object
// takes references on objects other threads own (webrtcbin's shared DTLS
// agent among them) and breaks them.

#include "bench/media/bench_stats.h"
#include "platform/media/gst/gst_chains.h"
#include "platform/media/gst/gst_media_devices.h"
#include "platform/media/gst/gst_runtime.h"
#include "platform/media/media_devices.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QTimer>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numeric>
#include <vector>

using namespace platform;

namespace {

struct Sample {
    double setupMs = 0;
    bool decodedBothWays = false;
    double packetsInPerSecond[2] = {0, 0}; // at the caller, at the callee
    double offerMs = 0;
    double cpuPerSecond = 0; // process CPU ms per second of media while the call runs
    int threads = 0;         // the process's threads while the call runs
    QString threadNames;     // and their names
    double rssKiB = 0;       // resident memory after the call
};

double cpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// The process's threads by name ("rtpjitterbuffer ×2, …"): what a call's
// count is made of.
QString threadNames()
{
    QMap<QString, int> names;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly))
            ++names[QString::fromUtf8(comm.readAll().trimmed())];
    }
    QStringList out;
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        out << (it.value() > 1 ? QStringLiteral("%1 x%2").arg(it.key()).arg(it.value()) : it.key());
    return out.join(QStringLiteral(", "));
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

struct Bare {
    double cpuPerSecond = -1;
    int threads = 0;                      // the process's threads while it runs
    double framesPerSecond[2] = {-1, -1}; // decoded, each way
};

GstPadProbeReturn countBuffer(GstPad *, GstPadProbeInfo *, gpointer counter)
{
    ++*static_cast<std::atomic<quint64> *>(counter);
    return GST_PAD_PROBE_OK;
}

// Each element of `factory` in the pipeline.
template <typename F> void forEachElement(GstElement *pipeline, const char *factory, F &&f)
{
    GstIterator *it = gst_bin_iterate_recurse(GST_BIN(pipeline));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        auto *element = GST_ELEMENT(g_value_get_object(&item));
        GstElementFactory *made = gst_element_get_factory(element);
        if (made && std::strcmp(GST_OBJECT_NAME(made), factory) == 0)
            f(element);
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
}

// A reference chain for the CPU: `description` for `seconds`, its Opus
// encoders set as the call's are. Each "udpsink" named out-N sends to the
// port that the "udpsrc" named in-N was given on loopback.
QCoro::Task<Bare> measureChain(const QString &description, int seconds)
{
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    if (!pipeline) {
        std::fprintf(stderr, "reference chain: %s\n", error ? error->message : "?");
        if (error)
            g_error_free(error);
        co_return Bare{};
    }
    forEachElement(pipeline, "opusenc", gstmedia::configureOpusEncoder);
    gst_element_set_state(pipeline, GST_STATE_READY); // the sockets are bound
    for (int i = 0;; ++i) {
        GstElement *in = gst_bin_get_by_name(GST_BIN(pipeline), qPrintable(QStringLiteral("in-%1").arg(i)));
        GstElement *out = gst_bin_get_by_name(GST_BIN(pipeline), qPrintable(QStringLiteral("out-%1").arg(i)));
        int port = 0;
        if (in)
            g_object_get(in, "port", &port, nullptr);
        if (out)
            g_object_set(out, "port", port, nullptr);
        if (in)
            gst_object_unref(in);
        if (out)
            gst_object_unref(out);
        if (!in || !out)
            break;
    }
    // What each way's decoder gives, counted where it is played.
    std::array<std::atomic<quint64>, 2> decoded{};
    for (int i = 0; i < 2; ++i) {
        if (GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), qPrintable(QStringLiteral("dec-%1").arg(i)))) {
            GstPad *pad = gst_element_get_static_pad(sink, "sink");
            gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, countBuffer, &decoded[i], nullptr);
            gst_object_unref(pad);
            gst_object_unref(sink);
        }
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    co_await pause(500); // started
    const double cpu0 = cpuMs();
    const quint64 decoded0[2] = {decoded[0].load(), decoded[1].load()};
    QElapsedTimer wall;
    wall.start();
    Bare bare;
    bare.threads = threadCount();
    co_await pause(seconds * 1000);
    const double elapsed = double(wall.elapsed()) / 1000.0;
    bare.cpuPerSecond = (cpuMs() - cpu0) / elapsed;
    for (int i = 0; i < 2; ++i)
        bare.framesPerSecond[i] = double(decoded[i].load() - decoded0[i]) / elapsed;
    bare.threads = std::max(bare.threads, threadCount());
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    co_return bare;
}

const char *const kTone = "audiotestsrc is-live=true wave=sine freq=%1 volume=0.3 samplesperbuffer=960 ! "
                          "audioconvert ! audioresample ! audio/x-raw,format=S16LE,rate=48000,channels=1 ! "
                          "audioconvert ! audioresample ! opusenc ! rtpopuspay pt=111 ssrc=%2 ";
// Its sink is named dec-N, for the N-th way.
const char *const kPlayed = "rtpopusdepay ! opusdec plc=true ! audioconvert ! audioresample ! "
                            "audio/x-raw,format=S16LE,rate=48000,channels=1 ! fakesink sync=false name=dec-%1 ";

// The reference for the CPU: the call's Opus chain both ways in one bare
// pipeline (payloaded and depayloaded, nothing between), for `seconds`.
QCoro::Task<Bare> bareOpusChain(int seconds)
{
    QString description;
    int way = 0;
    for (int tone : {440, 660})
        description += QString::fromLatin1(kTone).arg(tone).arg(tone) + QStringLiteral("! ") +
                       QString::fromLatin1(kPlayed).arg(way++);
    co_return co_await measureChain(description, seconds);
}

// Where webrtcbin's part begins: the same chain both ways through
// GStreamer's RTP sessions (jitter buffers at the call's 60 ms) and SRTP
// (the call's AES-CM with HMAC-SHA1-80, a random key of this run) over UDP
// on loopback, with neither ICE, DTLS nor RTCP.
QCoro::Task<Bare> plainRtpChain(int seconds)
{
    QByteArray key(30, Qt::Uninitialized);
    for (char &c : key)
        c = char(QRandomGenerator::global()->bounded(256));
    const QString hex = QString::fromLatin1(key.toHex());
    const QString suite = QStringLiteral("rtp-cipher=aes-128-icm rtp-auth=hmac-sha1-80 rtcp-cipher=aes-128-icm "
                                         "rtcp-auth=hmac-sha1-80");
    QString description;
    int i = 0;
    for (int tone : {440, 660}) {
        const QString caps = QStringLiteral("\"application/x-srtp,media=audio,clock-rate=48000,encoding-name=OPUS,"
                                            "payload=111,ssrc=(uint)%1,srtp-key=(buffer)%2,srtp-cipher=aes-128-icm,"
                                            "srtp-auth=hmac-sha1-80,srtcp-cipher=aes-128-icm,srtcp-auth=hmac-sha1-80\"")
                                 .arg(tone)
                                 .arg(hex);
        description += QStringLiteral("rtpbin name=tx-%1 rtpbin name=rx-%1 latency=60 ").arg(i) +
                       QString::fromLatin1(kTone).arg(tone).arg(tone) +
                       QStringLiteral("! tx-%1.send_rtp_sink_0 tx-%1.send_rtp_src_0 ! srtpenc key=%2 %3 ! "
                                      "udpsink name=out-%1 host=127.0.0.1 sync=false async=false "
                                      "udpsrc name=in-%1 address=127.0.0.1 port=0 caps=%4 ! srtpdec ! "
                                      "rx-%1.recv_rtp_sink_0 rx-%1. ! ")
                           .arg(i)
                           .arg(hex, suite, caps) +
                       QString::fromLatin1(kPlayed).arg(i);
        ++i;
    }
    co_return co_await measureChain(description, seconds);
}

// One call: set-up, `mediaSeconds` of media, hang-up.
QCoro::Task<Sample> oneCall(gstmedia::GstMediaDevices &devices, const PeerConnectionConfig &config, bool video,
                            int mediaSeconds)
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
    std::shared_ptr<MediaStream> heardByCaller;
    QObject::connect(caller.get(), &PeerConnection::remoteStreamAdded, caller.get(),
                     [&](const std::shared_ptr<MediaStream> &stream) { heardByCaller = stream; });
    clock.start();
    const QString offer = co_await caller->createOffer();
    s.offerMs = clock.nsecsElapsed() / 1e6;
    co_await callee->setRemoteDescription(SdpType::offer, offer);
    const QString answer = co_await callee->createAnswer();
    co_await caller->setRemoteDescription(SdpType::answer, answer);
    for (int i = 0; i < 400 && !heard; ++i)
        co_await pause(25);
    s.setupMs = heard ? heardAt : -1;
    sink.reset(); // the media measured from here are the call's own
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
    co_await pause(300); // past the set-up's own work
    const double cpu0 = cpuMs();
    const quint64 in0[2] = {caller->stats().audioPacketsReceived, callee->stats().audioPacketsReceived};
    QElapsedTimer wall;
    wall.start();
    s.threads = threadCount();
    co_await pause(mediaSeconds * 1000);
    const double elapsed = double(wall.elapsed()) / 1000.0;
    s.cpuPerSecond = (cpuMs() - cpu0) / elapsed;
    s.threads = std::max(s.threads, threadCount());
    s.threadNames = threadNames();
    s.packetsInPerSecond[0] = double(caller->stats().audioPacketsReceived - in0[0]) / elapsed;
    s.packetsInPerSecond[1] = double(callee->stats().audioPacketsReceived - in0[1]) / elapsed;
    // Now each end listens for what its decoder gives.
    bool decoded[2] = {false, false};
    std::vector<MediaSinkHandle> listeners;
    const std::shared_ptr<MediaStream> remotes[2] = {heardByCaller, callee->remoteStream()};
    for (int i = 0; i < 2; ++i)
        if (remotes[i])
            for (const auto &t : remotes[i]->getAudioTracks())
                listeners.push_back(t->addAudioSink([&decoded, i](const AudioChunk &) { decoded[i] = true; }));
    for (int i = 0; i < 40 && !(decoded[0] && decoded[1]); ++i)
        co_await pause(25);
    s.decodedBothWays = decoded[0] && decoded[1];
    listeners.clear();
    sink.reset();
    caller->close();
    callee->close();
    callerMedia->dispose();
    calleeMedia->dispose();
    caller.reset();
    callee.reset();
    co_await pause(100);
    s.rssKiB = rssKiB();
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

struct CpuRounds {
    int rounds = 3;
    int seconds = 10;
};

QCoro::Task<int> run(int calls, int warmUp, int mediaSeconds, CpuRounds cpuRounds, bool video, QString stun)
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
        co_await oneCall(devices, config, video, 1); // plugins loaded, first certificate made
        std::printf("%5s %10s %10s %12s %8s %10s %8s %12s %12s %9s\n", "call", "offer ms", "setup ms", "cpu ms/s",
                    "threads", "rss KiB", "elements", "in caller/s", "in callee/s", "both ways");
        std::vector<Sample> samples;
        for (int i = 1; i <= calls; ++i) {
            const Sample s = co_await oneCall(devices, config, video, mediaSeconds);
            samples.push_back(s);
            std::printf("%5d %10.1f %10.1f %12.1f %8d %10.0f %8d %12.1f %12.1f %9s%s\n", i, s.offerMs, s.setupMs,
                        s.cpuPerSecond, s.threads, s.rssKiB, gstmedia::trackedLiveObjects(), s.packetsInPerSecond[0],
                        s.packetsInPerSecond[1], s.decodedBothWays ? "yes" : "NO",
                        i == warmUp ? "  (end of warm-up)" : "");
            std::fflush(stdout);
        }
        // The CPU rounds: a call and the two references in turn.
        std::vector<double> roundCall, roundBare, roundPlain;
        Bare lastBare, lastPlain;
        int bareThreads = 0, plainThreads = 0;
        for (int r = 1; r <= cpuRounds.rounds; ++r) {
            const Sample s = co_await oneCall(devices, config, video, cpuRounds.seconds);
            lastBare = co_await bareOpusChain(cpuRounds.seconds);
            lastPlain = co_await plainRtpChain(cpuRounds.seconds);
            roundCall.push_back(s.cpuPerSecond);
            roundBare.push_back(lastBare.cpuPerSecond);
            roundPlain.push_back(lastPlain.cpuPerSecond);
            // The fewest: GStreamer's pools keep threads of earlier pipelines for a while.
            bareThreads = r == 1 ? lastBare.threads : std::min(bareThreads, lastBare.threads);
            plainThreads = r == 1 ? lastPlain.threads : std::min(plainThreads, lastPlain.threads);
            std::printf("cpu round %d (%d s windows): call %.1f ms per s (%s both ways), bare chain %.1f, through "
                        "RTP sessions and SRTP %.1f\n",
                        r, cpuRounds.seconds, s.cpuPerSecond, s.decodedBothWays ? "audio" : "NO audio",
                        lastBare.cpuPerSecond, lastPlain.cpuPerSecond);
            std::fflush(stdout);
        }
        const double bare = benchstats::percentile(roundBare, 0.5);
        const double plain = benchstats::percentile(roundPlain, 0.5);
        std::vector<double> setup, offer, threads, rssAfterWarmUp;
        int bothWays = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            const Sample &s = samples[i];
            if (s.setupMs >= 0)
                setup.push_back(s.setupMs);
            offer.push_back(s.offerMs);
            bothWays += s.decodedBothWays ? 1 : 0;
            threads.push_back(s.threads);
            if (int(i) >= warmUp)
                rssAfterWarmUp.push_back(s.rssKiB);
        }
        const double cpuCall = benchstats::percentile(roundCall, 0.5);
        std::printf("\n%d %s calls, %zu with audio at the callee; %d s of media each\n", calls,
                    video ? "video" : "audio", setup.size(), mediaSeconds);
        std::printf("set-up to first decoded audio: median %.0f ms, p90 %.0f ms, max %.0f ms\n",
                    benchstats::percentile(setup, 0.5), benchstats::percentile(setup, 0.9),
                    benchstats::percentile(setup, 1.0));
        std::printf("offer ready (ICE gathered):    median %.0f ms, p90 %.0f ms\n", benchstats::percentile(offer, 0.5),
                    benchstats::percentile(offer, 0.9));
        std::printf("CPU of one call (both ends), median of %d rounds of %d s: %.1f ms per s | bare Opus chain both "
                    "ways %.1f ms per s | ratio %.2f\n",
                    cpuRounds.rounds, cpuRounds.seconds, cpuCall, bare, bare > 0 ? cpuCall / bare : 0.0);
        std::printf("  the same chain through RTP sessions and SRTP over loopback UDP, without ICE and DTLS (the "
                    "floor of a plain RTP softphone): %.1f ms per s | %.2f the bare chain | the call %.2f of it "
                    "(aim at most 1.2)\n",
                    plain, bare > 0 ? plain / bare : 0.0, plain > 0 ? cpuCall / plain : 0.0);
        std::printf("audio decoded both ways: the call %d of %d calls | the bare chain %.1f and %.1f frames per s, "
                    "through RTP sessions and SRTP %.1f and %.1f in the last round (20 ms frames: 50 per s each "
                    "way)\n",
                    bothWays, int(samples.size()), lastBare.framesPerSecond[0], lastBare.framesPerSecond[1],
                    lastPlain.framesPerSecond[0], lastPlain.framesPerSecond[1]);
        std::printf("threads while the last call ran: %s\n", qPrintable(samples.back().threadNames));
        std::printf("process threads while a call runs: %.0f | while the bare chain runs %d | ratio %.2f | "
                    "through RTP sessions and SRTP %d\n",
                    benchstats::percentile(threads, 0.5), bareThreads,
                    bareThreads > 0 ? benchstats::percentile(threads, 0.5) / bareThreads : 0.0, plainThreads);
        if (rssAfterWarmUp.size() >= 2)
            std::printf("memory growth per call after %d warm-up calls: %.1f KiB (slope over %zu calls; %.0f KiB "
                        "after call %d, %.0f KiB at the end) | goal 25 KiB | ratio %.2f\n",
                        warmUp, slope(rssAfterWarmUp), rssAfterWarmUp.size(), rssAfterWarmUp.front(), warmUp + 1,
                        rssAfterWarmUp.back(), slope(rssAfterWarmUp) / 25.0);
        else
            std::printf("memory growth: too few calls after the %d warm-up ones\n", warmUp);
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
    int calls = 100;
    int warmUp = 20;
    int mediaSeconds = 1;
    CpuRounds cpuRounds;
    bool video = false;
    QString stun;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--calls") && i + 1 < args.size())
            calls = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--warm-up") && i + 1 < args.size())
            warmUp = std::max(0, args[++i].toInt());
        else if (args[i] == QLatin1String("--media-seconds") && i + 1 < args.size())
            mediaSeconds = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--cpu-rounds") && i + 1 < args.size())
            cpuRounds.rounds = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--cpu-seconds") && i + 1 < args.size())
            cpuRounds.seconds = std::max(10, args[++i].toInt());
        else if (args[i] == QLatin1String("--video"))
            video = true;
        else if (args[i] == QLatin1String("--stun") && i + 1 < args.size())
            stun = args[++i];
    }
    int rc = 1;
    QTimer::singleShot(0, &app, [&] {
        [](int calls, int warmUp, int mediaSeconds, CpuRounds cpuRounds, bool video, QString stun,
           int &rc) -> QCoro::Task<void> {
            rc = co_await run(calls, warmUp, mediaSeconds, cpuRounds, video, stun);
            QCoreApplication::quit();
        }(calls, warmUp, mediaSeconds, cpuRounds, video, stun, rc);
    });
    app.exec();
    return rc;
}
