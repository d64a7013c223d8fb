// Registration and credentials against a registrar played by the test over
// WSS, for what Kamailio will not do on request: a 503 with Retry-After, a
// REGISTER left unanswered, a certificate the agent does not trust, a
// called party that challenges from a realm of its own, and registrars that
// refuse and close the connection.
#include "platform/sip/backoff.h"
#include "platform/sip/registrator.h"
#include "platform/sip/ua_engine.h"
#include "tests/sipua/agent_peer_fixture.h"
#include "tests/sipua/wss_peer.h"
#include "tests/support/core_test_main.h"
#include "tests/support/task_wait.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QSet>
#include <QTimer>

using namespace platform::sip;
using namespace std::chrono_literals;

namespace {

const QString registrarPassword = QStringLiteral("pw-registrar-Hk4");
const QString registrarRealm = QStringLiteral("peer-registrar");

// A 401 for the first REGISTER without credentials, 200 for the others.
std::optional<Message> challengingRegistrar(const Message &r)
{
    if (!r.header(u"Authorization")) {
        Message c = WssPeer::responseTo(r, 401, QStringLiteral("Unauthorized"));
        c.addHeader(QStringLiteral("WWW-Authenticate"),
                    QStringLiteral("Digest realm=\"%1\", nonce=\"reg-nonce-1\", qop=\"auth\"").arg(registrarRealm));
        return c;
    }
    Message ok = WssPeer::responseTo(r, 200, QStringLiteral("OK"));
    // In SIP the 200 to a REGISTER lists the bindings the registrar now holds, so the contacts the
    // agent sent are handed back to it.
    ok.contacts = r.contacts;
    return ok;
}

// A 401 with a fresh nonce for every REGISTER: the credentials are wrong.
std::optional<Message> refusingCredentials(const Message &r)
{
    // Static, so the number runs on through all data rows and no nonce is ever offered twice in
    // one run. The challenge carries no stale flag either, so a 401 to a REGISTER with credentials
    // can only mean that they were rejected.
    static int nonce = 0;
    Message c = WssPeer::responseTo(r, 401, QStringLiteral("Unauthorized"));
    c.addHeader(
        QStringLiteral("WWW-Authenticate"),
        QStringLiteral("Digest realm=\"%1\", nonce=\"bad-nonce-%2\", qop=\"auth\"").arg(registrarRealm).arg(++nonce));
    return c;
}

// Counts the events told so far, not the present state: a failure, a success and another failure
// give 2 for registrationFailed. The tests use it to prove that a repeated outcome was not told
// again.
int count(const RecordingListener &l, RegistrationState state)
{
    int n = 0;
    for (const auto &r : l.registrations)
        n += r.state == state ? 1 : 0;
    return n;
}

} // namespace

// Each data row gets its own peer from init(). A test installs the peer's handlers first, then
// starts the agent, since the agent registers by itself once it is connected. After that it waits
// on what the listener heard and compares it with the requests the peer recorded. With no
// onRegister handler installed, the peer accepts the REGISTER on its own.
class TestSipRegistrarPeer final : public QObject, private AgentPeerFixture<WssPeer> {
    Q_OBJECT

    Settings settings() const
    {
        Settings s = peerSettings();
        s.password = registrarPassword;
        s.registerExpires = 120;
        s.t1 = 50ms; // a REGISTER times out after 3.2 s
        return s;
    }

    void start() { startAgent(settings()); }

private Q_SLOTS:
    void init() { QVERIFY(startPeer()); }

    void cleanup()
    {
        // The agent and the peer stop before the console is searched, so lines written while
        // shutting down are searched too. The console has to outlive that search and is let go
        // last.
        stopAgentAndPeer();
        QVERIFY2(!_console->text().contains(registrarPassword), "the password reached the console");
        _console.reset();
    }

