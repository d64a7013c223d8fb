// The agent against a WSS peer played by the test that writes raw frames:
// one that does not read what the agent sends, one whose frame never ends,
// and close frames with codes and reasons a server must not send. Each
// ends the connection within the keep-alive time, with bounded memory, and
// the agent comes back.
#include "platform/sip/ua_engine.h"
#include "platform/sip/ws_transport.h"
#include "tests/sipua/agent_peer_fixture.h"
#include "tests/sipua/raw_wss_peer.h"
#include "tests/sipua/sip_wire.h"
#include "tests/support/core_test_main.h"

#include <QTimer>

using namespace platform::sip;
using namespace std::chrono_literals;

namespace {

// Picks what the peer writes in aPeerThatDoesNotKeepUpIsLeft(), and whether it goes on reading: in
// the endlessFrame case it does, in the other two it stops.
enum class Flood { pings, requests, endlessFrame };

// Builds one complete OPTIONS request as bytes. n goes into the branch, the From tag and the
// Call-ID, so that 7 gives "hp7" as Call-ID: with a repeated branch the agent could take a request
// for a retransmission of an earlier one.
QByteArray options(const QString &address, int n)
{
    return wire(QStringLiteral("OPTIONS sip:1001@%1 SIP/2.0\n"
                               "Via: SIP/2.0/WSS peer.invalid;branch=z9hG4bKhp%2\n"
                               "Max-Forwards: 70\n"
                               "From: <sip:2001@%1>;tag=hp%2\n"
                               "To: <sip:1001@%1>\n"
                               "Call-ID: hp%2\n"
                               "CSeq: 1 OPTIONS\n"
                               "Content-Length: 0\n\n")
                    .arg(address)
                    .arg(n))
        .toUtf8();
}

} // namespace

// init() gives every test row a new peer and agent, so the tests can rely on connections() being 1
// at first and 2 once the agent has come back.
class TestSipHostilePeer final : public QObject, private AgentPeerFixture<RawWssPeer> {
    Q_OBJECT

    WsTransport *transport() const
    {
        // Null while there is no agent, engine or transport. The writer's timer asks at moments
        // when the connection may be down, so callers must check the result.
        UaEngine *engine = _agent ? _agent->engine() : nullptr;
        return engine ? engine->transport() : nullptr;
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(startPeer());
        Settings s = peerSettings();
        s.registerOnStart = false; // this peer is no registrar
        // Short times keep the test quick. The 600 ms are also the "0.6 s" that the endless-frame
        // row expects in the cause, so the two must change together.
        s.keepAliveInterval = 300ms;
        s.keepAliveTimeout = 600ms;
        startAgent(s);
        QTRY_VERIFY2_WITH_TIMEOUT(_peer->isOpen() && _agent->isConnected(), "the agent connected to the peer", 10000);
    }

    void cleanup()
    {
        stopAgentAndPeer();
        _console.reset();
    }

    void aPeerThatDoesNotKeepUpIsLeft_data()
    {
        QTest::addColumn<Flood>("flood");
        QTest::addColumn<QString>("reason");
        // Its pings show that it writes, not that it reads: our own ping
        // meets no answer.
        QTest::newRow("unread pings") << Flood::pings << "keep-alive timed out";
        // Requests answered into a connection that takes nothing.
        QTest::newRow("unread requests") << Flood::requests << "the server read";
        // A header that promises 200,000 octets, then one octet per 100 ms.
        QTest::newRow("a frame that never ends") << Flood::endlessFrame << "a frame did not complete within 0.6 s";
    }

