// Call set-up with a browser softphone nobody here wrote (tests/interop:
// Chromium with a JavaScript SIP library, fake devices) against the same
// set-up between two of our agents, in one run, through Kamailio over WSS
// on loopback. Our agent dials; the callee answers as the call rings. Per
// call: dial until the INVITE is written to the WebSocket, the INVITE until
// its 2xx arrives on it, and the INVITE until our side decodes the callee's
// first audio.
//
// The browser must not reach past this machine: run it in a network
// namespace with loopback alone,
//
//   tests/interop/netns_run.sh build-rel/bench/bench_browser_calls [--calls N]

#include "base/tls.h"
#include "bench/media/bench_sip_parties.h"
#include "bench/media/bench_stats.h"
#include "platform/media/gst/gst_media_devices.h"
#include "platform/sip/ua_engine.h"
#include "platform/sip/ws_transport.h"
#include "platform/sip/ws_user_agent.h"
#include "platform/sipmedia/sip_media_endpoint.h"
#include "platform/sipmedia/sip_media_stream.h"
#include "tests/interop/browser_peer.h"
#include "tests/sipsupport/kamailio_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>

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

struct Figures {
    std::vector<double> offer, answered, firstAudio;
    int failed = 0;
};

// One call from our agent to `target`, answered by `callee` (our other
// agent) or by the browser page on its own; hung up at the first audio.
void oneCall(Party &caller, const QString &target, Party *callee, Figures &f)
{
    QElapsedTimer clock;
    double inviteAt = -1;
    double offer = -1, answered = -1, firstAudio = -1;
    bool ended = false;
    bool calleeEnded = callee == nullptr;
    MediaSinkHandle sink;
    QObject scope;
    auto now = [&] { return double(clock.nsecsElapsed()) / 1e6; };
    auto hear = [&](const std::shared_ptr<MediaStreamTrack> &t) {
        if (sink || t->kind() != MediaKind::audio)
            return;
        sink = t->addAudioSink([&](const AudioChunk &) {
            if (firstAudio < 0 && inviteAt >= 0)
                firstAudio = now() - inviteAt;
        });
    };
    // The INVITE as it leaves (written to the WebSocket), the 2xx as it
    // arrives (before the agent handles it).
    sip::WsTransport *wire = caller.agent->engine()->transport();
    QObject::connect(wire, &sip::WsTransport::messageWritten, &scope, [&](const QByteArray &m) {
        if (inviteAt < 0 && m.startsWith("INVITE ")) {
            inviteAt = now();
            offer = inviteAt;
        }
    });
    QObject::connect(wire, &sip::WsTransport::messageArrived, &scope, [&](const QByteArray &m) {
        if (answered < 0 && inviteAt >= 0 && benchcalls::isInviteSuccess(m))
            answered = now() - inviteAt;
    });
    caller.listener.onCall = [&](const sip::CallPtr &, const sip::CallStateEvent &e) {
        if (e.state == sip::CallState::STREAM && e.originator == sip::Originator::remote) {
            if (const std::shared_ptr<MediaStream> remote = unwrapMediaStream(e.stream)) {
                for (const auto &t : remote->getTracks())
                    hear(t);
                QObject::connect(remote.get(), &MediaStream::trackAdded, &scope, hear);
            }
        } else if (e.state == sip::CallState::ENDED || e.state == sip::CallState::FAILED) {
            ended = true;
        }
    };
    if (callee) {
        callee->listener.onCall = [&](const sip::CallPtr &call, const sip::CallStateEvent &e) {
            if (e.state == sip::CallState::PROGRESS) {
                const sip::CallPtr ringing = call;
                QTimer::singleShot(0, &scope, [&, ringing] { ringing->answer(true, callee->stream); });
            } else if (e.state == sip::CallState::ENDED || e.state == sip::CallState::FAILED) {
                calleeEnded = true;
            }
        };
    }

    clock.start();
    const sip::CallPtr out = caller.agent->call(target, true, caller.stream);
    if (out) {
        (void)waitUntil([&] { return ended || firstAudio >= 0; }, 20000);
        if (!ended)
            out->hangup();
        (void)waitUntil([&] { return ended && calleeEnded; }, 10000);
    }
    sink.reset();
    caller.listener.onCall = nullptr;
    if (callee)
        callee->listener.onCall = nullptr;
    if (firstAudio < 0) {
        ++f.failed;
    } else {
        f.offer.push_back(offer);
        f.answered.push_back(answered);
        f.firstAudio.push_back(firstAudio);
    }
    waitUntil([] { return false; }, 300); // both sides forget the call
}

