// Call set-up through Kamailio between two of our agents registered over
// WSS on loopback, with real media (webrtcbin on the test sources, through
// the SIP agent's media adapter). Per call it prints: the offer time (the
// dial until the INVITE leaves: capture is done before, ICE gathering is in
// it), the INVITE until the caller has the 2xx, and the INVITE until the
// callee decodes the caller's first audio. The baseline, measured in the same
// run, is the same set-up with signalling only (fixed descriptions, no
// media), so the figures hold on a noisy machine.
//
//   bench_media_sip_calls [--calls N] [--video]

#include "base/tls.h"
#include "bench/media/bench_stats.h"
#include "platform/media/gst/gst_media_devices.h"
#include "platform/sip/fake_user_agent.h"
#include "platform/sip/ws_user_agent.h"
#include "platform/sipmedia/sip_media_endpoint.h"
#include "platform/sipmedia/sip_media_stream.h"
#include "tests/sipsupport/kamailio_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <vector>

using namespace platform;
using namespace std::chrono_literals;

namespace {

struct Listener final : sip::Listener {
    std::function<void(const sip::CallPtr &, const sip::CallStateEvent &)> onCall;
    bool registered = false;

    void callStateChanged(const sip::CallPtr &call, const sip::CallStateEvent &e) override
    {
        if (onCall)
            onCall(call, e);
    }
    void registrationStateChanged(const sip::RegistrationStateEvent &e) override
    {
        registered = e.state == sip::RegistrationState::registered;
    }
};

struct Party {
    QString user;
    std::unique_ptr<sip::WsUserAgent> agent;
    Listener listener;
    sip::MediaStreamPtr stream;

    ~Party()
    {
        if (agent) {
            agent->removeListener(&listener);
            agent->stop();
        }
    }
};

QString passwordOf(const QString &user)
{
    return QStringLiteral("bench-") + user;
}

std::unique_ptr<Party> registered(const sipsupport::Kamailio &kamailio, const QString &user,
                                  std::shared_ptr<sip::MediaEndpoint> media, sip::MediaStreamPtr stream)
{
    auto p = std::make_unique<Party>();
    p->user = user;
    p->stream = std::move(stream);
    sip::Settings s;
    s.webSocketUrl = kamailio.wssUrl();
    s.uri = user + QLatin1Char('@') + kamailio.address();
    s.password = passwordOf(user);
    p->agent = std::make_unique<sip::WsUserAgent>(std::move(media));
    p->agent->addListener(&p->listener);
    p->agent->start(s);
    if (!QTest::qWaitFor([&] { return p->listener.registered; }, 10000))
        return nullptr;
    return p;
}

struct Sample {
    double offerMs = -1;      // dial until the INVITE leaves
    double answeredMs = -1;   // INVITE until the caller is confirmed
    double firstAudioMs = -1; // INVITE until the callee decodes the first audio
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
    caller.listener.onCall = [&](const sip::CallPtr &, const sip::CallStateEvent &e) {
        if (e.state == sip::CallState::CONNECTING && inviteAt < 0) {
            inviteAt = now();
            s.offerMs = inviteAt;
        } else if (e.state == sip::CallState::CONFIRMED && s.answeredMs < 0 && inviteAt >= 0) {
            s.answeredMs = now() - inviteAt;
        } else if (e.state == sip::CallState::ENDED || e.state == sip::CallState::FAILED) {
            callerEnded = true;
        }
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
        (void)QTest::qWaitFor([&] { return callerEnded || (media ? s.firstAudioMs >= 0 : s.answeredMs >= 0); }, 20000);
        if (!callerEnded)
            out->hangup();
        (void)QTest::qWaitFor([&] { return callerEnded && (calleeEnded || !answered); }, 10000);
    }
    sink.reset();
    caller.listener.onCall = nullptr;
    callee.listener.onCall = nullptr;
    QTest::qWait(50); // let both agents forget the call
    return s;
}

void summary(const char *what, const std::vector<double> &values, const std::vector<double> &baseline)
{
    std::printf("%-34s median %7.1f ms, p90 %7.1f ms, max %7.1f ms", what, benchstats::percentile(values, 0.5),
                benchstats::percentile(values, 0.9), benchstats::percentile(values, 1.0));
    if (!baseline.empty())
        std::printf(" | signalling only: median %7.1f ms", benchstats::percentile(baseline, 0.5));
    std::printf("\n");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int calls = 20;
    bool video = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--calls") && i + 1 < args.size())
            calls = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--video"))
            video = true;
    }

