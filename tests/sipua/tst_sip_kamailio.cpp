// The agent against a real registrar: Kamailio over WSS with digest
// authentication, and sipp over UDP as the second party.
#include "base/console.h"
#include "base/tls.h"
#include "platform/sip/ua_engine.h"
#include "platform/sip/ws_user_agent.h"
#include "tests/sipsupport/kamailio_fixture.h"
#include "tests/sipua/sip_test_listener.h"
#include "tests/support/core_test_main.h"
#include "tests/support/task_wait.h"

#include <QElapsedTimer>
#include <QRegularExpression>

using namespace platform::sip;
using namespace std::chrono_literals;

namespace {

// Users 1001 to 1009, with passwords derived from the number. The map is built anew on every call
// but comes out the same, so the registrar, the settings and the check in cleanup() agree.
QMap<QString, QString> testUsers()
{
    QMap<QString, QString> users;
    for (int i = 1; i <= 9; ++i)
        users.insert(QStringLiteral("100%1").arg(i), QStringLiteral("pw-100%1-Zq").arg(i));
    return users;
}

} // namespace

// One Kamailio serves the whole run and its log keeps growing, so tests that count log lines use a
// user number of their own on it. Take a free number for a new test, or the counts will mix.
class TestSipKamailio final : public QObject {
    Q_OBJECT

    std::unique_ptr<sipsupport::Kamailio> _kamailio;
    // Made by the tests and not by init(), and already gone again after
    // registersWithASha256Digest(), so cleanup() has to check it for null.
    std::unique_ptr<WsUserAgent> _agent;
    // The agent keeps a pointer to this object. Tests clear it by assigning a new value, which
    // leaves the address as it was, so it need not be added again.
    RecordingListener _listener;
    std::unique_ptr<console::Capture> _console;

    // Complete settings for one test user at the shared registrar. An empty password means the
    // user's own; wrongPasswordFails() passes another.
    Settings settingsFor(const QString &user, const QString &password = {}) const
    {
        Settings s;
        s.webSocketUrl = _kamailio->wssUrl();
        // Both headers are given explicitly and differ from the address connected to, so the
        // handshake test can tell that these values were sent and not ones derived from the URL.
        s.extraHeaders = {{QStringLiteral("Origin"), QStringLiteral("https://pbx.test")},
                          {QStringLiteral("Host"), QStringLiteral("pbx.test:8089")}};
        s.uri = user + QLatin1Char('@') + _kamailio->address();
        s.authorizationUser = user;
        s.password = password.isEmpty() ? testUsers().value(user) : password;
        s.displayName = QStringLiteral("Test ") + user;
        s.userAgent = QStringLiteral("Quorvel test");
        s.registerExpires = 60;
        return s;
    }

    void startAgent(const Settings &s)
    {
        _agent = std::make_unique<WsUserAgent>(nullptr);
        // Added ahead of start(), so that the listener is there for the very first event.
        _agent->addListener(&_listener);
        _agent->start(s);
    }

private Q_SLOTS:
    void initTestCase()
    {
        sipsupport::Kamailio::Options o;
        o.users = testUsers();
        o.nonceExpire = 3; // refreshes meet stale nonces
        _kamailio = std::make_unique<sipsupport::Kamailio>(o);
        QVERIFY2(_kamailio->start(), qPrintable(_kamailio->error()));
        // The agent connects over TLS and has to accept the certificate of this registrar, which
        // the fixture's own CA vouches for.
        QVERIFY(tls::installCaFile(_kamailio->caFile()));
    }

    void init()
    {
        _listener = RecordingListener{};
        _console = std::make_unique<console::Capture>();
    }

    void cleanup()
    {
        if (_agent) {
            // Taken off first, so the events of the stop do not land in a listener whose test is
            // over.
            _agent->removeListener(&_listener);
            _agent->stop();
            _agent.reset();
        }
        // No password of any test user ever reaches the console.
        for (const QString &pw : testUsers())
            QVERIFY2(!_console->text().contains(pw), "a password reached the console");
        _console.reset();
    }