void row(const char *what, const std::vector<double> &value, const std::vector<double> &reference)
{
    const double v = benchstats::percentile(value, 0.5);
    const double r = benchstats::percentile(reference, 0.5);
    std::printf("  %-28s browser %8.1f ms | our agent %8.1f ms | ratio %6.2f\n", what, v, r, r > 0 ? v / r : 0.0);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int calls = 10;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i)
        if (args[i] == QLatin1String("--calls") && i + 1 < args.size())
            calls = std::max(1, args[++i].toInt());
    if (qEnvironmentVariable("QUORVEL_NETNS") != QLatin1String("loopback")) {
        std::fprintf(stderr, "run it through tests/interop/netns_run.sh: the browser runs only in a network "
                             "namespace with loopback alone\n");
        return 2;
    }

    sipsupport::Kamailio::Options options;
    for (const char *u : {"3001", "3002", "3003"})
        options.users.insert(QString::fromLatin1(u), passwordOf(QString::fromLatin1(u)));
    options.quiet = true;
    sipsupport::Kamailio kamailio(options);
    if (!kamailio.start() || !tls::installCaFile(kamailio.caFile())) {
        std::fprintf(stderr, "kamailio: %s\n", qPrintable(kamailio.error()));
        return 1;
    }
    interop::BrowserPeer browser;
    if (!browser.start(kamailio.certFile())) {
        std::fprintf(stderr, "browser: %s\n", qPrintable(browser.error()));
        return 1;
    }
    const QString page = QStringLiteral("a");
    const QJsonObject account{{QStringLiteral("wsUrl"), kamailio.wssUrl().toString()},
                              {QStringLiteral("uri"), QStringLiteral("sip:3003@") + kamailio.address()},
                              {QStringLiteral("user"), QStringLiteral("3003")},
                              {QStringLiteral("password"), passwordOf(QStringLiteral("3003"))}};
    if (!browser.open(page).ok || !browser.call(page, QStringLiteral("register"), {account}).ok ||
        !browser.call(page, QStringLiteral("setOptions"), {QJsonObject{{QStringLiteral("autoAnswer"), true}}}).ok) {
        std::fprintf(stderr, "the browser page did not register:\n%s\n", qPrintable(browser.log()));
        return 1;
    }

    gstmedia::GstMediaDevices devices(benchcalls::mediaOptions());
    auto endpoint = std::make_shared<SipMediaEndpoint>(&devices);
    // Captured once per side, before the calls: capture is not set-up.
    std::shared_ptr<MediaStream> callerMedia;
    std::shared_ptr<MediaStream> calleeMedia;
    if (!benchcalls::captureTwo(devices, false, callerMedia, calleeMedia))
        return 1;
    auto caller = registered(kamailio, QStringLiteral("3001"), endpoint, wrapMediaStream(callerMedia));
    auto callee = registered(kamailio, QStringLiteral("3002"), endpoint, wrapMediaStream(calleeMedia));
    if (!caller || !callee) {
        std::fprintf(stderr, "our agents did not register\n");
        return 1;
    }

    // A first call each way warms both up; then the two kinds of calls take
    // turns, so that a change in the machine's load touches both alike.
    Figures warm, toBrowser, toAgent;
    oneCall(*caller, QStringLiteral("3003"), nullptr, warm);
    oneCall(*caller, QStringLiteral("3002"), callee.get(), warm);
    for (int i = 0; i < calls; ++i) {
        oneCall(*caller, QStringLiteral("3003"), nullptr, toBrowser);
        oneCall(*caller, QStringLiteral("3002"), callee.get(), toAgent);
    }

    std::printf("bench_browser_calls: %d calls each (%s), medians\n", calls, qPrintable(browser.version()));
    row("dial -> INVITE", toBrowser.offer, toAgent.offer);
    row("INVITE -> 2xx", toBrowser.answered, toAgent.answered);
    row("INVITE -> first audio", toBrowser.firstAudio, toAgent.firstAudio);
    std::printf("  calls without audio: browser %d, our agent %d\n", toBrowser.failed, toAgent.failed);
    caller.reset();
    callee.reset();
    callerMedia->dispose();
    calleeMedia->dispose();
    browser.stop();
    return toBrowser.failed + toAgent.failed > 0 ? 1 : 0;
}
