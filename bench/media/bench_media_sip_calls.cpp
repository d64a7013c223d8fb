// Call set-up through Kamailio between two of our agents registered over
// WSS on loopback, with real media (webrtcbin on the test sources, through
// the SIP agent's media adapter), the ICE servers configured as the app
// configures them: one STUN server on port 19302. Each STUN row registers a
// fresh pair of agents (what is learnt of a STUN server lasts for a
// registration) and dials at once, so its first call shows what a server
// costs before anything is known of it:
//   none        no STUN server (the reference for dial to INVITE)
//   answers     a STUN server on loopback that answers
//   refuses     a loopback port where nothing listens
//   unresolved  a name the resolver refuses (no lookup leaves the machine)
//   silent      a loopback port that takes the requests and never answers
// The answering server answers as the outside of a NAT would (another
// loopback address): ICE keeps no server-reflexive candidate equal to its
// host candidate, and a server that answers with the host's own address
// is not the normal case.
// Per call: dial until the INVITE is written to the WebSocket, the INVITE
// until the caller has the 2xx, the INVITE until the callee decodes the
// first audio, and the dial until then. The reference for INVITE to 2xx is
// the same set-up with signalling only (fixed descriptions, no media),
// measured in the same run. Waits block in the event loop until something
// comes (a spinning wait would take a core from what is measured).
// Then the first call of a process (bench_first_call.h): --first-calls N
// pairs of new processes with GStreamer's registry built, --cold N with a
// cold one (0 leaves the rows out).
//
//   bench_media_sip_calls [--calls N] [--video] [--rows none,answers,...]
//                         [--first-calls N] [--cold N]

#include "base/tls.h"
#include "bench/media/bench_first_call.h"
#include "bench/media/bench_sip_parties.h"
#include "bench/media/bench_stats.h"
#include "platform/media/gst/gst_media_devices.h"
#include "platform/sip/fake_user_agent.h"
#include "platform/sip/ua_engine.h"
#include "platform/sip/ws_transport.h"
#include "platform/sip/ws_user_agent.h"
#include "platform/sipmedia/sip_media_endpoint.h"
#include "platform/sipmedia/sip_media_stream.h"
#include "tests/media/stun_test_server.h"
#include "tests/sipsupport/kamailio_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QUdpSocket>

#include <cstdio>
#include <functional>
#include <vector>

using namespace platform;
using namespace std::chrono_literals;
using benchcalls::Party;
using benchcalls::passwordOf;
using benchcalls::registered;
using benchcalls::waitUntil;

