// What the agent answers to requests a peer sends it, over a real WSS
// connection to a peer played by the test: methods it does not take,
// malformed requests it can still answer, a message over the size limit,
// INVITEs refused before they ring, and an INVITE whose Expires runs out.
#include "base/console.h"
#include "base/tls.h"
#include "platform/sip/fake_user_agent.h"
#include "platform/sip/ws_user_agent.h"
#include "tests/sipua/sip_test_listener.h"
#include "tests/sipua/sip_wire.h"
#include "tests/sipua/wss_peer.h"
#include "tests/support/core_test_main.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

using namespace platform::sip;
using namespace std::chrono_literals;

namespace {

// cleanup searches the console output for this text, so it must not be something the agent would
// print anyway.
const QString password = QStringLiteral("pw-answers-Vq7");
// Ends with its own line break, so further header lines can be put right behind it.
const QString peerContact = QStringLiteral("Contact: <sip:2001@peer.invalid;transport=ws>\n");

// Gives up to 16 digits without padding. It makes the branches and Call-IDs that keep requests
// apart on the one connection.
QString randomHex()
{
    return QString::number(QRandomGenerator::global()->generate64(), 16);
}

} // namespace

// One listening peer serves all tests, while media, agent, listener and console capture are made
// anew for each. The tests wait by running the event loop, which is how agent and peer get to
// exchange messages.
class TestSipAnswers final : public QObject {
    Q_OBJECT

    WssPeer _peer;
    std::shared_ptr<FakeMediaEndpoint> _media;
    std::unique_ptr<WsUserAgent> _agent;
    RecordingListener _listener;
    std::unique_ptr<console::Capture> _console;

    // A request to the agent from 2001 at the peer, with a fresh branch.
    // "\n" ends lines; extra comes after CSeq. A new Call-ID unless given;
    // toTag puts it in the agent's dialog.
    QByteArray request(const QString &method, const QString &extra, const QString &body = {},
                       const QString &callId = {}, int cseq = 1, const QString &toTag = {}) const
    {
        // The length is counted after the line ends became CRLF and in UTF-8 octets, as the body
        // goes out. "hello" gives 5, a value the malformed requests below rely on.
        const QString text = QStringLiteral("%1 %2 SIP/2.0\n"
                                            "Via: SIP/2.0/WSS peer.invalid;branch=z9hG4bK%3\n"
                                            "Max-Forwards: 70\n"
                                            "From: \"Peer\" <sip:2001@%4>;tag=pt1\n"
                                            "To: <sip:1001@%4>%5\n"
                                            "Call-ID: %6\n"
                                            "CSeq: %7 %1\n"
                                            "%8"
                                            "Content-Length: %9\n\n")
                                 .arg(method, _peer.contactUri(), randomHex(), _peer.address(),
                                      toTag.isEmpty() ? QString() : QStringLiteral(";tag=") + toTag,
                                      callId.isEmpty() ? randomHex() + QStringLiteral("@peer") : callId)
                                 .arg(cseq)
                                 .arg(extra)
                                 .arg(wire(body).toUtf8().size());
        return (wire(text) + wire(body)).toUtf8();
    }

    // Leaves Contact to the caller, so an empty extra gives the INVITE without a Contact that one
    // of the rows needs.
    QByteArray invite(const QString &extra, const QString &callId = {}) const
    {
        return request(QStringLiteral("INVITE"), extra + QStringLiteral("Content-Type: application/sdp\n"),
                       FakeMediaEndpoint::sdp(false, MediaDirection::sendrecv), callId);
    }

    // The value of a header line of a request as written.
    static QString lineOf(const QByteArray &bytes, const char *name)
    {
        // The leading line break ties the name to the start of a line, so the same word inside
        // another header does not match. The request line itself cannot be found this way.
        const QByteArray key = QByteArray("\r\n") + name + ": ";
        const qsizetype at = bytes.indexOf(key);
        if (at < 0)
            return {};
        const qsizetype start = at + key.size();
        return QString::fromUtf8(bytes.mid(start, bytes.indexOf("\r\n", start) - start));
    }

