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

const QString kUser = QStringLiteral("1001");
const QString kPassword = QStringLiteral("pw-SECRET-1001");

} // namespace

class TestSipAccountsKamailio final : public QObject {
    Q_OBJECT

    std::unique_ptr<sipsupport::Kamailio> _kamailio;
    std::unique_ptr<jointest::PbxFixture> _f;
    sim::PbxServer *_pbx = nullptr;
    sim::PbxWebSocket *_ws = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        _kamailio =
            std::make_unique<sipsupport::Kamailio>(sipsupport::Kamailio::Options{.users = {{kUser, kPassword}}});
        QVERIFY2(_kamailio->start(), qPrintable(_kamailio->error()));
    }

    void init()
    {
        _f = std::make_unique<jointest::PbxFixture>();
        QVERIFY(_f->start());
        // The PBX's per-join API and app WebSocket on Kamailio's address.
        const siptest::KamailioPbx k = siptest::addPbxOnKamailio(
            *_f, *_kamailio, {siptest::kamailioAccount(*_kamailio, kUser, kPassword, QStringLiteral("Reception"))});
        _pbx = k.pbx;
        _ws = k.ws;
        QVERIFY(_pbx && _ws);
    }

    void cleanup()
    {
        siptest::unregisterAll(*_kamailio, kUser);
        const QString problems = _f->problems();
        _f.reset();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    void cleanupTestCase() { _kamailio.reset(); }

    void joinedAccountRegistersAndReportsItsContact()
    {
        auto join = std::make_shared<SipJoinModel>(_pbx->host(), QString());
        Globals::sip_joins.insert(_pbx->host(), join);
        QCOMPARE(testsupport::await(join->join(QStringLiteral("from test:"), false), "the join over the real PBX"),
                 200);
        QCOMPARE(Globals::sips.size(), 1u);
        const std::shared_ptr<SipModel> sip = Globals::sips.front();

        QVERIFY(QTest::qWaitFor([&] { return sip->registrationState == platform::sip::RegistrationState::registered; },
                                15000));
        QVERIFY(_kamailio->waitForLog(QStringLiteral("REGISTER-SAVED user=1001 expires=3600")));
        const QStringList handshakes = _kamailio->logLines(QStringLiteral("WS-HANDSHAKE"));
        QVERIFY(!handshakes.isEmpty());
        QVERIFY2(handshakes.last().contains(
                     QStringLiteral("hosts=1 origins=1 host=[%1:8089] origin=[https://%1]").arg(_kamailio->address())),
                 qPrintable(handshakes.last()));

        // The app WebSocket's "REGISTER" with the contact that Kamailio saved.
        auto reported = [&] {
            for (const Json &f : _ws->framesOfType(QStringLiteral("REGISTER"))) {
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
        QCOMPARE(contact->uri,
                 QStringLiteral("sip:%1@%2;transport=ws")
                     .arg(qs(frame["contact_name"].get<std::string>()), qs(frame["contact_host"].get<std::string>())));
        QVERIFY(jointest::actions(_f->home).contains(BusAction::registerstate));
        QVERIFY(!_f->console.contains(kPassword));
    }
};

QUORVEL_TEST_MAIN(TestSipAccountsKamailio)
#include "tst_sip_accounts_kamailio.moc"