    // Only the first REGISTER is refused, so the one retry must succeed, and its delay can be
    // measured from the outside.
    void serviceUnavailableIsRetriedAsTheRegistrarAsks()
    {
        int answered = 0;
        _peer->onRegister = [&](const Message &r) -> std::optional<Message> {
            if (answered++ == 0) {
                Message busy = WssPeer::responseTo(r, 503, QStringLiteral("Service Unavailable"));
                busy.addHeader(QStringLiteral("Retry-After"), QStringLiteral("3"));
                return busy;
            }
            Message ok = WssPeer::responseTo(r, 200, QStringLiteral("OK"));
            ok.contacts = r.contacts;
            return ok;
        };
        start();
        QTRY_VERIFY2_WITH_TIMEOUT(_listener.has(RegistrationState::registrationFailed), "the 503 was told", 10000);
        QElapsedTimer since;
        // The clock starts when the polling wait notices the failure, a little after the agent
        // planned its retry. A wait of 3 s can therefore measure slightly short, which is why the
        // lower bound below is 2900 ms and not 3000.
        since.start();
        QCOMPARE(_listener.registrations.first().statusCode, 503);
        QTRY_VERIFY2_WITH_TIMEOUT(_listener.has(RegistrationState::registered), "registered on the retry", 8000);
        QVERIFY2(since.elapsed() >= 2900 && since.elapsed() <= 5000, qPrintable(QString::number(since.elapsed())));
        // On the same connection, and each outcome told once.
        QCOMPARE(_peer->connections(), 1);
        QVERIFY(!_listener.hasTransport(TransportState::disconnected));
        QCOMPARE(_peer->requests(QStringLiteral("REGISTER")).size(), 2);
        QCOMPARE(count(_listener, RegistrationState::registrationFailed), 1);
        QCOMPARE(count(_listener, RegistrationState::registered), 1);
    }

    void aSilentRegistrarIsAskedAgainAfterTheTimeout()
    {
        int asked = 0;
        _peer->onRegister = [&](const Message &r) -> std::optional<Message> {
            // No message returned means no answer is sent, so the agent's own transaction timer
            // has to end this REGISTER.
            if (asked++ == 0)
                return std::nullopt;
            Message ok = WssPeer::responseTo(r, 200, QStringLiteral("OK"));
            ok.contacts = r.contacts;
            return ok;
        };
        start();
        QTRY_VERIFY2_WITH_TIMEOUT(_listener.has(RegistrationState::registrationFailed), "the REGISTER timed out",
                                  10000);
        // The peer never sent a 408: the agent reports its own timeout under that code, as SIP
        // treats a transaction that times out.
        QCOMPARE(_listener.registrations.first().statusCode, 408);
        QElapsedTimer since;
        since.start();
        QTRY_VERIFY2_WITH_TIMEOUT(_listener.has(RegistrationState::registered), "registered on the retry", 8000);
        // There is only an upper bound, since no Retry-After was given that the agent would have
        // to wait out.
        QVERIFY2(since.elapsed() <= 5000, qPrintable(QString::number(since.elapsed())));
        // One connection means that the missing answer was not taken for a dead transport: the
        // retry used the WebSocket already open.
        QCOMPARE(_peer->connections(), 1);
        QCOMPARE(_peer->requests(QStringLiteral("REGISTER")).size(), 2);
    }

    void anUntrustedCertificateIsToldOnceAndWaitedOn()
    {
        // A registrar whose CA the agent was never told to trust.
        WssPeer stranger;
        QVERIFY(stranger.listen());
        Settings s = settings();
        // Only the address changes. The rest of the settings still fit the fixture's own peer,
        // which runs but is not contacted here.
        s.webSocketUrl = stranger.url();
        startAgent(s);
        QTRY_VERIFY2_WITH_TIMEOUT(_listener.has(RegistrationState::registrationFailed), "the refusal was told", 10000);
        QElapsedTimer since;
        since.start();
        const RegistrationStateEvent refused = _listener.registrations.first();
        // Zero because no SIP response exists: TLS failed before a REGISTER could be sent. The
        // reason is carried by the cause text alone.
        QCOMPARE(refused.statusCode, 0);
        QVERIFY2(refused.cause.startsWith(QStringLiteral("TLS: ")), qPrintable(refused.cause));
        // The next attempt waits seconds, not half a second; it is refused
        // again without a second report.
        QTRY_VERIFY2_WITH_TIMEOUT(_listener.count(QStringLiteral("transport CONNECTING")) == 2, "a second attempt",
                                  6000);
        QVERIFY2(since.elapsed() >= 2800, qPrintable(QString::number(since.elapsed())));
        // The second failure has to be over before the reports are counted, or a count of 1 would
        // only show that the repeat had not happened yet.
        QTRY_VERIFY2_WITH_TIMEOUT(_listener.count(QStringLiteral("transport DISCONNECTED")) == 2,
                                  "the second attempt failed", 5000);
        QCOMPARE(count(_listener, RegistrationState::registrationFailed), 1);
        // The agent tried twice, yet the peer counts nothing: neither attempt got as far as an
        // open WebSocket connection.
        QCOMPARE(stranger.connections(), 0);
        QVERIFY(_console->contains(QStringLiteral("trying again in")));
    }