    void cleanupTestCase() { _kamailio.reset(); }

    void registersWithDigestOverWss()
    {
        startAgent(settingsFor(QStringLiteral("1001")));
        QTRY_VERIFY_WITH_TIMEOUT(_listener.has(RegistrationState::registered), 10000);
        QVERIFY(_agent->isRegistered());
        // The first three events must be exactly these, so an early failure or a second connection
        // attempt would show.
        QCOMPARE(_listener.events.mid(0, 3),
                 (QStringList{QStringLiteral("transport CONNECTING"), QStringLiteral("transport CONNECTED"),
                              QStringLiteral("registration REGISTERED 200")}));

        // 401, then 200 with our credentials.
        const QStringList lines = _kamailio->logLines(QStringLiteral("user=1001 "));
        // Guards the two index accesses below. The space after the number in the search text keeps
        // a longer user number from matching.
        QVERIFY2(lines.size() >= 2, qPrintable(lines.join(QLatin1Char('\n'))));
        QVERIFY(lines[0].contains(QStringLiteral("REGISTER-CHALLENGE")));
        QVERIFY(lines[1].contains(QStringLiteral("REGISTER-SAVED user=1001 expires=60")));

        // The opening handshake carried exactly one Host and one Origin, as set.
        const QStringList handshakes = _kamailio->logLines(QStringLiteral("WS-HANDSHAKE"));
        QVERIFY(!handshakes.isEmpty());
        QVERIFY2(handshakes.last().contains(QStringLiteral(
                     "hosts=1 origins=1 host=[pbx.test:8089] origin=[https://pbx.test] protocol=[sip] proto=tls")),
                 qPrintable(handshakes.last()));
        // The same rule seen from the sending side. Counting with the line break in front finds
        // header names at the start of a line, not the same words inside a value.
        const QByteArray request = _agent->engine()->lastHandshake();
        QCOMPARE(request.count("\r\nHost:"), 1);
        QCOMPARE(request.count("\r\nOrigin:"), 1);

        // The contact has the form the app reads.
        const auto contact = _agent->contact();
        QVERIFY(contact);
        const auto match =
            QRegularExpression(QStringLiteral("^sip:([^@]+)@([^;]+);transport=(.*)$")).match(contact->uri);
        QVERIFY2(match.hasMatch(), qPrintable(contact->uri));
        QVERIFY(match.captured(2).endsWith(QStringLiteral(".invalid")));
        // The transport parameter reads ws although the connection runs over TLS; SIP over
        // WebSocket uses that value for both.
        QCOMPARE(match.captured(3), QStringLiteral("ws"));
        QCOMPARE(contact->aor, QStringLiteral("sip:%1@%2").arg(match.captured(1), match.captured(2)));
    }

    void registersWithASha256Digest()
    {
        // A registrar of its own that challenges for SHA-256 alone.
        sipsupport::Kamailio::Options o;
        o.users = testUsers();
        o.sha256 = true;
        sipsupport::Kamailio sha(o);
        QVERIFY2(sha.start(), qPrintable(sha.error()));
        // This second registrar has its own CA file, installed here for the time of the test.
        QVERIFY(tls::installCaFile(sha.caFile()));
        Settings s = settingsFor(QStringLiteral("1003"));
        s.webSocketUrl = sha.wssUrl();
        s.uri = QStringLiteral("1003@") + sha.address();
        startAgent(s);
        QTRY_VERIFY_WITH_TIMEOUT(_listener.has(RegistrationState::registered), 10000);
        // Kamailio took our credentials as SHA-256 ones.
        const QStringList auth = sha.logLines(QStringLiteral("REGISTER-AUTH "));
        QVERIFY(!auth.isEmpty());
        QVERIFY2(auth.first().contains(QStringLiteral("algorithm=[SHA-256] of=1003")), qPrintable(auth.first()));
        // sha is a local, so the agent is stopped here, while its registrar still runs; cleanup()
        // would come too late.
        _agent->removeListener(&_listener);
        _agent->stop();
        _agent.reset();
        // Puts the shared registrar's CA back, which the tests that follow need.
        QVERIFY(tls::installCaFile(_kamailio->caFile()));
    }

