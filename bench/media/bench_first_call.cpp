/*
 * Times call set-up by starting the program again as child processes and reading back the figures
 * they print. printRows has one child build a GStreamer registry, then runs the rounds; runRound
 * starts a callee, waits for its "ready" line and then starts the caller. In those two, runChild
 * registers, waits for the warm-up and hands over to dialAll or answerAll. Figures travel as "key
 * N value" lines on standard output, so the keys printed there and those read in runRound have to
 * match, and a child's exit code from 10 to 14 tells which step failed.
 */
#include "bench/media/bench_first_call.h"

#include "base/tls.h"
#include "bench/media/bench_sip_parties.h"
#include "bench/media/bench_stats.h"
#include "platform/media/gst/gst_media_devices.h"
#include "platform/media/gst/gst_runtime.h"
#include "platform/media/gst/gst_warm_up.h"
#include "platform/sip/ua_engine.h"
#include "platform/sip/ws_transport.h"
#include "platform/sipmedia/sip_media_endpoint.h"
#include "platform/sipmedia/sip_media_stream.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>
#include <vector>

using namespace platform;
using benchcalls::waitUntil;

namespace benchfirst {

namespace {

// What the app's settings carry: a placeholder STUN server, known unusable
// at once, so that the registration makes the media layer ready.
const QString kAppStun = QStringLiteral("stun:stun.quorvel.invalid:19302");

QString valueOf(const QStringList &args, const char *name)
{
    // The value is simply the argument after the name; a name that is missing or comes last gives
    // an empty string.
    const qsizetype i = args.indexOf(QLatin1String(name));
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : QString();
}

double msSince(const QElapsedTimer &t)
{
    // Taken from nanoseconds to keep fractions of a millisecond: 1234567 ns gives 1.234567,
    // printed as 1.23.
    return double(t.nsecsElapsed()) / 1e6;
}

// Captures the test sources as the app's dial and answer do, the event loop
// running meanwhile; null on failure.
std::shared_ptr<MediaStream> capture(gstmedia::GstMediaDevices &devices)
{
    std::shared_ptr<MediaStream> out;
    bool done = false;
    // The lambda captures nothing and takes references as parameters: captures would die with the
    // temporary closure at the end of this statement, while parameters stay in the coroutine's
    // frame across the co_await.
    [](gstmedia::GstMediaDevices &d, std::shared_ptr<MediaStream> &stream, bool &finished) -> QCoro::Task<void> {
        try {
            stream = co_await d.getUserMedia(MediaConstraints::of(true, false));
        } catch (const std::exception &e) {
            std::fprintf(stderr, "capture failed: %s\n", e.what());
        }
        // Reached after an exception too, so a failed capture ends the wait below at once, with
        // the stream still null, instead of using up the 15 s.
        finished = true;
    }(devices, out, done);
    (void)waitUntil([&] { return done; }, 15000);
    return out;
}

// Calls `peer` `calls` times, each from the tap: the figure is the time until
// the INVITE is written to the WebSocket.
int dialAll(benchcalls::Party &party, gstmedia::GstMediaDevices &devices, const QString &peer, int calls)
{
    for (int i = 0; i < calls; ++i) {
        bool confirmed = false;
        bool ended = false;
        double inviteMs = -1;
        QElapsedTimer tap;
        // Context of the connection below. It is declared after the variables the handler refers
        // to, so it is destroyed before them and takes the connection with it at the end of each
        // turn.
        QObject scope;
        QObject::connect(party.agent->engine()->transport(), &sip::WsTransport::messageWritten, &scope,
                         [&](const QByteArray &m) {
                             // The first INVITE sets the figure; a later one, such as the repeat
                             // after an authentication challenge, finds inviteMs already set and
                             // leaves it alone.
                             if (inviteMs < 0 && m.startsWith("INVITE "))
                                 inviteMs = msSince(tap);
                         });
        party.listener.onCall = [&](const sip::CallPtr &, const sip::CallStateEvent &e) {
            if (e.state == sip::CallState::CONFIRMED)
                confirmed = true;
            else if (e.state == sip::CallState::ENDED || e.state == sip::CallState::FAILED)
                ended = true;
        };
        tap.start();
        // Captured anew for each call and disposed after it, so that the second call, the
        // reference, pays for a capture just as the first does.
        const std::shared_ptr<MediaStream> media = capture(devices);
        if (!media)
            return 12;
        const sip::CallPtr call = party.agent->call(peer, true, wrapMediaStream(media));
        // The wait also succeeds when the call ends early, so confirmed is tested once more: a
        // refused call, a timeout and a null call all give 13.
        if (!call || !waitUntil([&] { return confirmed || ended; }, 20000) || !confirmed)
            return 13;
        std::printf("tap-to-invite %d %.2f\n", i + 1, inviteMs);
        std::fflush(stdout);
        call->hangup();
        (void)waitUntil([&] { return ended; }, 10000);
        // The handler refers to variables of this turn and the listener outlives them, so it is
        // cleared before they go, yet after the wait that needs its ENDED event.
        party.listener.onCall = nullptr;
        media->dispose();
        waitUntil([] { return false; }, 300); // both sides forget the call
    }
    return 0;
}

// Answers `calls` calls, each from the moment it rings: the figure is the
// time until the 200 is written to the WebSocket.
int answerAll(benchcalls::Party &party, gstmedia::GstMediaDevices &devices, int calls)
{
    for (int i = 0; i < calls; ++i) {
        // Set by the handler at the first PROGRESS and kept from then on; the handler just records
        // the call, and capture and answer follow below, outside the callback.
        sip::CallPtr ringing;
        bool ended = false;
        double okMs = -1;
        QElapsedTimer answer;
        QObject scope;
        QObject::connect(
            party.agent->engine()->transport(), &sip::WsTransport::messageWritten, &scope, [&](const QByteArray &m) {
                // The timer is invalid until the answer starts, which rules out earlier messages.
                // A 200 to a BYE has the same status line, so the method at the end of the CSeq
                // line decides: "CSeq: 2 INVITE" counts, "CSeq: 3 BYE" does not.
                if (okMs < 0 && answer.isValid() && m.startsWith("SIP/2.0 200") && m.contains(" INVITE\r\n"))
                    okMs = msSince(answer);
            });
        party.listener.onCall = [&](const sip::CallPtr &call, const sip::CallStateEvent &e) {
            if (e.state == sip::CallState::PROGRESS && !ringing)
                ringing = call;
            else if (e.state == sip::CallState::ENDED || e.state == sip::CallState::FAILED)
                ended = true;
        };
        // The first wait has to cover the whole start of the caller, its registration and warm-up
        // included, since that process is started after this one reports ready.
        if (!waitUntil([&] { return ringing != nullptr; }, 60000))
            return 14;
        answer.start();
        const std::shared_ptr<MediaStream> media = capture(devices);
        if (!media)
            return 12;
        // This side does not hang up: the caller does so once it has its own figure, and that ends
        // the wait below.
        ringing->answer(true, wrapMediaStream(media));
        (void)waitUntil([&] { return ended; }, 30000);
        std::printf("answer-to-200 %d %.2f\n", i + 1, okMs);
        std::fflush(stdout);
        party.listener.onCall = nullptr;
        media->dispose();
    }
    return 0;
}

// What one pair of processes measured. Index 0 of each vector is the first call and index 1 the
// second; a warm-up of -1 means that side printed none.
struct Round {
    double warmUp[2] = {-1, -1}; // caller, callee: registration until the warm-up is over
    std::vector<double> tapToInvite;
    std::vector<double> answerTo200;
};

// A home of its own for one process; GST_REGISTRY as given.
QProcessEnvironment homeIn(const QString &root, const QString &registry)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString home = root + QStringLiteral("/home");
    const QString run = root + QStringLiteral("/run");
    // mkpath makes missing parents as well, so root itself need not exist yet, as with the
    // "builder" directory in printRows.
    QDir().mkpath(home);
    QDir().mkpath(run);
    // The XDG base directory rules want the runtime directory open to its owner alone (mode 0700).
    QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("HOME"), home);
    // Set beside HOME because XDG variables inherited from the caller's session would take
    // precedence over it.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
    // Names the registry file outright, so that processes with separate cache directories can
    // still share one.
    env.insert(QStringLiteral("GST_REGISTRY"), registry);
    return env;
}