    void retryAfterIsFlooredCappedAndJittered_data()
    {
        QTest::addColumn<int>("asked"); // Retry-After, seconds
        QTest::addColumn<int>("earliest");
        QTest::addColumn<int>("latest"); // ms
        // Asking for 0 s must not mean at once: the wait is at least 3200 ms, with up to a tenth
        // added (3200 + 320 = 3520).
        QTest::newRow("Retry-After 0") << 0 << 3200 << 3520;
        // 100000 s would be more than a day. The wait is capped at 300000 ms, and the jitter goes
        // downwards by up to a fifth (300000 - 60000 = 240000), so the cap is never exceeded.
        QTest::newRow("Retry-After 100000") << 100000 << 240000 << 300000;
    }

    // Checks the same bounds twice: once on the delay the agent plans after a real 503, then on
    // many draws taken straight from Backoff, where the spread can be seen.
    void retryAfterIsFlooredCappedAndJittered()
    {
        QFETCH(int, asked);
        QFETCH(int, earliest);
        QFETCH(int, latest);
        _peer->onRegister = [asked](const Message &r) -> std::optional<Message> {
            Message busy = WssPeer::responseTo(r, 503, QStringLiteral("Service Unavailable"));
            busy.addHeader(QStringLiteral("Retry-After"), QString::number(asked));
            return busy;
        };
        start();
        QTRY_VERIFY2_WITH_TIMEOUT(_listener.has(RegistrationState::registrationFailed), "the 503 was told", 10000);
        // The planned delay is read, not waited out, as the capped row would take up to five
        // minutes.
        const int planned = _agent->engine()->registrator()->retryInMs();
        QVERIFY2(planned >= earliest && planned <= latest, qPrintable(QString::number(planned)));
        // No storm: the one REGISTER, told once.
        testsupport::expectQuietFor(1500ms);
        // The quiet time of 1.5 s is shorter than the earliest allowed retry of 3.2 s, so a second
        // REGISTER by now would be one sent too early.
        QCOMPARE(_peer->requests(QStringLiteral("REGISTER")).size(), 1);
        QCOMPARE(count(_listener, RegistrationState::registrationFailed), 1);

        // Phones told the same do not all come back in the same instant.
        Backoff backoff;
        QSet<qint64> waits;
        for (int i = 0; i < 200; ++i) {
            const qint64 wait = backoff.after(std::chrono::seconds(asked)).count();
            QVERIFY2(wait >= earliest && wait <= latest, qPrintable(QString::number(wait)));
            waits.insert(wait);
        }
        // The narrow row has only 321 whole milliseconds between 3200 and 3520, so some of the 200
        // draws are bound to coincide. Over 100 different values asks for a real spread without
        // asking for no repeats; a fixed wait would give 1.
        QVERIFY2(waits.size() > 100, qPrintable(QString::number(waits.size())));
    }