namespace {

struct Sample {
    double offerMs = -1;       // dial until the INVITE leaves
    double dialToAudioMs = -1; // dial until the callee decodes the first audio
    double answeredMs = -1;    // INVITE until the caller is confirmed
    double firstAudioMs = -1;  // INVITE until the callee decodes the first audio
};

// One call from `caller` to `callee`, answered as soon as it rings, hung up
// once the callee hears the caller (or the caller is confirmed, without media).
Sample oneCall(Party &caller, Party &callee, bool video, bool media)
{
    Sample s;
    QElapsedTimer clock;
    double inviteAt = -1;
    bool callerEnded = false;
    bool calleeEnded = false;
    bool answered = false;
    MediaSinkHandle sink;
    QObject scope;
    auto now = [&] { return double(clock.nsecsElapsed()) / 1e6; };
    auto hearFirstAudio = [&](const std::shared_ptr<MediaStreamTrack> &t) {
        if (sink || t->kind() != MediaKind::audio)
            return;
        sink = t->addAudioSink([&](const AudioChunk &) {
            if (s.firstAudioMs < 0 && inviteAt >= 0)
                s.firstAudioMs = now() - inviteAt;
        });
    };
    // The INVITE is timed as it leaves: written to the WebSocket.
    QObject::connect(caller.agent->engine()->transport(), &sip::WsTransport::messageWritten, &scope,
                     [&](const QByteArray &m) {
                         if (inviteAt < 0 && m.startsWith("INVITE ")) {
                             inviteAt = now();
                             s.offerMs = inviteAt;
                         }
                     });
    // And its 2xx as it arrives, before the agent handles it.
    QObject::connect(caller.agent->engine()->transport(), &sip::WsTransport::messageArrived, &scope,
                     [&](const QByteArray &m) {
                         if (s.answeredMs < 0 && inviteAt >= 0 && benchcalls::isInviteSuccess(m))
                             s.answeredMs = now() - inviteAt;
                     });
    caller.listener.onCall = [&](const sip::CallPtr &, const sip::CallStateEvent &e) {
        if (e.state == sip::CallState::ENDED || e.state == sip::CallState::FAILED)
            callerEnded = true;
    };
    callee.listener.onCall = [&](const sip::CallPtr &call, const sip::CallStateEvent &e) {
        if (e.state == sip::CallState::PROGRESS && !answered) {
            answered = true;
            const sip::CallPtr ringing = call;
            QTimer::singleShot(0, &scope, [&, ringing] { ringing->answer(!video, callee.stream); });
        } else if (e.state == sip::CallState::STREAM && e.originator == sip::Originator::remote) {
            if (const std::shared_ptr<MediaStream> remote = unwrapMediaStream(e.stream)) {
                for (const auto &t : remote->getTracks())
                    hearFirstAudio(t);
                QObject::connect(remote.get(), &MediaStream::trackAdded, &scope, hearFirstAudio);
            }
        } else if (e.state == sip::CallState::ENDED || e.state == sip::CallState::FAILED) {
            calleeEnded = true;
        }
    };

    clock.start();
    const sip::CallPtr out = caller.agent->call(callee.user, !video, caller.stream);
    if (out) {
        (void)waitUntil([&] { return callerEnded || (media ? s.firstAudioMs >= 0 : s.answeredMs >= 0); }, 20000);
        if (!callerEnded)
            out->hangup();
        (void)waitUntil([&] { return callerEnded && (calleeEnded || !answered); }, 10000);
    }
    sink.reset();
    caller.listener.onCall = nullptr;
    callee.listener.onCall = nullptr;
    if (s.firstAudioMs >= 0)
        s.dialToAudioMs = s.offerMs + s.firstAudioMs;
    waitUntil([] { return false; }, 50); // let both agents forget the call
    return s;
}

double median(const std::vector<double> &v)
{
    return benchstats::percentile(v, 0.5);
}

// One figure beside its reference and the ratio.
void row(const char *what, double value, double reference, const char *referenceName)
{
    std::printf("  %-34s %8.1f ms | %-22s %8.1f ms | ratio %6.2f\n", what, value, referenceName, reference,
                reference > 0 ? value / reference : 0.0);
}

struct Figures {
    Sample first;
    std::vector<double> offer, answered, firstAudio, dialToAudio;
    int heard = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (benchfirst::isChild(app.arguments()))
        return benchfirst::runChild(app.arguments());
    int calls = 10;
    int firstCalls = 3;
    int coldCalls = 2;
    bool video = false;
    QStringList rows{QStringLiteral("none"), QStringLiteral("answers"), QStringLiteral("refuses"),
                     QStringLiteral("unresolved"), QStringLiteral("silent")};
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--calls") && i + 1 < args.size())
            calls = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--video"))
            video = true;
        else if (args[i] == QLatin1String("--rows") && i + 1 < args.size())
            rows = args[++i].split(QLatin1Char(','));
        else if (args[i] == QLatin1String("--first-calls") && i + 1 < args.size())
            firstCalls = std::max(0, args[++i].toInt());
        else if (args[i] == QLatin1String("--cold") && i + 1 < args.size())
            coldCalls = std::max(0, args[++i].toInt());
    }
    if (!rows.contains(QLatin1String("none")))
        rows.prepend(QStringLiteral("none")); // the reference

    sipsupport::Kamailio::Options options;
    const int firstCallUser = 3005 + 2 * int(rows.size());
    for (int u = 3001; u < firstCallUser + benchfirst::kUsers; ++u)
        options.users.insert(QString::number(u), passwordOf(QString::number(u)));
    sipsupport::Kamailio kamailio(options);
    if (!kamailio.start()) {
        std::fprintf(stderr, "kamailio: %s\n", qPrintable(kamailio.error()));
        return 1;
    }
    if (!tls::installCaFile(kamailio.caFile())) {
        std::fprintf(stderr, "cannot trust the test CA\n");
        return 1;
    }

    gstmedia::GstMediaDevices devices(benchcalls::mediaOptions());
    auto endpoint = std::make_shared<SipMediaEndpoint>(&devices);
    auto fake = std::make_shared<sip::FakeMediaEndpoint>();

    // Captured once per side, before the calls: the dial chain captures
    // before it dials, so capture is not part of the set-up measured.
    std::shared_ptr<MediaStream> callerMedia;
    std::shared_ptr<MediaStream> calleeMedia;
    if (!benchcalls::captureTwo(devices, video, callerMedia, calleeMedia))
        return 1;

    // The STUN servers of the rows, all on port 19302 as the app has it.
    mediatest::StunServer answering(true, QHostAddress(sipsupport::randomLoopbackAddress()), 19302);
    answering.mapTo(QHostAddress(sipsupport::randomLoopbackAddress()));
    mediatest::StunServer silent(false, QHostAddress(sipsupport::randomLoopbackAddress()), 19302);
    auto stunOf = [&](const QString &row) -> QString {
        if (row == QLatin1String("answers"))
            return QStringLiteral("stun:%1:19302").arg(answering.address());
        if (row == QLatin1String("silent"))
            return QStringLiteral("stun:%1:19302").arg(silent.address());
        if (row == QLatin1String("refuses"))
            return QStringLiteral("stun:%1:19302").arg(sipsupport::randomLoopbackAddress());
        if (row == QLatin1String("unresolved"))
            return QStringLiteral("stun:stun..invalid:19302");
        return {};
    };
    if (answering.port() != 19302 || silent.port() != 19302) {
        std::fprintf(stderr, "cannot bind the STUN servers on loopback port 19302\n");
        return 1;
    }