// The numbers after `key` in the process's output lines ("key N value").
std::vector<double> figuresOf(const QByteArray &output, const char *key)
{
    std::vector<double> out;
    for (const QByteArray &line : output.split('\n')) {
        const QList<QByteArray> f = line.trimmed().split(' ');
        // "tap-to-invite 2 41.30" gives 41.3 for the key "tap-to-invite"; a line of one word, such
        // as "ready", or with another first word is passed over.
        if (f.size() >= 2 && f[0] == key)
            out.push_back(f.last().toDouble());
    }
    return out;
}

// False when the process does not start, ends first, or stays silent for ms milliseconds.
bool waitForLine(QProcess &p, const QByteArray &line, int ms)
{
    // peek leaves the output in the buffer: the warm-up figure stands before "ready" and runRound
    // reads it from there after the process has ended.
    return p.waitForStarted(10000) &&
           waitUntil([&] { return p.state() != QProcess::Running || p.peek(1 << 16).contains(line); }, ms) &&
           p.state() == QProcess::Running;
}

QStringList childArgs(const sipsupport::Kamailio &k, const char *role, const QString &user, const QString &peer)
{
    // The role follows the flag directly, so isChild finds the flag and valueOf reads the role as
    // its value.
    return {QStringLiteral("--first-call-child"),
            QLatin1String(role),
            QStringLiteral("--wss"),
            k.wssUrl().toString(),
            QStringLiteral("--domain"),
            k.address(),
            QStringLiteral("--user"),
            user,
            QStringLiteral("--peer"),
            peer,
            QStringLiteral("--ca"),
            k.caFile()};
}