    void aPeerThatDoesNotKeepUpIsLeft()
    {
        QFETCH(Flood, flood);
        QFETCH(QString, reason);
        // The first two floods need the agent's output to pile up unread. The endless frame is
        // about what the agent receives, so there the peer goes on reading.
        if (flood != Flood::endlessFrame)
            _peer->setReading(false);
        qint64 written = 0;
        qint64 mostQueued = 0;
        qsizetype mostHeld = 0;
        int sent = 0;
        QTimer writer;
        // Each tick samples the transport's buffers and then writes one more chunk. The lambda
        // holds the counters by reference, which is sound because writer is declared after them
        // and so is destroyed first.
        connect(&writer, &QTimer::timeout, this, [&] {
            // Sampled ahead of the early return, so the peaks are also taken on ticks that write
            // nothing.
            if (WsTransport *t = transport()) {
                mostQueued = std::max(mostQueued, t->queued());
                mostHeld = std::max(mostHeld, t->held());
            }
            // The flood is for the first connection alone: once the agent is back, connections()
            // is 2 and the new connection is left in peace. The limit of 256 KiB unsent keeps the
            // test's own buffer from growing without end when the agent stops taking data.
            if (_peer->connections() != 1 || !_peer->isOpen() || _peer->unsent() > 256 * 1024)
                return;
            QByteArray chunk;
            switch (flood) {
            case Flood::pings:
                for (int i = 0; i < 5000; ++i)
                    chunk += RawWssPeer::frame(9, "ping");
                sent += 5000;
                break;
            case Flood::requests:
                // sent also serves as the request number, so the first tick sends 0 to 199, the
                // next 200 to 399, and no two requests share an identity.
                for (int i = 0; i < 200; ++i)
                    chunk += RawWssPeer::frame(1, options(_peer->address(), sent++));
                break;
            case Flood::endlessFrame:
                if (written == 0) {
                    // The length is in the last eight octets: 3 * 65536 + 13 * 256 + 64 = 200,000.
                    // The explicit 10 is needed because the literal holds zero octets, at which a
                    // QByteArray made from a bare C string would end.
                    chunk = QByteArray("\x81\x7f\x00\x00\x00\x00\x00\x03\x0d\x40", 10); // text, 200,000 octets
                } else {
                    chunk = "x";
                    // At ten octets a second the frame would need 20,000 s, yet data keeps
                    // arriving well inside the 600 ms. The agent must therefore time the frame as
                    // a whole and not the silence between octets.
                    writer.setInterval(100ms);
                }
                break;
            }
            written += chunk.size();
            _peer->write(chunk);
        });
        writer.start(5ms);
        QTRY_VERIFY2_WITH_TIMEOUT(_listener.hasTransport(TransportState::disconnected), "the connection ended", 15000);
        // A copy, taken before the reconnect adds further transport events to the list.
        const TransportStateEvent ended = _listener.transports.last();
        QVERIFY2(ended.cause.startsWith(reason), qPrintable(ended.cause));
        // It comes back.
        QTRY_VERIFY2_WITH_TIMEOUT(_peer->connections() == 2 && _agent->isConnected(), "the agent came back", 10000);
        writer.stop();
        // The transport may go past its own limit by up to 64 KiB before the test objects.
        QVERIFY2(mostQueued <= WsTransport::maxQueued + 64 * 1024, qPrintable(QString::number(mostQueued)));
        // The largest frame announced here is 200,000 octets, so with the 64 KiB allowance the
        // agent may hold up to 265,536.
        QVERIFY2(mostHeld <= 200 * 1000 + 64 * 1024, qPrintable(QString::number(mostHeld)));
        // sent stays 0 for the endless frame, whose progress shows in the octets written.
        qInfo("%s: %lld octets written, %d frames, at most %lld octets queued and %lld held", QTest::currentDataTag(),
              static_cast<long long>(written), sent, static_cast<long long>(mostQueued),
              static_cast<long long>(mostHeld));
    }

