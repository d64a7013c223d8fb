// End to end: a simulated PBX joined over TLS hands out an account; its real
// agent registers at Kamailio over WSS on the same address, and the app
// WebSocket reports the registered contact to the simulated PBX.
#include "app/globals/bus_actions.h"
#include "app/globals/globals.h"
#include "app/globals/wssclient.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/models/sip/sipModel.h"
#include "base/tls.h"
#include "sim/pbx/pbx_server.h"
#include "sim/pbx/pbx_websocket.h"
#include "tests/joins/pbxFixture.h"
#include "tests/sipaccounts/kamailioPbx.h"
#include "tests/sipaccounts/sipFixture.h"
#include "tests/sipsupport/kamailio_fixture.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <QCoro/QCoroTask>

using namespace std::chrono_literals;

namespace {

// The expected Kamailio log line further down spells this user out as "user=1001", so the two must
// be changed together.
const QString kUser = QStringLiteral("1001");
const QString kPassword = QStringLiteral("pw-SECRET-1001");

} // namespace

// Kamailio is started once for the whole class, while the simulated PBX is started and ended
// around each test. Nothing is faked on the agent's side, so the checks wait for real network
// events with generous time limits.
class TestSipAccountsKamailio final : public QObject {
    Q_OBJECT

    siptest::KamailioRun _k{kUser, kPassword};

private Q_SLOTS:
    void initTestCase() { QVERIFY2(_k.startKamailio(), qPrintable(_k.kamailio->error())); }

    // The PBX's per-join API and app WebSocket on Kamailio's address.
    void init() { QVERIFY(_k.startPbx({_k.account(QStringLiteral("Reception"))})); }

    void cleanup()
    {
        // The registration is taken back while the PBX is still running. Its problems are checked
        // last, so that a failure does not skip the clean-up.
        _k.unregister();
        const QString problems = _k.endPbx();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    void cleanupTestCase() { _k.stopKamailio(); }

    void joinedAccountRegistersAndReportsItsContact()
    {
        auto join = std::make_shared<SipJoinModel>(_k.pbx->host(), QString());
        // The join is entered in the global list under the PBX's host before it runs. On success
        // the global account list holds the single account that the PBX handed out.
        Globals::sip_joins.insert(_k.pbx->host(), join);
        QCOMPARE(testsupport::await(join->join(QStringLiteral("from test:"), false), "the join over the real PBX"),
                 200);
        QCOMPARE(Globals::sips.size(), 1u);
        const std::shared_ptr<SipModel> sip = Globals::sips.front();

        QVERIFY(QTest::qWaitFor([&] { return sip->registrationState == platform::sip::RegistrationState::registered; },
                                15000));
        QVERIFY(_k.kamailio->waitForLog(QStringLiteral("REGISTER-SAVED user=1001 expires=3600")));
        const QStringList handshakes = _k.kamailio->logLines(QStringLiteral("WS-HANDSHAKE"));
        QVERIFY(!handshakes.isEmpty());
        // The log counts the Host and Origin headers, so this also catches a header sent twice.
        // Host carries port 8089, while Origin has no port.
        QVERIFY2(
            handshakes.last().contains(
                QStringLiteral("hosts=1 origins=1 host=[%1:8089] origin=[https://%1]").arg(_k.kamailio->address())),
            qPrintable(handshakes.last()));

        // The app WebSocket's "REGISTER" with the contact that Kamailio saved.
        auto reported = [&] {
            // Frames with an empty contact_name are passed over, since a REGISTER may be sent
            // before the contact is known. A null value means that no suitable frame has come yet.
            for (const Json &f : _k.ws->framesOfType(QStringLiteral("REGISTER"))) {
                if (!f.value("contact_name", std::string()).empty())
                    return f;
            }
            return Json();
        };
        QVERIFY(QTest::qWaitFor([&] { return !reported().is_null(); }, 10000));
        const Json frame = reported();
        QCOMPARE(qs(frame["exten"].get<std::string>()), kUser);
        QCOMPARE(qs(frame["username"].get<std::string>()), QStringLiteral("ann"));
        QCOMPARE(qs(frame["contact_transport"].get<std::string>()), QStringLiteral("ws"));
        QVERIFY(qs(frame["contact_host"].get<std::string>()).endsWith(QLatin1String(".invalid")));
        const auto contact = sip->agent().contact();
        QVERIFY(contact);
        // The URI is put together again from the name and host in the frame, which ties what the
        // PBX was told to the contact the agent really holds.
        QCOMPARE(contact->uri,
                 QStringLiteral("sip:%1@%2;transport=ws")
                     .arg(qs(frame["contact_name"].get<std::string>()), qs(frame["contact_host"].get<std::string>())));
        QVERIFY(jointest::actions(_k.f->home).contains(BusAction::registerstate));
        // The password has been through the join and the registration by now, and must not have
        // been printed on the way.
        QVERIFY(!_k.f->console.contains(kPassword));
    }
};

QUORVEL_TEST_MAIN(TestSipAccountsKamailio)
#include "tst_sip_accounts_kamailio.moc"