// One pair of new processes: the callee first, ready to ring, then the caller.
std::optional<Round> runRound(const sipsupport::Kamailio &k, const QString &program, int firstUser,
                              const QString &callerRegistry, const QString &calleeRegistry)
{
    // With firstUser 3001 the caller is 3001 and the callee 3002; both must be users of the
    // fixture.
    const QString caller = QString::number(firstUser);
    const QString callee = QString::number(firstUser + 1);
    // The directories are declared before the processes, so they are removed after the processes
    // are destroyed.
    QTemporaryDir callerHome;
    QTemporaryDir calleeHome;
    QProcess a;
    QProcess b;
    b.setProcessEnvironment(homeIn(calleeHome.path(), calleeRegistry));
    b.start(program, childArgs(k, "callee", callee, caller));
    if (!waitForLine(b, "ready", 60000)) {
        std::fprintf(stderr, "the callee did not get ready (%s, exit code %d, %s): %s %s\n",
                     b.state() == QProcess::Running ? "running" : "ended", b.exitCode(), qPrintable(b.errorString()),
                     b.readAllStandardOutput().constData(), b.readAllStandardError().constData());
        b.kill();
        b.waitForFinished(2000);
        return std::nullopt;
    }
    a.setProcessEnvironment(homeIn(callerHome.path(), callerRegistry));
    a.start(program, childArgs(k, "caller", caller, callee));
    (void)a.waitForStarted(10000);
    // If the caller gives up before dialling, the callee still waits out its 60 s for a ring and
    // exits with 14; the limit here leaves room for that, so both exit codes can be reported.
    const bool ended =
        waitUntil([&] { return a.state() == QProcess::NotRunning && b.state() == QProcess::NotRunning; }, 120000);
    if (!ended || a.exitCode() != 0 || b.exitCode() != 0) {
        std::fprintf(stderr, "a first call failed (caller %d, callee %d): %s %s\n", a.exitCode(), b.exitCode(),
                     a.readAllStandardError().constData(), b.readAllStandardError().constData());
        a.kill();
        b.kill();
        a.waitForFinished(2000);
        b.waitForFinished(2000);
        return std::nullopt;
    }
    const QByteArray outA = a.readAllStandardOutput();
    const QByteArray outB = b.readAllStandardOutput();
    Round r;
    if (const auto w = figuresOf(outA, "warm-up"); !w.empty())
        r.warmUp[0] = w.front();
    if (const auto w = figuresOf(outB, "warm-up"); !w.empty())
        r.warmUp[1] = w.front();
    r.tapToInvite = figuresOf(outA, "tap-to-invite");
    r.answerTo200 = figuresOf(outB, "answer-to-200");
    // printRows reads index 1 of both vectors, so a round with fewer than two figures on either
    // side counts as failed.
    if (r.tapToInvite.size() < 2 || r.answerTo200.size() < 2)
        return std::nullopt;
    return r;
}