    void wrongPasswordFails()
    {
        startAgent(settingsFor(QStringLiteral("1002"), QStringLiteral("not-the-password")));
        QTRY_VERIFY_WITH_TIMEOUT(_listener.has(RegistrationState::registrationFailed), 10000);
        QVERIFY(!_listener.has(RegistrationState::registered));
        QCOMPARE(_listener.registrations.last().statusCode, 401);
        QVERIFY(!_agent->isRegistered());
        // One challenge for the bare request, one for the wrong answer; no
        // retry, not even after a failed REGISTER's first wait.
        testsupport::expectQuietFor(5000ms); // nothing more is sent
        // One failure event for the whole exchange: the first challenge is part of a normal
        // registration and is not told.
        QCOMPARE(_listener.registrations.size(), 1);
        QCOMPARE(_kamailio->logLines(QStringLiteral("REGISTER-CHALLENGE user=1002 ")).size(), 2);
        QCOMPARE(_kamailio->logLines(QStringLiteral("REGISTER-SAVED user=1002 ")).size(), 0);
    }

    void refreshesBeforeExpiry()
    {
        Settings s = settingsFor(QStringLiteral("1003"));
        s.registerExpires = 2;
        startAgent(s);
        QTRY_VERIFY_WITH_TIMEOUT(_listener.has(RegistrationState::registered), 10000);
        // Refreshes about every second, past nonces that go stale after 3 s.
        QVERIFY(_kamailio->waitForLog(QStringLiteral("REGISTER-SAVED user=1003 expires=2"), 6, 10s));
        // Six saves but one event: a refresh that succeeds is not told to listeners.
        QCOMPARE(_listener.count(QStringLiteral("registration REGISTERED 200")), 1);
        QVERIFY(!_listener.has(RegistrationState::registrationFailed));
        QVERIFY(_agent->isRegistered());
        // Well past the first binding's end, the binding still reaches us.
        const auto options = sipsupport::Sipp::run(*_kamailio, QStringLiteral("options.xml"), QStringLiteral("1003"));
        QVERIFY2(options.exitCode == 0, qPrintable(options.output));
    }

    void unregistersAndStops()
    {
        startAgent(settingsFor(QStringLiteral("1004")));
        QTRY_VERIFY_WITH_TIMEOUT(_listener.has(RegistrationState::registered), 10000);
        _agent->unregister();
        QTRY_VERIFY_WITH_TIMEOUT(_listener.has(RegistrationState::unregistered), 10000);
        QVERIFY(!_agent->isRegistered());
        // An expiry of 0 is how SIP removes a binding, so this line shows that the registrar was
        // told and not just the listeners.
        QVERIFY(_kamailio->waitForLog(QStringLiteral("REGISTER-SAVED user=1004 expires=0")));
        const auto gone =
            sipsupport::Sipp::run(*_kamailio, QStringLiteral("options-unreachable.xml"), QStringLiteral("1004"));
        QVERIFY2(gone.exitCode == 0, qPrintable(gone.output));

        // Registering again, then stopping, unregisters too; listeners hear the end.
        _listener = RecordingListener{};
        // Works without another start(), so unregister() must leave the agent running.
        _agent->registerNow();
        QTRY_VERIFY_WITH_TIMEOUT(_listener.has(RegistrationState::registered), 10000);
        _agent->stop();
        QTRY_VERIFY_WITH_TIMEOUT(_listener.hasTransport(TransportState::disconnected), 5000);
        QVERIFY(_listener.has(RegistrationState::unregistered));
        // The count is 2 because the log still holds the line from unregister() above; the second
        // one comes from stop().
        QVERIFY(_kamailio->waitForLog(QStringLiteral("REGISTER-SAVED user=1004 expires=0"), 2));
    }

