// Registration and credentials against a registrar played by the test over
// WSS, for what Kamailio will not do on request: a 503 with Retry-After, a
// REGISTER left unanswered, a certificate the agent does not trust, and a
// called party that challenges from a realm of its own.
#include "base/console.h"
#include "base/tls.h"
#include "platform/sip/fake_user_agent.h"
#include "platform/sip/ws_user_agent.h"
#include "tests/sipua/sip_test_listener.h"
#include "tests/sipua/wss_peer.h"
#include "tests/support/core_test_main.h"

#include <QCryptographicHash>
#include <QElapsedTimer>

using namespace platform::sip;
using namespace std::chrono_literals;

namespace {

const QString password = QStringLiteral("pw-registrar-Hk4");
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
    ok.contacts = r.contacts;
    return ok;
}

int count(const RecordingListener &l, RegistrationState state)
{
    int n = 0;
    for (const auto &r : l.registrations)
        n += r.state == state ? 1 : 0;
    return n;
}

} // namespace

class TestSipRegistrarPeer final : public QObject {
    Q_OBJECT

    std::unique_ptr<WssPeer> _peer;
    std::shared_ptr<FakeMediaEndpoint> _media;
    std::unique_ptr<WsUserAgent> _agent;
    RecordingListener _listener;
    std::unique_ptr<console::Capture> _console;

    Settings settings() const
    {
        Settings s;
        s.webSocketUrl = _peer->url();
        s.uri = QStringLiteral("1001@") + _peer->address();
        s.password = password;
        s.registerExpires = 120;
        s.t1 = 50ms; // a REGISTER times out after 3.2 s
        return s;
    }

    void start()
    {
        _agent = std::make_unique<WsUserAgent>(_media);
        _agent->addListener(&_listener);
        _agent->start(settings());
    }

private Q_SLOTS:
    void init()
    {
        _peer = std::make_unique<WssPeer>();
        QVERIFY(_peer->listen());
        QVERIFY(tls::installCaFile(_peer->caFile()));
        _media = std::make_shared<FakeMediaEndpoint>();
        _listener = RecordingListener{};
        _console = std::make_unique<console::Capture>();
    }

    void cleanup()
    {
        if (_agent) {
            _agent->removeListener(&_listener);
            _agent->stop();
            _agent.reset();
        }
        _peer.reset();
        QVERIFY2(!_console->text().contains(password), "the password reached the console");
        _console.reset();
    }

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
            if (asked++ == 0)
                return std::nullopt;
            Message ok = WssPeer::responseTo(r, 200, QStringLiteral("OK"));
            ok.contacts = r.contacts;
            return ok;
        };
        start();
        QTRY_VERIFY2_WITH_TIMEOUT(_listener.has(RegistrationState::registrationFailed), "the REGISTER timed out",
                                  10000);
        QCOMPARE(_listener.registrations.first().statusCode, 408);
        QElapsedTimer since;
        since.start();
        QTRY_VERIFY2_WITH_TIMEOUT(_listener.has(RegistrationState::registered), "registered on the retry", 8000);
        QVERIFY2(since.elapsed() <= 5000, qPrintable(QString::number(since.elapsed())));
        QCOMPARE(_peer->connections(), 1);
        QCOMPARE(_peer->requests(QStringLiteral("REGISTER")).size(), 2);
    }

    void anUntrustedCertificateIsToldOnceAndWaitedOn()
    {
        // A registrar whose CA the agent was never told to trust.
        WssPeer stranger;
        QVERIFY(stranger.listen());
        Settings s = settings();
        s.webSocketUrl = stranger.url();
        _agent = std::make_unique<WsUserAgent>(_media);
        _agent->addListener(&_listener);
        _agent->start(s);
        QTRY_VERIFY2_WITH_TIMEOUT(_listener.has(RegistrationState::registrationFailed), "the refusal was told", 10000);
        QElapsedTimer since;
        since.start();
        const RegistrationStateEvent refused = _listener.registrations.first();
        QCOMPARE(refused.statusCode, 0);
        QVERIFY2(refused.cause.startsWith(QStringLiteral("TLS: ")), qPrintable(refused.cause));
        // The next attempt waits seconds, not half a second; it is refused
        // again without a second report.
        QTRY_VERIFY2_WITH_TIMEOUT(_listener.count(QStringLiteral("transport CONNECTING")) == 2, "a second attempt",
                                  6000);
        QVERIFY2(since.elapsed() >= 2800, qPrintable(QString::number(since.elapsed())));
        QTRY_VERIFY2_WITH_TIMEOUT(_listener.count(QStringLiteral("transport DISCONNECTED")) == 2,
                                  "the second attempt failed", 5000);
        QCOMPARE(count(_listener, RegistrationState::registrationFailed), 1);
        QCOMPARE(stranger.connections(), 0);
        QVERIFY(_console->contains(QStringLiteral("trying again in")));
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
        if (realm.isEmpty())
            realm = _peer->address();
        if (registrarChallenges)
            _peer->onRegister = challengingRegistrar;
        _peer->onRequest = [&](const Message &r) -> std::optional<Message> {
            if (r.method != QLatin1String("INVITE"))
                return std::nullopt;
            if (!r.header(u"Proxy-Authorization")) {
                Message c = WssPeer::responseTo(r, 407, QStringLiteral("Proxy Authentication Required"));
                c.addHeader(QStringLiteral("Proxy-Authenticate"),
                            QStringLiteral("Digest realm=\"%1\", nonce=\"call-nonce-7\", qop=\"auth\"").arg(realm));
                return c;
            }
            return WssPeer::responseTo(r, 486, QStringLiteral("Busy Here"));
        };
        start();
        QTRY_VERIFY2_WITH_TIMEOUT(_listener.has(RegistrationState::registered), "registered through the challenge",
                                  10000);
        const CallPtr call = _agent->call(QStringLiteral("2002"), true, nullptr);
        QVERIFY(call);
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
            QVERIFY(!response.isEmpty());
            QVERIFY(!_console->text().contains(response));
        } else {
            QCOMPARE(invites.size(), 1);
            QCOMPARE(failed.statusCode, 407);
            QVERIFY2(_console->contains(
                         QStringLiteral("challenge to INVITE from another realm (\"%1\") was not answered").arg(realm)),
                     qPrintable(_console->text()));
        }
        const QByteArray ha1 = QCryptographicHash::hash(QStringLiteral("1001:%1:%2").arg(realm, password).toUtf8(),
                                                        QCryptographicHash::Md5)
                                   .toHex();
        QVERIFY(!_console->text().contains(QString::fromLatin1(ha1)));
        QVERIFY(!_console->text().contains(QStringLiteral("call-nonce-7")));
    }
};

QUORVEL_CORE_TEST_MAIN(TestSipRegistrarPeer)
#include "tst_sip_registrar_peer.moc"