void row(const char *what, double value, double reference, const char *referenceName)
{
    // A reference that is not positive, such as the -1 for "no figures", prints a ratio of 0.00;
    // 60 ms against 40 ms prints 1.50.
    std::printf("  %-44s %8.1f ms | %-26s %8.1f ms | ratio %6.2f\n", what, value, referenceName, reference,
                reference > 0 ? value / reference : 0.0);
}

} // namespace

bool isChild(const QStringList &args)
{
    return args.contains(QLatin1String("--first-call-child"));
}

int runChild(const QStringList &args)
{
    const QString role = valueOf(args, "--first-call-child");
    // Handled before anything else is read, because this role is started without a CA file, server
    // or user.
    if (role == QLatin1String("registry")) {
        gstmedia::ensureInitialized(); // builds the registry GST_REGISTRY names
        return 0;
    }
    // The CA must be in place before the registration below opens its WebSocket over TLS.
    if (!tls::installCaFile(valueOf(args, "--ca")))
        return 10;
    QElapsedTimer clock;
    clock.start();
    gstmedia::GstMediaDevices devices(benchcalls::mediaOptions());
    auto endpoint = std::make_shared<SipMediaEndpoint>(&devices);
    // No stream is given here: each call captures its own inside the time it measures.
    auto party = benchcalls::registered(QUrl(valueOf(args, "--wss")), valueOf(args, "--domain"),
                                        valueOf(args, "--user"), endpoint, nullptr, kAppStun);
    if (!party)
        return 11;
    // The registration started the warm-up; a user taps once the app shows
    // the registration, by when it has mostly run.
    const double registeredAt = msSince(clock);
    (void)waitUntil([] { return gstmedia::warmUpsStarted() > 0 && !gstmedia::warmUpRunning(); }, 30000);
    // Counted from the registration, not from the clock's start: registered at 180 ms and warmed
    // up at 900 ms prints 720.00. "ready" comes last, as the parent starts the caller on seeing
    // it.
    std::printf("warm-up 1 %.2f\nready\n", msSince(clock) - registeredAt);
    // Output to a pipe is held back until the buffer fills, and the parent would wait for "ready"
    // in vain.
    std::fflush(stdout);
    // Both roles must use the same count, or one side waits for a call that does not come;
    // runRound asks for at least two.
    constexpr int calls = 2; // the first, and the second as the reference
    return role == QLatin1String("caller") ? dialAll(*party, devices, valueOf(args, "--peer"), calls)
                                           : answerAll(*party, devices, calls);
}