    void closeFramesAreChecked_data()
    {
        // A close payload is empty, or a two-octet code with the high octet first and then an
        // optional reason: 03 e8 is 3 * 256 + 232 = 1000.
        QTest::addColumn<QByteArray>("payload"); // of the server's close
        QTest::addColumn<QByteArray>("answer");  // of the agent's close
        QTest::addColumn<QString>("told");       // how the transport's end is told
        QTest::newRow("1000, echoed") << QByteArray("\x03\xe8", 2) << QByteArray("\x03\xe8", 2)
                                      << "closed by the server (1000)";
        // 1005 is the code WebSocket sets aside for telling locally that a close carried none. It
        // shows up in the told text but must not travel, so the answer is empty too.
        QTest::newRow("no code, echoed empty") << QByteArray() << QByteArray() << "closed by the server (1005)";
        QTest::newRow("1012 service restart, echoed")
            << QByteArray("\x03\xf4", 2) << QByteArray("\x03\xf4", 2) << "closed by the server (1012)";
        // The answer is the two octets of the code; the reason shows in the told text. The escape
        // \xa0 ends where it does because g is no hex digit: a reason starting with a to f would
        // be read as part of it.
        QTest::newRow("4000 private, echoed with its reason")
            << QByteArray("\x0f\xa0going", 7) << QByteArray("\x0f\xa0", 2) << "closed by the server (4000 going)";
        QTest::newRow("999: 1002") << QByteArray("\x03\xe7", 2) << QByteArray("\x03\xea", 2)
                                   << "protocol error: close code 999 is not allowed on the wire";
        QTest::newRow("1005 on the wire: 1002") << QByteArray("\x03\xed", 2) << QByteArray("\x03\xea", 2)
                                                << "protocol error: close code 1005 is not allowed on the wire";
        QTest::newRow("1006 on the wire: 1002") << QByteArray("\x03\xee", 2) << QByteArray("\x03\xea", 2)
                                                << "protocol error: close code 1006 is not allowed on the wire";
        QTest::newRow("2999 reserved: 1002") << QByteArray("\x0b\xb7", 2) << QByteArray("\x03\xea", 2)
                                             << "protocol error: close code 2999 is not allowed on the wire";
        // A single octet cannot hold a code, so there is none to name in the cause.
        QTest::newRow("one octet: 1002") << QByteArray("\x03", 1) << QByteArray("\x03\xea", 2)
                                         << "protocol error: bad close frame";
        // The code itself, 1000, is allowed; the octets ff fe behind it are what cannot be UTF-8.
        // The answer is therefore 1007, bad data, and not 1002.
        QTest::newRow("reason not UTF-8: 1007") << QByteArray("\x03\xe8\xff\xfe\x1b[2J", 8) << QByteArray("\x03\xef", 2)
                                                << "protocol error: close reason is not UTF-8";
        // Escape, CR and LF are dropped one by one and the printable rest stays, which is why
        // "[2J" is still in the expected text.
        QTest::newRow("control characters in the reason are not printed")
            << QByteArray("\x03\xe8") + "\x1b[2Jbye\r\nnow" << QByteArray("\x03\xe8", 2)
            << "closed by the server (1000 [2Jbyenow)";
    }

    void closeFramesAreChecked()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, answer);
        QFETCH(QString, told);
        QVERIFY(_peer->write(RawWssPeer::frame(8, payload)));
        QTRY_VERIFY2_WITH_TIMEOUT(_listener.hasTransport(TransportState::disconnected), "the connection ended", 5000);
        QCOMPARE(_listener.transports.last().cause, told);
        // Collects the payloads of the close frames (opcode 8) that the agent sent, leaving out
        // its pings and other frames.
        auto closes = [this] {
            QList<QByteArray> out;
            for (const auto &[op, p] : _peer->frames()) {
                if (op == 8)
                    out << p;
            }
            return out;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(!closes().isEmpty(), "the peer read the agent's close", 5000);
        // Comparing whole lists also fails if the agent sends a second close.
        QCOMPARE(closes(), QList<QByteArray>{answer});
        // The console shows nothing of a reason that is not text.
        const QString console = _console->text();
        // 0x1b would let a reason steer the terminal, and 0xfffd is what a decoder puts in place
        // of octets that are not UTF-8.
        QVERIFY2(!console.contains(QChar(0x1b)) && !console.contains(QChar(0xfffd)), qPrintable(console));
        // The agent reconnects after every row, a normal close with 1000 included.
        QTRY_VERIFY2_WITH_TIMEOUT(_peer->connections() == 2, "the agent came back", 10000);
    }
};

QUORVEL_CORE_TEST_MAIN(TestSipHostilePeer)
#include "tst_sip_hostile_peer.moc"
