// The agent under floods from a peer played by the test over a real WSS
// connection: thousands of requests written back to back, and INVITEs each
// cancelled right behind it. Every request is answered, the connection and
// the process live, and the events of a call come in the order of its
// messages.
#include "tests/sipua/agent_peer_fixture.h"
#include "tests/sipua/sip_wire.h"
#include "tests/sipua/wss_peer.h"
#include "tests/support/core_test_main.h"
#include "tests/support/task_wait.h"

#include <QSet>

#include <sys/resource.h>

using namespace platform::sip;
using namespace std::chrono_literals;

namespace {

const QString floodsPassword = QStringLiteral("pw-floods-Rm2");

// Lets the main thread's stack grow to at most 1 MiB while it lives, ten
// times what the handling of one message takes: an agent that handled the
// next message inside the send of its answer to this one would go one
// level deeper per waiting message, and end the process here on a burst
// that an 8 MiB stack may still hold.
class SmallStack final {
public:
    SmallStack()
    {
        _ok = getrlimit(RLIMIT_STACK, &_was) == 0;
        rlimit small = _was;
        small.rlim_cur = std::min<rlim_t>(_was.rlim_cur, 1024 * 1024);
        _ok = _ok && setrlimit(RLIMIT_STACK, &small) == 0;
    }
    ~SmallStack()
    {
        if (_ok)
            setrlimit(RLIMIT_STACK, &_was);
    }
    SmallStack(const SmallStack &) = delete;
    SmallStack &operator=(const SmallStack &) = delete;
    [[nodiscard]] bool ok() const { return _ok; }

private:
    rlimit _was{};
    bool _ok = false;
};

} // namespace

class TestSipFloods final : public QObject, private AgentPeerFixture<WssPeer> {
    Q_OBJECT

    // A request from 2001 at the peer to the agent's contact. "\n" ends
    // lines; extra comes after CSeq.
    QByteArray request(const QString &method, const QString &branch, const QString &callId, const QString &toTag,
                       const QString &extra = {}, const QString &body = {}) const
    {
        const QString text = QStringLiteral("%1 %2 SIP/2.0\n"
                                            "Via: SIP/2.0/WSS peer.invalid;branch=z9hG4bK%3\n"
                                            "Max-Forwards: 70\n"
                                            "From: \"Peer\" <sip:2001@%4>;tag=pf-%5\n"
                                            "To: <sip:1001@%4>%6\n"
                                            "Call-ID: %5\n"
                                            "CSeq: 1 %1\n"
                                            "%7"
                                            "Content-Length: %8\n\n")
                                 .arg(method, _peer->contactUri(), branch, _peer->address(), callId,
                                      toTag.isEmpty() ? QString() : QStringLiteral(";tag=") + toTag, extra)
                                 .arg(wire(body).toUtf8().size());
        return (wire(text) + wire(body)).toUtf8();
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(startPeer());
        Settings s = peerSettings();
        s.password = floodsPassword;
        s.t1 = 50ms;
        startAgent(s);
        QTRY_VERIFY2_WITH_TIMEOUT(_listener.has(RegistrationState::registered), "the agent registered at the peer",
                                  10000);
    }

    void cleanup()
    {
        stopAgentAndPeer();
        QVERIFY2(!_console->text().contains(floodsPassword), "the password reached the console");
        _console.reset();
    }

    void aBurstOfRequestsIsAnsweredInFull()
    {
        // Written in one go, they reach the agent in few reads; each answer
        // is sent while the rest wait in the TLS socket.
        constexpr int burst = 5000;
        const SmallStack stack;
        QVERIFY(stack.ok());
        for (int i = 0; i < burst; ++i) {
            const QString id = QStringLiteral("opt%1").arg(i);
            QVERIFY(_peer->send(request(QStringLiteral("OPTIONS"), id, id, {})));
        }
        QTRY_VERIFY2_WITH_TIMEOUT(_peer->responses(200, QStringLiteral("OPTIONS")).size() == burst,
                                  qPrintable(QStringLiteral("all %1 OPTIONS answered, %2 so far")
                                                 .arg(burst)
                                                 .arg(_peer->responses(200, QStringLiteral("OPTIONS")).size())),
                                  60000);
        QSet<QString> answered;
        for (const Message &m : _peer->responses(200, QStringLiteral("OPTIONS")))
            answered.insert(m.callId);
        QCOMPARE(answered.size(), burst);
        // Still on its first connection, still registered.
        QCOMPARE(_peer->connections(), 1);
        QVERIFY(!_listener.hasTransport(TransportState::disconnected));
        QVERIFY(_agent->isRegistered());
        QCOMPARE(_peer->unreadable, 0);
    }

    void everyCancelledCallEndsAndRingsNoMore()
    {
        // INVITE and CANCEL back to back, five pairs at a time: the CANCEL
        // arrives while the agent is still sending its 100 and 180.
        constexpr int batches = 100;
        constexpr int pairs = 5;
        const QString offer = FakeMediaEndpoint::sdp(false, MediaDirection::sendrecv);
        const QString inviteHeaders =
            QStringLiteral("Contact: <sip:2001@peer.invalid;transport=ws>\nContent-Type: application/sdp\n");
        QSet<QString> acked;
        for (int b = 0; b < batches; ++b) {
            QByteArray batch;
            for (int p = 0; p < pairs; ++p) {
                const QString id = QStringLiteral("call%1-%2").arg(b).arg(p);
                QVERIFY(_peer->send(request(QStringLiteral("INVITE"), id, id, {}, inviteHeaders, offer)));
                QVERIFY(_peer->send(request(QStringLiteral("CANCEL"), id, id, {})));
            }
            const int expected = (b + 1) * pairs;
            QTRY_VERIFY2_WITH_TIMEOUT(_peer->responses(487, QStringLiteral("INVITE")).size() == expected,
                                      qPrintable(QStringLiteral("batch %1 cancelled").arg(b)), 10000);
            // The peer acknowledges the 487s as a proxy would, so that they
            // are not sent again.
            for (const Message &r : _peer->responses(487, QStringLiteral("INVITE"))) {
                if (acked.contains(r.callId))
                    continue;
                acked.insert(r.callId);
                QVERIFY(_peer->send(request(QStringLiteral("ACK"), r.callId, r.callId, r.to.tag())));
            }
        }
        QCOMPARE(_peer->responses(200, QStringLiteral("CANCEL")).size(), batches * pairs);

        // Every call told its events in the order of its messages, and the
        // last of them is its end.
        QTRY_VERIFY2_WITH_TIMEOUT(_listener.calls.size() >= 3 * batches * pairs, "every call's events told", 10000);
        QList<CallPtr> calls;
        for (const auto &[call, e] : _listener.calls) {
            if (!calls.contains(call))
                calls << call;
        }
        QCOMPARE(calls.size(), batches * pairs);
        const QStringList expected{QStringLiteral("CALL_INITIATION remote"), QStringLiteral("PROGRESS local"),
                                   QStringLiteral("FAILED remote")};
        for (const CallPtr &call : calls) {
            QCOMPARE(_listener.statesOf(call), expected);
            QCOMPARE(_listener.last(call, CallState::FAILED).cause, QStringLiteral("Canceled"));
        }
        testsupport::expectQuietFor(300ms);
        QCOMPARE(_listener.calls.size(), 3 * batches * pairs);
        QCOMPARE(_peer->connections(), 1);
    }
};

QUORVEL_CORE_TEST_MAIN(TestSipFloods)
#include "tst_sip_floods.moc"