    void restartReplacesAgentAndKeepsListeners()
    {
        startAgent(settingsFor(QStringLiteral("1005")));
        QTRY_VERIFY_WITH_TIMEOUT(_listener.has(RegistrationState::registered), 10000);
        // Cleared so that the first events in the list are those of the restart.
        _listener = RecordingListener{};
        // start() on a running agent ends the old session first. The listener is not added again,
        // so hearing the new registration shows that it was kept.
        _agent->start(settingsFor(QStringLiteral("1005")));
        QTRY_VERIFY_WITH_TIMEOUT(_listener.has(RegistrationState::registered), 10000);
        // The old agent's end is told before the new one's start.
        QCOMPARE(_listener.events.first(), QStringLiteral("registration UNREGISTERED 0"));
        QCOMPARE(_listener.events.at(1), QStringLiteral("transport DISCONNECTED"));
        QCOMPARE(_listener.count(QStringLiteral("registration REGISTERED 200")), 1);
    }

    void answersOptionsAndTakesMessages()
    {
        startAgent(settingsFor(QStringLiteral("1006")));
        QTRY_VERIFY_WITH_TIMEOUT(_listener.has(RegistrationState::registered), 10000);
        const auto options = sipsupport::Sipp::run(*_kamailio, QStringLiteral("options.xml"), QStringLiteral("1006"));
        QVERIFY2(options.exitCode == 0, qPrintable(options.output));
        const auto message = sipsupport::Sipp::run(*_kamailio, QStringLiteral("message.xml"), QStringLiteral("1006"));
        QVERIFY2(message.exitCode == 0, qPrintable(message.output));
        // The message is told from the event loop, so it may arrive after sipp has already
        // finished.
        QTRY_COMPARE(_listener.messages.size(), 1);
        QCOMPARE(_listener.messages[0].body.trimmed(), QStringLiteral("hello from sipp"));
        QCOMPARE(_listener.messages[0].fromDisplayName, QStringLiteral("Sipp Sender"));
        QCOMPARE(_listener.messages[0].contentType, QStringLiteral("text/plain"));
        QVERIFY(_listener.messages[0].fromUri.startsWith(QStringLiteral("sip:sipp@")));
        // No listener event is checked for PUBLISH; the scenario alone judges the agent's answer,
        // through its exit code.
        const auto publish = sipsupport::Sipp::run(*_kamailio, QStringLiteral("publish.xml"), QStringLiteral("1006"));
        QVERIFY2(publish.exitCode == 0, qPrintable(publish.output));
    }

    void restoresRegistrationAfterServerRestart()
    {
        startAgent(settingsFor(QStringLiteral("1007")));
        QTRY_VERIFY_WITH_TIMEOUT(_listener.has(RegistrationState::registered), 10000);
        _kamailio->stop();
        QTRY_VERIFY_WITH_TIMEOUT(_listener.has(RegistrationState::unregistered), 5000);
        QVERIFY(_listener.hasTransport(TransportState::disconnected));
        QVERIFY(!_agent->isRegistered());
        // The first registration is still counted, so the wait below is for one more than this.
        // Waiting for has(registered) would succeed at once.
        const int before = _listener.count(QStringLiteral("registration REGISTERED 200"));

        QVERIFY2(_kamailio->restart(), qPrintable(_kamailio->error()));
        // Started when the server is back, so the time printed covers the agent's reconnect and
        // registration but not the server's own start.
        QElapsedTimer since;
        since.start();
        QTRY_VERIFY_WITH_TIMEOUT(_listener.count(QStringLiteral("registration REGISTERED 200")) == before + 1, 5000);
        qInfo("registration restored %lld ms after the restart", since.elapsed());
        QVERIFY(_agent->isRegistered());
    }

