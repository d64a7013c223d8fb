// REGISTER round trips through Kamailio over secure WebSocket, the agent beside a
// minimal raw client in the same run, and the parser's throughput. Prints
// its figures; the ratio is the figure to watch (aim: under 1.2). Calls
// between two agents through the same Kamailio are set against the raw
// REGISTER round trip: a call's setup crosses Kamailio twice each way
// (INVITE out, 200 back), so about 2x is what the wire costs.
#include "base/tls.h"
#include "bench/bench_wait.h"
#include "platform/sip/fake_user_agent.h"
#include "platform/sip/message.h"
#include "platform/sip/ws_user_agent.h"
#include "raw_register_client.h"
#include "tests/sipsupport/kamailio_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace platform::sip;

namespace {

// Samples in milliseconds, kept in the order taken. Both figures are 0 when there are none.
struct Stats {
    std::vector<double> ms;
    // Sorts a copy. With an even count it takes the upper of the two middle values: index 2 of 4
    // samples.
    [[nodiscard]] double median() const
    {
        auto v = ms;
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
    [[nodiscard]] double mean() const
    {
        double s = 0;
        for (double x : ms)
            s += x;
        return ms.empty() ? 0 : s / static_cast<double>(ms.size());
    }
};

// Counts events instead of keeping a flag, so that a caller can note the count, send a request and
// wait for it to rise, however often the agent has registered before.
struct Events final : Listener {
    int registered = 0;
    int unregistered = 0;
    void registrationStateChanged(const RegistrationStateEvent &e) override
    {
        if (e.state == RegistrationState::registered)
            ++registered;
        else if (e.state == RegistrationState::unregistered)
            ++unregistered;
    }
};

// Counts call events; the callee answers every incoming call at once.
struct CallEvents final : Listener {
    // Set for the callee only; the caller just counts.
    bool answerAll = false;
    int confirmed = 0;
    int ended = 0;
    int failed = 0;
    void callStateChanged(const CallPtr &call, const CallStateEvent &e) override
    {
        // The direction is checked so that an agent with this flag would not try to answer a call
        // it placed itself.
        if (answerAll && e.state == CallState::CALL_INITIATION && call->direction() == Direction::incoming)
            call->answer(true, nullptr);
        if (e.state == CallState::CONFIRMED)
            ++confirmed;
        else if (e.state == CallState::ENDED)
            ++ended;
        else if (e.state == CallState::FAILED)
            ++failed;
    }
};

// Waits as the raw client does: blocked in poll until something comes.
using benchwait::waitUntil;

// The processor time of this thread so far: the agent's own work in a
// round, apart from the time spent waiting for the wire.
double threadCpuMs()
{
    timespec ts{};
    // Counts the calling thread alone; work done on other threads does not show up here. 1 s and
    // 500,000,000 ns give 1500 ms.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Works from nanoseconds because whole milliseconds would be too coarse for a loopback round trip:
// 1,250,000 ns gives 1.25.
double elapsedMs(const QElapsedTimer &t)
{
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// The ratio is between the medians, so a few slow rounds hardly move it: 2.4 ms against 2.0 ms
// prints 1.20x. It prints 0.00x when the raw median is 0, as it is without samples.
void print(const char *what, const Stats &ours, const Stats &raw)
{
    std::printf("%-36s agent median %7.3f ms mean %7.3f ms | raw median %7.3f ms mean %7.3f ms | ratio %.2fx\n", what,
                ours.median(), ours.mean(), raw.median(), raw.mean(),
                raw.median() > 0 ? ours.median() / raw.median() : 0.0);
}

// Parses a request, a challenge, a success and an INVITE in turn, then writes the INVITE
// repeatedly. Only the INVITE has a body, made of the same session description four times over to
// give it some length.
void parserThroughput()
{
    const QList<QByteArray> messages{
        "REGISTER sip:pbx.example SIP/2.0\r\nVia: SIP/2.0/WSS abc.invalid;branch=z9hG4bK776asdhds\r\n"
        "Max-Forwards: 70\r\nTo: \"Alice\" <sip:1001@pbx.example>\r\nFrom: \"Alice\" "
        "<sip:1001@pbx.example>;tag=19283\r\n"
        "Call-ID: a84b4c76e66710@pc33\r\nCSeq: 314159 REGISTER\r\nContact: "
        "<sip:xyz@abc.invalid;transport=ws>;expires=600\r\n"
        "Expires: 600\r\nAllow: ACK, BYE, CANCEL, MESSAGE, OPTIONS\r\nUser-Agent: Quorvel 1.0.0+6\r\nContent-Length: "
        "0\r\n\r\n",
        "SIP/2.0 401 Unauthorized\r\nVia: SIP/2.0/WSS "
        "abc.invalid;branch=z9hG4bK776asdhds;rport=5060;received=127.0.0.1\r\n"
        "To: <sip:1001@pbx.example>;tag=37GkEhwl6\r\nFrom: <sip:1001@pbx.example>;tag=19283\r\nCall-ID: "
        "a84b4c76e66710@pc33\r\n"
        "CSeq: 314159 REGISTER\r\nWWW-Authenticate: Digest realm=\"pbx.example\", nonce=\"Y2FmZWJhYmU=\", "
        "qop=\"auth\"\r\n"
        "Server: kamailio\r\nContent-Length: 0\r\n\r\n",
        "SIP/2.0 200 OK\r\nVia: SIP/2.0/WSS abc.invalid;branch=z9hG4bK1;rport=5060;received=127.0.0.1\r\n"
        "To: <sip:1001@pbx.example>;tag=x\r\nFrom: <sip:1001@pbx.example>;tag=y\r\nCall-ID: c@d\r\nCSeq: 2 REGISTER\r\n"
        "Contact: <sip:xyz@abc.invalid;transport=ws>;expires=600;received=\"sip:127.0.0.1:50000;transport=ws\"\r\n"
        "Server: kamailio\r\nContent-Length: 0\r\n\r\n",
        "INVITE sip:xyz@abc.invalid;transport=ws SIP/2.0\r\nRecord-Route: "
        "<sip:127.0.0.1;transport=ws;r2=on;lr;ftag=t1>\r\n"
        "Record-Route: <sip:127.0.0.1;r2=on;lr;ftag=t1>\r\nVia: SIP/2.0/WSS 127.0.0.1;branch=z9hG4bKa\r\n"
        "Via: SIP/2.0/UDP 127.0.0.9:5060;branch=z9hG4bKb;rport=5060\r\nMax-Forwards: 69\r\n"
        "From: \"Bob\" <sip:1002@pbx.example>;tag=t1\r\nTo: <sip:1001@pbx.example>\r\nCall-ID: inv1@pbx\r\nCSeq: 1 "
        "INVITE\r\n"
        "Contact: <sip:1002@127.0.0.9:5060>\r\nContent-Type: application/sdp\r\n\r\n" +
            QByteArray(
                "v=0\r\no=- 1 1 IN IP4 127.0.0.9\r\ns=-\r\nc=IN IP4 127.0.0.9\r\nt=0 0\r\n"
                "m=audio 6000 RTP/AVP 111 101\r\na=rtpmap:111 opus/48000/2\r\na=rtpmap:101 telephone-event/8000\r\n")
                .repeated(4)};
    const int rounds = 50000;
    QElapsedTimer t;
    t.start();
    int parsed = 0;
    // The index cycles through the four messages, so 50,000 rounds parse each of them 12,500
    // times. The number parsed is printed beside the total, so a message the parser turns down
    // shows as a shortfall.
    for (int i = 0; i < rounds; ++i) {
        if (parseMessage(messages[i % messages.size()]).message)
            ++parsed;
    }
    const double seconds = static_cast<double>(t.nsecsElapsed()) / 1e9;
    std::printf("parser: %d messages in %.3f s: %.0f messages/s (%d parsed)\n", rounds, seconds, rounds / seconds,
                parsed);
    // Relies on the INVITE having parsed; the result is dereferenced without a check.
    const Message m = *parseMessage(messages[3]).message;
    t.restart();
    // Adding up the sizes gives each serialized message a use, so the work can't be dropped as
    // having no effect.
    qsizetype bytes = 0;
    for (int i = 0; i < rounds; ++i)
        bytes += m.serialize().size();
    std::printf("writer: %d INVITEs in %.3f s: %.0f messages/s\n", rounds, static_cast<double>(t.nsecsElapsed()) / 1e9,
                rounds / (static_cast<double>(t.nsecsElapsed()) / 1e9));
    Q_UNUSED(bytes);
}

} // namespace

// Runs the parser, the cold and warm registrations and then the calls, all in one process and
// against one Kamailio. Each step that fails returns its own exit code, from 1 for the set-up to
// 10 for a teardown. There is no exec(): the agents' events are handled inside the waitUntil
// calls, while the raw client blocks on its own socket.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // An argument that is not a number reads as 0, which skips that loop and prints its figures as
    // 0.
    const int coldRounds = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 30;
    const int warmRounds = argc > 2 ? QString::fromLatin1(argv[2]).toInt() : 300;

    parserThroughput();

    sipsupport::Kamailio::Options options;
    // One user for the agent and the caller, one for the raw client and one for the callee. The
    // passwords must match those given to the clients further down.
    options.users = {{QStringLiteral("2001"), QStringLiteral("bench-2001")},
                     {QStringLiteral("2002"), QStringLiteral("bench-2002")},
                     {QStringLiteral("2003"), QStringLiteral("bench-2003")}};
    options.quiet = true;
    sipsupport::Kamailio kamailio(options);
    if (!kamailio.start()) {
        std::fprintf(stderr, "kamailio: %s\n", qPrintable(kamailio.error()));
        return 1;
    }
    // Over secure WebSocket, as the product registers; both clients trust
    // Kamailio's CA alone.
    if (!tls::installCaFile(kamailio.caFile())) {
        std::fprintf(stderr, "kamailio's CA could not be trusted\n");
        return 1;
    }
    std::printf("Kamailio at %s, WSS port %d; %d cold and %d warm rounds each\n", qPrintable(kamailio.address()),
                kamailio.wssPort(), coldRounds, warmRounds);

    Settings s;
    s.webSocketUrl = kamailio.wssUrl();
    s.uri = QStringLiteral("2001@") + kamailio.address();
    s.password = QStringLiteral("bench-2001");
    // The raw client asks for 600 s too, so both put the same request to the registrar.
    s.registerExpires = 600;

    // Cold: connect, upgrade, REGISTER, 401, REGISTER with credentials, 200.
    Stats coldOurs, coldRaw;
    for (int i = 0; i < coldRounds; ++i) {
        {
            // A new agent each round, so that no connection or challenge carries over from the
            // round before. It is built before the clock starts, as the raw client is.
            WsUserAgent agent(nullptr);
            Events events;
            agent.addListener(&events);
            QElapsedTimer t;
            t.start();
            agent.start(s);
            if (!waitUntil([&] { return events.registered > 0; }))
                return 2;
            coldOurs.ms.push_back(elapsedMs(t));
            // The listener is declared after the agent and so is destroyed first; it has to be
            // detached before that.
            agent.removeListener(&events);
            agent.stop();
        }
        waitUntil([] { return false; }, 20); // let the stopped agent unregister
        RawRegisterClient raw(kamailio.address(), kamailio.wssPort(), QStringLiteral("2002"),
                              QStringLiteral("bench-2002"));
        QElapsedTimer t;
        t.start();
        // registerOnce answers the 401 itself, so this one call covers the same exchange as the
        // agent's start.
        if (!raw.open() || raw.registerOnce(600) != 200)
            return 3;
        coldRaw.ms.push_back(elapsedMs(t));
        // Outside the timing: expiry 0 removes the binding, so the next round starts without one.
        raw.registerOnce(0);
        raw.close();
    }
    print("cold register (connect+401+200)", coldOurs, coldRaw);

    // Warm: on an open connection, register and unregister in turn; each is
    // one REGISTER answered 200 (credentials from the last challenge). The
    // rounds run on a few pairs of fresh connections in turn: which of
    // Kamailio's workers serves a connection, and where that worker runs,
    // changes its round trip more than anything a client does.
    WsUserAgent agent(nullptr);
    Events events;
    agent.addListener(&events);
    RawRegisterClient raw(kamailio.address(), kamailio.wssPort(), QStringLiteral("2002"), QStringLiteral("bench-2002"));
    const int connections = 5;
    // 300 rounds give 60 per connection. The minimum of 2 leaves room for one unregister and one
    // register: 7 rounds would give 1, so 2 is used.
    const int perConnection = std::max(2, warmRounds / connections);
    Stats warmOurs, warmRaw, warmOursCpu, warmRawCpu;
    for (int i = 0; i < warmRounds; ++i) {
        if (i % perConnection == 0) {
            // From the second block on the count is already above 0, so the wait has to be for a
            // rise. The clock is not running yet, which keeps the connection's cost out of the
            // warm figures.
            const int before = events.registered;
            agent.start(s);
            if (!waitUntil([&] { return events.registered > before; }))
                return 4;
        }
        // A block opens with the agent registered, so its first round has to unregister. With 60
        // rounds per connection the blocks begin at 0, 60, 120 and so on, all even.
        const bool registering = i % 2 == 1;
        QElapsedTimer t;
        double cpu = threadCpuMs();
        t.start();
        // Read before the request goes out, so that its event can't be missed. This is the count
        // for whichever event the round is waiting for.
        const int before = registering ? events.registered : events.unregistered;
        if (registering)
            agent.registerNow();
        else
            agent.unregister();
        if (!waitUntil([&] { return (registering ? events.registered : events.unregistered) > before; }))
            return 6;
        warmOurs.ms.push_back(elapsedMs(t));
        // Includes the event handling done while waiting, but not the time spent blocked.
        warmOursCpu.ms.push_back(threadCpuMs() - cpu);

        // The raw client changes connection after the agent's samples are taken and before its own
        // clocks start, so neither side pays for it. The extra REGISTER leaves it registered, as
        // the agent was at this point.
        if (i % perConnection == 0) {
            raw.close();
            if (!raw.open() || raw.registerOnce(600) != 200)
                return 5;
        }
        cpu = threadCpuMs();
        t.restart();
        if (raw.registerOnce(registering ? 600 : 0) != 200)
            return 7;
        warmRaw.ms.push_back(elapsedMs(t));
        warmRawCpu.ms.push_back(threadCpuMs() - cpu);
    }
    print("warm REGISTER round trip", warmOurs, warmRaw);
    print("warm REGISTER, processor time", warmOursCpu, warmRawCpu);

    // Calls from the registered agent to a second one that answers at once.
    const auto media = std::make_shared<FakeMediaEndpoint>();
    // A copy that differs only in user and password, so both ends use the same server and expiry.
    Settings calleeSettings = s;
    calleeSettings.uri = QStringLiteral("2003@") + kamailio.address();
    calleeSettings.password = QStringLiteral("bench-2003");
    WsUserAgent caller(media);
    WsUserAgent callee(media);
    Events callerRegistration, calleeRegistration;
    CallEvents callerCalls, calleeCalls;
    calleeCalls.answerAll = true;
    caller.addListener(&callerRegistration);
    caller.addListener(&callerCalls);
    callee.addListener(&calleeRegistration);
    callee.addListener(&calleeCalls);
    Settings callerSettings = s;
    caller.start(callerSettings);
    callee.start(calleeSettings);
    // Both must be registered before the first call: Kamailio can only pass an INVITE to the
    // callee once it has a binding for it.
    if (!waitUntil([&] { return callerRegistration.registered > 0 && calleeRegistration.registered > 0; }))
        return 8;
    Stats setup, teardown;
    // 300 warm rounds give 50 calls; 30 would give 5, so 10 are made.
    const int callRounds = std::max(10, warmRounds / 6);
    for (int i = 0; i < callRounds; ++i) {
        QElapsedTimer t;
        t.start();
        const int confirmedBefore = callerCalls.confirmed;
        const CallPtr call = caller.call(QStringLiteral("2003"), true, nullptr);
        // A failed call ends the wait early instead of running into the timeout. The failure count
        // is never reset, and needs no reset, because the first failure ends the program.
        if (!call || !waitUntil([&] { return callerCalls.confirmed > confirmedBefore || callerCalls.failed > 0; }) ||
            callerCalls.failed > 0)
            return 9;
        setup.ms.push_back(elapsedMs(t));
        // Watched on the callee, so the teardown figure is the time until the other party has seen
        // the hangup, not until the caller has.
        const int endedBefore = calleeCalls.ended;
        t.restart();
        call->hangup();
        if (!waitUntil([&] { return calleeCalls.ended > endedBefore; }))
            return 10;
        teardown.ms.push_back(elapsedMs(t));
    }
    // The raw client places no calls; its REGISTER round trip is only the yardstick here, so these
    // ratios are not held to the 1.2 of the registrations.
    print("call setup (call to CONFIRMED)", setup, warmRaw);
    print("call teardown (hangup to peer ENDED)", teardown, warmRaw);
    // The four listeners are declared after the agents and destroyed before them, so they are
    // detached first. After that, stopping an agent can't reach them.
    for (WsUserAgent *a : {&caller, &callee}) {
        a->removeListener(&callerRegistration);
        a->removeListener(&calleeRegistration);
        a->removeListener(&callerCalls);
        a->removeListener(&calleeCalls);
        a->stop();
    }

    agent.removeListener(&events);
    agent.stop();
    raw.close();
    // Runs the event loop a little longer so the stopped agents can finish their sign-off while
    // Kamailio is still up.
    waitUntil([] { return false; }, 100);
    kamailio.stop();
    return 0;
}