void printRows(const sipsupport::Kamailio &kamailio, const QString &program, int firstUser, int rounds, int coldRounds)
{
    QTemporaryDir shared;
    const QString built = shared.path() + QStringLiteral("/registry.bin");
    {
        QProcess p;
        p.setProcessEnvironment(homeIn(shared.path() + QStringLiteral("/builder"), built));
        // Built in a process of its own, since GStreamer takes GST_REGISTRY from the environment
        // when it initialises.
        p.start(program, {QStringLiteral("--first-call-child"), QStringLiteral("registry")});
        if (!p.waitForFinished(120000) || p.exitCode() != 0) {
            std::fprintf(stderr, "cannot build a GStreamer registry\n");
            return;
        }
    }
    std::printf("\nfirst call of a process (each side a new process, a new home; the dial once the warm-up "
                "that the registration starts is over)\n%6s %-9s %12s %12s %12s %12s %12s %12s\n",
                "round", "registry", "warm-up a", "warm-up b", "tap>INVITE", "answer>200", "2nd tap>INV",
                "2nd ans>200");
    // Index 0 holds the rounds with the built registry, index 1 the cold ones; the second calls of
    // both kinds go into one shared reference.
    std::vector<double> tap[2], ok[2], warm[2], secondTap, secondOk;
    for (int i = 0; i < rounds + coldRounds; ++i) {
        // Built rounds come first: with rounds 5 and coldRounds 2, rows 1 to 5 are built and rows
        // 6 and 7 cold.
        const bool cold = i >= rounds;
        QTemporaryDir own;
        // Separate files for the two sides, in a directory new to this round, so that no process
        // finds what another has scanned.
        const QString callerRegistry = cold ? own.path() + QStringLiteral("/caller.bin") : built;
        const QString calleeRegistry = cold ? own.path() + QStringLiteral("/callee.bin") : built;
        if (cold) { // empty files: GStreamer finds nothing in them and scans every plug-in
            QFile(callerRegistry).open(QIODevice::WriteOnly);
            QFile(calleeRegistry).open(QIODevice::WriteOnly);
        }
        const std::optional<Round> r = runRound(kamailio, program, firstUser, callerRegistry, calleeRegistry);
        // A failed round gets its row but adds nothing to the medians.
        if (!r) {
            std::printf("%6d %-9s failed\n", i + 1, cold ? "cold" : "built");
            continue;
        }
        std::printf("%6d %-9s %12.1f %12.1f %12.1f %12.1f %12.1f %12.1f\n", i + 1, cold ? "cold" : "built",
                    r->warmUp[0], r->warmUp[1], r->tapToInvite[0], r->answerTo200[0], r->tapToInvite[1],
                    r->answerTo200[1]);
        std::fflush(stdout);
        tap[cold].push_back(r->tapToInvite[0]);
        ok[cold].push_back(r->answerTo200[0]);
        // Both sides' warm-ups go into one list, so three rounds give six values.
        warm[cold].push_back(r->warmUp[0]);
        warm[cold].push_back(r->warmUp[1]);
        secondTap.push_back(r->tapToInvite[1]);
        secondOk.push_back(r->answerTo200[1]);
    }
    // An empty list gives -1 without asking for a percentile; with coldRounds 0 the cold rows show
    // -1.0 ms.
    auto median = [](const std::vector<double> &v) { return v.empty() ? -1.0 : benchstats::percentile(v, 0.5); };
    std::printf("medians; the reference is the second call of the same processes\n");
    row("tap to INVITE, first call (registry built)", median(tap[0]), median(secondTap), "second call");
    row("answer to 200, first call (registry built)", median(ok[0]), median(secondOk), "second call");
    row("tap to INVITE, first call (cold registry)", median(tap[1]), median(secondTap), "second call");
    row("answer to 200, first call (cold registry)", median(ok[1]), median(secondOk), "second call");
    std::printf("  %-44s %8.1f ms (built) %8.1f ms (cold), off the call's path\n",
                "registration to the end of the warm-up", median(warm[0]), median(warm[1]));
}

} // namespace benchfirst