    void keepAliveNoticesDeadConnection()
    {
        sipsupport::SilentRelay relay(_kamailio->address(), _kamailio->wssPort());
        QVERIFY(relay.isListening());
        Settings s = settingsFor(QStringLiteral("1008"));
        // The agent connects to the relay in place of the registrar, which lets the test silence
        // the path while the server itself keeps running.
        s.webSocketUrl = QUrl(QStringLiteral("wss://%1:%2/ws").arg(_kamailio->address()).arg(relay.port()));
        s.keepAliveInterval = 200ms;
        s.keepAliveTimeout = 300ms;
        startAgent(s);
        QTRY_VERIFY_WITH_TIMEOUT(_listener.has(RegistrationState::registered), 10000);
        // Pings are answered while the path is alive.
        testsupport::expectQuietFor(800ms);
        QVERIFY(!_listener.hasTransport(TransportState::disconnected));

        relay.goSilent();
        QTRY_VERIFY_WITH_TIMEOUT(_listener.hasTransport(TransportState::disconnected), 5000);
        QVERIFY2(_listener.transports.last().cause.contains(QStringLiteral("keep-alive")),
                 qPrintable(_listener.transports.last().cause));
        // Losing the connection ends the registration too, without any answer from the registrar.
        QTRY_VERIFY(_listener.has(RegistrationState::unregistered));
    }

    void eventsNeverArriveInsideACall()
    {
        // Throws on every transport event. It is added ahead of _listener, so the events that
        // _listener records show that the agent caught the exception and went on to the next
        // listener.
        struct Throwing final : Listener {
            void transportStateChanged(const TransportStateEvent &) override { throw std::runtime_error("boom"); }
        } throwing;
        Settings s = settingsFor(QStringLiteral("1009"));
        // Nobody listens there: the attempt fails and is retried.
        s.webSocketUrl = QUrl(QStringLiteral("ws://%1:%2/ws")
                                  .arg(_kamailio->address())
                                  .arg(sipsupport::freePort(QHostAddress(_kamailio->address()), false)));
        _agent = std::make_unique<WsUserAgent>(nullptr);
        _agent->addListener(&throwing);
        _agent->addListener(&_listener);
        _agent->start(s);
        // start() has returned and nothing was told yet: events come from the event loop, so a
        // caller is not called back in the middle of its own call.
        QVERIFY(_listener.events.isEmpty());
        QTRY_VERIFY(_listener.hasTransport(TransportState::disconnected));
        QCOMPARE(_listener.events.first(), QStringLiteral("transport CONNECTING"));
        QVERIFY(_console->contains(QStringLiteral("sip: a listener failed: boom")));
        QVERIFY(!_agent->isConnected());
        // throwing lives on this function's stack, while the agent is stopped later in cleanup().
        // Left on the list, it would be called after its end.
        _agent->removeListener(&throwing);
    }

    void refusesBadSettings()
    {
        Settings s = settingsFor(QStringLiteral("1009"));
        // settingsFor() has already set a Host, so this makes two.
        s.extraHeaders.append({QStringLiteral("Host"), QStringLiteral("second.test")});
        startAgent(s);
        QVERIFY(_console->contains(QStringLiteral("sip: not started: more than one Host or Origin header")));
        s = settingsFor(QStringLiteral("1009"));
        // Sent as it stands, the line break in the value would end the Origin header and start
        // another one.
        s.extraHeaders = {{QStringLiteral("Origin"), QStringLiteral("https://x\r\nInjected: 1")}};
        // The same agent is started again: a refused start leaves it able to take new settings,
        // and these are checked afresh.
        _agent->start(s);
        QVERIFY(_console->contains(
            QStringLiteral("sip: not started: a handshake header value carries a control character")));
        testsupport::expectQuietFor(200ms);
        // A refusal is told on the console alone; listeners get no event, not even a failed
        // connection.
        QVERIFY(_listener.events.isEmpty());
        QVERIFY(!_agent->isConnected());
        // Without a running session call() gives back null and does not throw, just as the fake
        // agent does when disconnected.
        QVERIFY(!_agent->call(QStringLiteral("1002"), true, nullptr));
    }
};

QUORVEL_CORE_TEST_MAIN(TestSipKamailio)
#include "tst_sip_kamailio.moc"