    void aRefusalThenACloseIsNotAskedAgain_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("registersPerRefusal");
        QTest::newRow("403") << 403 << 1;
        // Two, because the first REGISTER goes out without credentials and is merely challenged;
        // the second carries them, and its 401 is the refusal.
        QTest::newRow("401, wrong credentials") << 401 << 2;
    }

    void aRefusalThenACloseIsNotAskedAgain()
    {
        QFETCH(int, status);
        QFETCH(int, registersPerRefusal);
        // The registrar refuses, then closes the connection once the refusal
        // is out: the close follows what it answers, not a time, so a slow
        // machine sees the same order. Every connection after it is closed
        // as soon as it opens.
        bool refused = false;
        int seen = 0; // the connections closed so far
        _peer->onRegister = [this, status, &refused, &seen](const Message &r) -> std::optional<Message> {
            // A 403 is final at once. A 401 is final only when the REGISTER already carried
            // credentials, so the connection must stay open between the two.
            const bool final = status == 403 || r.header(u"Authorization").has_value();
            const std::optional<Message> answer =
                status == 401 ? refusingCredentials(r) : WssPeer::responseTo(r, 403, QStringLiteral("Forbidden"));
            if (final) {
                refused = true;
                // Marks the connection that carries the refusal as dealt with, so that the closer
                // below leaves it alone. If the refusal went out on connection 1, the closer first
                // acts when the count reaches 2.
                seen = _peer->connections();
                // The answer is sent only after this handler returns, so the close is put off to
                // the next turn of the event loop.
                QTimer::singleShot(0, _peer.get(), [this] { _peer->closeAfterSent(); });
            }
            return answer;
        };
        QTimer closer;
        connect(&closer, &QTimer::timeout, _peer.get(), [this, &refused, &seen] {
            // The count is noted before the drop, so each later connection is dropped once, and
            // nothing is touched until the refusal has been given.
            if (refused && _peer->connections() > seen && _peer->isConnected()) {
                seen = _peer->connections();
                _peer->drop();
            }
        });
        closer.start(20ms);
        QElapsedTimer since;
        since.start();
        start();
        QTRY_VERIFY2_WITH_TIMEOUT(_listener.has(RegistrationState::registrationFailed), "the refusal was told", 10000);
        QCOMPARE(_listener.registrations.first().statusCode, status);
        // It comes back as the reconnection back-off says (0.5 s, 1 s, 2 s,
        // each up to a fifth shorter: at most three connections in 2.6 s),
        // and never asks again.
        QTRY_VERIFY2_WITH_TIMEOUT(_peer->connections() >= 2, "reconnected after the close", 8000);
        // Waits for what is left of the 2.6 s since the start. On a slow machine that may be
        // negative, for example 2600 - 3000, and then counts as 0.
        testsupport::expectQuietFor(std::chrono::milliseconds(std::max<qint64>(0, 2600 - since.elapsed())));
        // With the shortest delays the reconnections come after about 0.4 s, 1.2 s and 2.8 s, so a
        // fourth connection cannot fall within 2.6 s.
        QVERIFY2(_peer->connections() <= 3, qPrintable(QString::number(_peer->connections())));
        QCOMPARE(_peer->requests(QStringLiteral("REGISTER")).size(), registersPerRefusal);
        QCOMPARE(count(_listener, RegistrationState::registrationFailed), 1);

        // Asked anew, it tries again, and tells the outcome again.
        closer.stop();
        _peer->onRegister = {};
        QTRY_VERIFY2_WITH_TIMEOUT(_peer->isConnected() && _agent->isConnected(), "connected again", 8000);
        _agent->registerNow();
        QTRY_VERIFY2_WITH_TIMEOUT(_listener.has(RegistrationState::registered), "registered when asked", 5000);
        QCOMPARE(_peer->requests(QStringLiteral("REGISTER")).size(), registersPerRefusal + 1);
    }

    void theSameFailureAgainIsToldOnceAndCounted()
    {
        // A registrar that answers 503 and closes: every reconnection meets
        // the same failure.
        _peer->onRegister = [this](const Message &r) -> std::optional<Message> {
            // The delay lets the 503 reach the agent before the connection goes; otherwise the
            // failure could be seen as a lost connection and not as the same 503.
            QTimer::singleShot(100ms, _peer.get(), [this] { _peer->drop(); });
            return WssPeer::responseTo(r, 503, QStringLiteral("Service Unavailable"));
        };
        start();
        QTRY_VERIFY2_WITH_TIMEOUT(_peer->requests(QStringLiteral("REGISTER")).size() >= 4, "four REGISTERs failed",
                                  15000);
        // The peer records the fourth REGISTER before the agent has handled its answer, so the log
        // line needs a wait of its own.
        QTRY_VERIFY2_WITH_TIMEOUT(_console->contains(QStringLiteral("failed 4 times in a row: 503")),
                                  qPrintable(_console->text()), 3000);
        QCOMPARE(count(_listener, RegistrationState::registrationFailed), 1);
        int lines = 0;
        for (const QString &line : _console->lines())
            lines += line.contains(QStringLiteral("REGISTER of")) ? 1 : 0;
        QCOMPARE(lines, 3); // the first, then the counts at 2 and 4
    }

    void challengesAreAnsweredForTheRegistrarsRealmOnly_data()
    {
        QTest::addColumn<bool>("registrarChallenges");
        QTest::addColumn<QString>("realm"); // of the called party's 407; "": the domain
        QTest::addColumn<bool>("answered");
        QTest::newRow("the registrar's realm") << true << registrarRealm << true;
        QTest::newRow("another realm") << true << "sipcheck-proxy" << false;
        // The domain stands in only while no REGISTER challenge was seen.
        QTest::newRow("the domain, after the registrar named its realm") << true << "" << false;
        QTest::newRow("the domain, the registrar never challenged") << false << "" << true;
        QTest::newRow("another realm, the registrar never challenged") << false << "sipcheck-proxy" << false;
    }

    void challengesAreAnsweredForTheRegistrarsRealmOnly()
    {
        QFETCH(bool, registrarChallenges);
        QFETCH(QString, realm);
        QFETCH(bool, answered);
        // The domain is the peer's address, known only once init() has started the peer. Qt Test
        // runs the data function before that, so the row leaves it to be filled in here.
        if (realm.isEmpty())
            realm = _peer->address();
        if (registrarChallenges)
            _peer->onRegister = challengingRegistrar;
        _peer->onRequest = [&](const Message &r) -> std::optional<Message> {
            // Other requests get no answer from here. That matters for the ACK that follows a
            // refused INVITE, which in SIP must never be answered.
            if (r.method != QLatin1String("INVITE"))
                return std::nullopt;
            if (!r.header(u"Proxy-Authorization")) {
                Message c = WssPeer::responseTo(r, 407, QStringLiteral("Proxy Authentication Required"));
                c.addHeader(QStringLiteral("Proxy-Authenticate"),
                            QStringLiteral("Digest realm=\"%1\", nonce=\"call-nonce-7\", qop=\"auth\"").arg(realm));
                return c;
            }
            // Reaching the 486 shows that credentials were sent, and it ends the call without any
            // media being set up. The digest itself is not checked.
            return WssPeer::responseTo(r, 486, QStringLiteral("Busy Here"));
        };
        start();
        QTRY_VERIFY2_WITH_TIMEOUT(_listener.has(RegistrationState::registered), "registered through the challenge",
                                  10000);
        // The call is placed only after registration, when the agent has had its chance to learn
        // the registrar's realm from a challenge.
        const CallPtr call = _agent->call(QStringLiteral("2002"), true, nullptr);
        QVERIFY(call);
        // The call fails in every row; the status code tells which way: 486 when the challenge was
        // answered, 407 when it was left standing.
        QTRY_VERIFY2_WITH_TIMEOUT(_listener.hasCallState(call, CallState::FAILED), "the call ended", 10000);
        const QList<Message> invites = _peer->requests(QStringLiteral("INVITE"));
        const CallStateEvent failed = _listener.last(call, CallState::FAILED);
        if (answered) {
            QCOMPARE(invites.size(), 2);
            const QString credentials = invites[1].header(u"Proxy-Authorization").value_or(QString());
            QVERIFY(credentials.contains(QStringLiteral("realm=\"%1\"").arg(realm)));
            QCOMPARE(failed.statusCode, 486);
            // Neither the digest response nor HA1 reaches the console.
            const QString response =
                credentials.section(QStringLiteral("response=\""), 1).section(QLatin1Char('"'), 0, 0);
            // Every text contains the empty string, so a value that was not found would otherwise
            // look like a leak in the next check.
            QVERIFY(!response.isEmpty());
            QVERIFY(!_console->text().contains(response));
        } else {
            QCOMPARE(invites.size(), 1);
            QCOMPARE(failed.statusCode, 407);
            QVERIFY2(_console->contains(
                         QStringLiteral("challenge to INVITE from another realm (\"%1\") was not answered").arg(realm)),
                     qPrintable(_console->text()));
        }
        // HA1 is the MD5 of user, realm and password. Whoever holds it can answer challenges for
        // that realm without the password, so it must stay out of the console just as the password
        // does, whether or not the challenge was answered.
        const QByteArray ha1 =
            QCryptographicHash::hash(QStringLiteral("1001:%1:%2").arg(realm, registrarPassword).toUtf8(),
                                     QCryptographicHash::Md5)
                .toHex();
        QVERIFY(!_console->text().contains(QString::fromLatin1(ha1)));
        QVERIFY(!_console->text().contains(QStringLiteral("call-nonce-7")));
    }
};

QUORVEL_CORE_TEST_MAIN(TestSipRegistrarPeer)
#include "tst_sip_registrar_peer.moc"