    int rc = 0;
    {
        auto plainCaller = registered(kamailio, QStringLiteral("3001"), fake, std::make_shared<sip::FakeMediaStream>());
        auto plainCallee = registered(kamailio, QStringLiteral("3002"), fake, std::make_shared<sip::FakeMediaStream>());
        auto warmCaller = registered(kamailio, QStringLiteral("3003"), endpoint, wrapMediaStream(callerMedia));
        auto warmCallee = registered(kamailio, QStringLiteral("3004"), endpoint, wrapMediaStream(calleeMedia));
        if (!plainCaller || !plainCallee || !warmCaller || !warmCallee) {
            std::fprintf(stderr, "registration failed\n");
            return 2;
        }
        std::printf("Kamailio at %s, WSS port %d; %d %s calls per row after the first\n",
                    qPrintable(kamailio.address()), kamailio.wssPort(), calls, video ? "video" : "audio");
        oneCall(*warmCaller, *warmCallee, video, true); // warm-up: plugins loaded, first certificate made
        oneCall(*plainCaller, *plainCallee, video, false);

        std::vector<double> plainAnswered;
        QMap<QString, Figures> figures;
        int user = 3005;
        for (const QString &name : std::as_const(rows)) {
            const QString stun = stunOf(name);
            auto caller = registered(kamailio, QString::number(user++), endpoint, wrapMediaStream(callerMedia), stun);
            auto callee = registered(kamailio, QString::number(user++), endpoint, wrapMediaStream(calleeMedia), stun);
            if (!caller || !callee) {
                std::fprintf(stderr, "registration failed (%s)\n", qPrintable(name));
                return 2;
            }
            Figures &f = figures[name];
            std::printf("\n%s%s%s\n%5s %10s %12s %15s %15s %16s\n", qPrintable(name), stun.isEmpty() ? "" : ": ",
                        qPrintable(stun), "call", "dial>INVITE", "INVITE>2xx", "INVITE>audio", "dial>audio",
                        "signalling ms");
            for (int i = 0; i <= calls; ++i) {
                const Sample m = oneCall(*caller, *callee, video, true);
                const Sample p = oneCall(*plainCaller, *plainCallee, video, false);
                std::printf("%5d %10.1f %12.1f %15.1f %15.1f %16.1f%s\n", i + 1, m.offerMs, m.answeredMs,
                            m.firstAudioMs, m.dialToAudioMs, p.answeredMs,
                            i == 0 ? "  (first after registration)" : "");
                std::fflush(stdout);
                if (p.answeredMs >= 0)
                    plainAnswered.push_back(p.answeredMs);
                if (m.firstAudioMs < 0) {
                    rc = 3;
                    continue;
                }
                ++f.heard;
                if (i == 0) {
                    f.first = m;
                    continue;
                }
                f.offer.push_back(m.offerMs);
                f.answered.push_back(m.answeredMs);
                f.firstAudio.push_back(m.firstAudioMs);
                f.dialToAudio.push_back(m.dialToAudioMs);
            }
        }

        const Figures &none = figures[QStringLiteral("none")];
        const double refOffer = median(none.offer);
        const double refSignalling = median(plainAnswered);
        std::printf("\nmedians of the calls after the first; references from this run\n");
        for (const QString &name : std::as_const(rows)) {
            const Figures &f = figures[name];
            std::printf("%s (%d of %d calls heard):\n", qPrintable(name), f.heard, calls + 1);
            row("dial to INVITE, first call", f.first.offerMs, refOffer, "no STUN, later calls");
            row("dial to INVITE, later calls", median(f.offer), refOffer, "no STUN, later calls");
            row("INVITE to 2xx", median(f.answered), refSignalling, "signalling only");
            if (name != QLatin1String("none")) {
                row("INVITE to 2xx, beside no STUN", median(f.answered), median(none.answered), "no STUN, later calls");
                std::printf("  %-34s %+8.1f ms\n", "  difference", median(f.answered) - median(none.answered));
            }
            row("INVITE to first audio", median(f.firstAudio), refSignalling, "signalling only");
            row("dial to first audio, first call", f.first.dialToAudioMs, median(none.dialToAudio),
                "no STUN, later calls");
            row("dial to first audio, later calls", median(f.dialToAudio), median(none.dialToAudio),
                "no STUN, later calls");
        }
    }
    if (firstCalls + coldCalls > 0)
        benchfirst::printRows(kamailio, QCoreApplication::applicationFilePath(), firstCallUser, firstCalls, coldCalls);
    callerMedia->dispose();
    calleeMedia->dispose();
    waitUntil([] { return false; }, 200);
    std::printf("pipelines alive at the end: %d\n", gstmedia::GstMediaDevices::livePipelines());
    return rc;
}