    // Sends a request and waits for the agent's final answer to it.
    std::optional<Message> finalAnswer(const QByteArray &bytes, int ms = 5000)
    {
        // Both values are read from the bytes that go out, after any edit by the test. For the
        // request changed to "CSeq: 1 INFO" the answer is therefore looked for under "1 INFO".
        const QString callId = lineOf(bytes, "Call-ID");
        const QString cseq = lineOf(bytes, "CSeq");
        // Without these values no answer could be recognised, so it gives up at once instead of
        // waiting for the whole time.
        if (callId.isEmpty() || !_peer.send(bytes))
            return std::nullopt;
        std::optional<Message> found;
        const bool answered = QTest::qWaitFor(
            [&] {
                // The list also holds the agent's own requests and its answers to earlier ones.
                // Status, Call-ID and the full CSeq together pick out the right one, and
                // provisional answers below 200 are passed over.
                for (const Message &m : _peer.received) {
                    if (m.isResponse() && m.status >= 200 && m.callId == callId && m.cseq.toString() == cseq)
                        found = m;
                }
                return found.has_value();
            },
            ms);
        Q_UNUSED(answered); // the caller says what was missing
        return found;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_peer.listen());
        // The CA has to be in place before init starts the first agent, which connects to the peer
        // over TLS.
        QVERIFY(tls::installCaFile(_peer.caFile()));
    }

    void init()
    {
        // The peer outlives the agents, so messages of the previous test would otherwise be found
        // by this one.
        _peer.received.clear();
        _media = std::make_shared<FakeMediaEndpoint>();
        _listener = RecordingListener{};
        // Starts before the agent does, so the output of registering, where the password is used,
        // is captured too.
        _console = std::make_unique<console::Capture>();
        Settings s;
        s.webSocketUrl = _peer.url();
        s.uri = QStringLiteral("1001@") + _peer.address();
        s.password = password;
        s.userAgent = QStringLiteral("Quorvel test");
        // Shortens the SIP timers for the tests.
        s.t1 = 50ms;
        _agent = std::make_unique<WsUserAgent>(_media);
        // Added before start, so that the registration event waited for below cannot be missed.
        _agent->addListener(&_listener);
        _agent->start(s);
        QTRY_VERIFY2_WITH_TIMEOUT(_listener.has(RegistrationState::registered), "the agent registered at the peer",
                                  10000);
    }

    void cleanup()
    {
        // Removed first, so what happens while the agent stops is no longer recorded.
        _agent->removeListener(&_listener);
        _agent->stop();
        // The agent is destroyed before the console text is searched, so the search covers what it
        // prints on its way out.
        _agent.reset();
        QVERIFY2(!_console->text().contains(password), "the password reached the console");
        _console.reset();
    }

    void methodsItDoesNotTake_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("status");
        QTest::newRow("REFER outside a call: known, not taken") << "REFER" << 405;
        QTest::newRow("PUBLISH: known, not taken") << "PUBLISH" << 405;
        QTest::newRow("SUBSCRIBE: known, not taken") << "SUBSCRIBE" << 405;
        QTest::newRow("PRACK outside a call: known, not taken") << "PRACK" << 405;
        // The agent does take UPDATE, but inside a dialog. With no dialog to match, the answer is
        // 481 instead of 405.
        QTest::newRow("UPDATE outside a call") << "UPDATE" << 481;
        // Method names are case-sensitive, so this one is unknown and gets 501 where "UPDATE" gets
        // 481.
        QTest::newRow("a method in the wrong case is another") << "update" << 501;
        QTest::newRow("a made-up method") << "FROBNICATE" << 501;
    }

    void methodsItDoesNotTake()
    {
        QFETCH(QString, method);
        QFETCH(int, status);
        const auto answer = finalAnswer(request(method, {}));
        QVERIFY2(answer, "the agent answered");
        QCOMPARE(answer->status, status);
        QCOMPARE(answer->cseq.method, method);
        // 405 lists what is allowed; 501 has nothing to list.
        QCOMPARE(answer->header(u"Allow").has_value(), status == 405);
        // UPDATE is listed although the agent answers it with 481 outside a call: the list names
        // methods, not what fits at the moment.
        if (status == 405)
            QVERIFY(answer->listValues(u"Allow").contains(QStringLiteral("UPDATE")));
        QVERIFY(!answer->to.tag().isEmpty());
    }

    void malformedRequestsThatCanBeAnswered_data()
    {
        // The edits are written with plain line ends and go through wire() before use, so they can
        // reach across two lines of the message.
        QTest::addColumn<QString>("from"); // replaced in a good MESSAGE
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        QTest::newRow("bad Max-Forwards") << "Max-Forwards: 70"
                                          << "Max-Forwards: seventy" << 400 << "Bad Max-Forwards";
        QTest::newRow("CSeq method differs") << "CSeq: 1 MESSAGE"
                                             << "CSeq: 1 INFO" << 400 << "CSeq method differs from the request method";
        // "l" is the short form of Content-Length. The first value fits the body and the second
        // does not, so the end of the message is in doubt.
        QTest::newRow("two different Content-Lengths")
            << "Content-Length: 5"
            << "Content-Length: 5\nl: 50" << 400 << "More than one Content-Length";
        QTest::newRow("bad Content-Type") << "Content-Type: text/plain"
                                          << "Content-Type: text" << 400 << "Bad Content-Type";
        // The Via line contains " SIP/2.0" as well, followed by "/WSS". Taking the line break and
        // "Via" into the pattern changes just the request line.
        QTest::newRow("unknown SIP version") << " SIP/2.0\nVia"
                                             << " SIP/3.0\nVia" << 505 << "Version Not Supported";
    }

    void malformedRequestsThatCanBeAnswered()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, status);
        QFETCH(QString, reason);
        QString text = QString::fromUtf8(
            request(QStringLiteral("MESSAGE"), QStringLiteral("Content-Type: text/plain\n"), "hello"));
        // If the text to replace were not there, replace() would do nothing and a good request
        // would go out.
        QVERIFY(text.contains(wire(from)));
        text.replace(wire(from), wire(to));
        const auto answer = finalAnswer(text.toUtf8());
        QVERIFY2(answer, "the agent answered");
        QCOMPARE(answer->status, status);
        QCOMPARE(answer->reason, reason);
        QCOMPARE(answer->cseq.number, 1u);
        // A request refused while it is read must not reach the application as a message.
        QVERIFY(_listener.messages.isEmpty());
    }

    void malformedRequestsWithNothingToAnswerAreDropped()
    {
        // A Via that cannot be read gives nowhere to send an answer.
        QString bad = QString::fromUtf8(request(QStringLiteral("MESSAGE"), {}, {}, QStringLiteral("bad-via@peer")));
        // An underscore is not allowed in a host name, so the Via cannot be read. The Call-ID
        // stays readable and serves to search for an answer below.
        bad.replace(QStringLiteral("peer.invalid;"), QStringLiteral("peer_invalid;"));
        QVERIFY(_peer.send(bad.toUtf8()));
        // Whatever came after it is answered, and it was not.
        const auto after = finalAnswer(request(QStringLiteral("OPTIONS"), {}));
        QVERIFY2(after && after->status == 200, "the OPTIONS sent after it was answered");
        for (const Message &m : _peer.received)
            QVERIFY(m.callId != QStringLiteral("bad-via@peer"));
        QCOMPARE(_peer.unreadable, 0);
        QVERIFY(_console->contains(QStringLiteral("sip: dropped a malformed message: bad Via")));
    }

    void invitesRefusedBeforeTheyRing_data()
    {
        QTest::addColumn<QString>("headers");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no Contact") << "" << 400 << "Missing Contact";
        QTest::newRow("Contact *") << "Contact: *\n" << 400 << "Bad Contact";
        QTest::newRow("two Contacts") << peerContact + "Contact: <sip:other@peer.invalid>\n"
                                      << 400 << "More Than One Contact";
        // The Contact would be the target of later requests in the dialog, which SIP cannot send
        // to an http URI.
        QTest::newRow("http Contact") << "Contact: <http://evil.example/x>\n" << 416 << "Unsupported URI Scheme";
        QTest::newRow("session interval below Min-SE") << peerContact + "Supported: timer\nSession-Expires: 30\n"
                                                       << 422 << "Session Interval Too Small";
        // The interval is too short no matter who refreshes: 1 is below 90 even when the agent
        // itself would do it.
        QTest::newRow("one-second interval, we refresh")
            << peerContact + "Supported: timer\nSession-Expires: 1;refresher=uas\n"
            << 422 << "Session Interval Too Small";
    }

    void invitesRefusedBeforeTheyRing()
    {
        QFETCH(QString, headers);
        QFETCH(int, status);
        QFETCH(QString, reason);
        const auto answer = finalAnswer(invite(headers));
        QVERIFY2(answer, "the agent answered the INVITE");
        QCOMPARE(answer->status, status);
        QCOMPARE(answer->reason, reason);
        // The header tells the peer which interval would be accepted, so it belongs to the 422
        // alone.
        QCOMPARE(answer->header(u"Min-SE"),
                 status == 422 ? std::optional<QString>(QStringLiteral("90")) : std::nullopt);
        QVERIFY(_peer.responses(180, QStringLiteral("INVITE")).isEmpty());
        QVERIFY(_listener.calls.isEmpty()); // nothing rang
    }

    void inviteExpiresUnanswered()
    {
        const QString callId = QStringLiteral("expires@peer");
        QVERIFY(_peer.send(invite(peerContact + QStringLiteral("Expires: 1\n"), callId)));
        QTRY_VERIFY2_WITH_TIMEOUT(_listener.firstCall(), "the call rang", 5000);
        const CallPtr call = _listener.firstCall();
        QElapsedTimer ringing;
        // The clock starts when the test notices the ringing, a little after the INVITE came in.
        // Expires is 1 s, so the lower bound is 800 ms rather than 1000, and the upper one leaves
        // room for a slow machine.
        ringing.start();
        QTRY_VERIFY2_WITH_TIMEOUT(_listener.hasCallState(call, CallState::FAILED), "the ringing call ended", 5000);
        QVERIFY2(ringing.elapsed() >= 800 && ringing.elapsed() < 2500, qPrintable(QString::number(ringing.elapsed())));
        const CallStateEvent failed = _listener.last(call, CallState::FAILED);
        QCOMPARE(failed.statusCode, 487);
        QCOMPARE(failed.cause, QStringLiteral("Expired"));
        QTRY_COMPARE(_peer.responses(487, QStringLiteral("INVITE")).size(), 1);
        QCOMPARE(_peer.responses(487, QStringLiteral("INVITE")).first().callId, callId);
        // The call is over for the application as well, so a late answer throws instead of sending
        // a 200 after the 487.
        QVERIFY_THROWS_EXCEPTION(CallError, call->answer(true, nullptr));
    }

    void oversizedMessageIsRefusedAndTheCallGoesOn()
    {
        const QString callId = QStringLiteral("kept@peer");
        // Compared again after the large message: a dropped and renewed connection would show as a
        // higher count.
        const int connections = _peer.connections();
        QVERIFY(_peer.send(invite(peerContact, callId)));
        QTRY_VERIFY2_WITH_TIMEOUT(_listener.firstCall(), "the call rang", 5000);
        const CallPtr call = _listener.firstCall();
        call->answer(true, nullptr);
        QTRY_VERIFY2_WITH_TIMEOUT(!_peer.responses(200, QStringLiteral("INVITE")).isEmpty(), "the agent answered",
                                  5000);
        // The agent's tag completes the dialog. The ACK, MESSAGE and BYE that follow carry it with
        // the same Call-ID, or they would count as requests outside the call.
        const QString toTag = _peer.responses(200, QStringLiteral("INVITE")).first().to.tag();
        QVERIFY(_peer.send(request(QStringLiteral("ACK"), {}, {}, callId, 1, toTag)));
        QTRY_VERIFY2(_listener.hasCallState(call, CallState::CONFIRMED), "the call was confirmed");

        // 2,000,000 octets, in the call's dialog: answered 513, nothing else changes.
        const QString body(2000000, QLatin1Char('x'));
        // The number goes on from the INVITE's 1 to 2, and the BYE then takes 3, as requests in a
        // dialog need rising numbers. The longer wait allows for moving two million octets.
        const auto tooLarge = finalAnswer(
            request(QStringLiteral("MESSAGE"), QStringLiteral("Content-Type: text/plain\n"), body, callId, 2, toTag),
            15000);
        QVERIFY2(tooLarge, "the agent answered the oversized MESSAGE");
        QCOMPARE(tooLarge->status, 513);
        QCOMPARE(tooLarge->cseq.method, QStringLiteral("MESSAGE"));
        QVERIFY(_listener.messages.isEmpty());
        // The checks from here on rule out the ways a large message could do more harm: connection
        // closed, connection renewed, registration lost, call ended.
        QVERIFY(_peer.isConnected());
        QCOMPARE(_peer.connections(), connections);
        QVERIFY(!_listener.hasTransport(TransportState::disconnected));
        QVERIFY(_agent->isRegistered());
        QVERIFY(call->isEstablished());

        // The call still takes requests and ends as usual.
        const auto bye = finalAnswer(request(QStringLiteral("BYE"), {}, {}, callId, 3, toTag));
        QVERIFY2(bye, "the agent answered the BYE");
        QCOMPARE(bye->status, 200);
        QTRY_VERIFY(_listener.hasCallState(call, CallState::ENDED));
        QCOMPARE(_listener.last(call, CallState::ENDED).cause, QStringLiteral("Bye"));
    }
};

QUORVEL_CORE_TEST_MAIN(TestSipAnswers)
#include "tst_sip_answers.moc"