    sipsupport::Kamailio::Options options;
    for (const char *user : {"3001", "3002", "3003", "3004"})
        options.users.insert(QLatin1String(user), passwordOf(QLatin1String(user)));
    sipsupport::Kamailio kamailio(options);
    if (!kamailio.start()) {
        std::fprintf(stderr, "kamailio: %s\n", qPrintable(kamailio.error()));
        return 1;
    }
    if (!tls::installCaFile(kamailio.caFile())) {
        std::fprintf(stderr, "cannot trust the test CA\n");
        return 1;
    }

    auto gstOptions = gstmedia::GstMediaOptions::fromEnvironment();
    gstOptions.testSources = true;
    gstOptions.playRemoteAudio = false;
    gstOptions.defaultLocalAddresses = {QStringLiteral("127.0.0.1")};
    gstmedia::GstMediaDevices devices(gstOptions);
    auto endpoint = std::make_shared<SipMediaEndpoint>(&devices);
    auto fake = std::make_shared<sip::FakeMediaEndpoint>();

    // Captured once per side, before the calls: the dial chain captures
    // before it dials, so capture is not part of the set-up measured.
    std::shared_ptr<MediaStream> callerMedia;
    std::shared_ptr<MediaStream> calleeMedia;
    bool captured = false;
    auto capture = [](gstmedia::GstMediaDevices &d, bool v, std::shared_ptr<MediaStream> &a,
                      std::shared_ptr<MediaStream> &b, bool &done) -> QCoro::Task<void> {
        try {
            a = co_await d.getUserMedia(MediaConstraints::of(true, v));
            b = co_await d.getUserMedia(MediaConstraints::of(true, v));
        } catch (const std::exception &e) {
            std::fprintf(stderr, "capture failed: %s\n", e.what());
        }
        done = true;
    }(devices, video, callerMedia, calleeMedia, captured);
    (void)QTest::qWaitFor([&] { return captured; }, 15000);
    if (!callerMedia || !calleeMedia)
        return 1;

    int rc = 0;
    {
        auto caller = registered(kamailio, QStringLiteral("3001"), endpoint, wrapMediaStream(callerMedia));
        auto callee = registered(kamailio, QStringLiteral("3002"), endpoint, wrapMediaStream(calleeMedia));
        auto plainCaller = registered(kamailio, QStringLiteral("3003"), fake, std::make_shared<sip::FakeMediaStream>());
        auto plainCallee = registered(kamailio, QStringLiteral("3004"), fake, std::make_shared<sip::FakeMediaStream>());
        if (!caller || !callee || !plainCaller || !plainCallee) {
            std::fprintf(stderr, "registration failed\n");
            return 2;
        }
        std::printf("Kamailio at %s, WSS port %d; %d %s calls, one warm-up call first\n",
                    qPrintable(kamailio.address()), kamailio.wssPort(), calls, video ? "video" : "audio");
        oneCall(*caller, *callee, video, true); // warm-up: plugins loaded, first certificate made
        oneCall(*plainCaller, *plainCallee, video, false);

        std::printf("%5s %10s %12s %15s %16s\n", "call", "offer ms", "answered ms", "first audio ms", "signalling ms");
        std::vector<double> offer, answered, firstAudio, plainAnswered;
        for (int i = 1; i <= calls; ++i) {
            const Sample m = oneCall(*caller, *callee, video, true);
            const Sample p = oneCall(*plainCaller, *plainCallee, video, false);
            std::printf("%5d %10.1f %12.1f %15.1f %16.1f\n", i, m.offerMs, m.answeredMs, m.firstAudioMs, p.answeredMs);
            std::fflush(stdout);
            if (m.firstAudioMs < 0) {
                rc = 3;
                continue;
            }
            offer.push_back(m.offerMs);
            answered.push_back(m.answeredMs);
            firstAudio.push_back(m.firstAudioMs);
            if (p.answeredMs >= 0)
                plainAnswered.push_back(p.answeredMs);
        }
        std::printf("\n%zu of %d calls heard at the callee\n", firstAudio.size(), calls);
        summary("offer ready (dial to INVITE):", offer, {});
        summary("INVITE to 2xx at the caller:", answered, plainAnswered);
        summary("INVITE to first audio at callee:", firstAudio, {});
    }
    callerMedia->dispose();
    calleeMedia->dispose();
    QTest::qWait(200);
    std::printf("pipelines alive at the end: %d\n", gstmedia::GstMediaDevices::livePipelines());
    return rc;
}
