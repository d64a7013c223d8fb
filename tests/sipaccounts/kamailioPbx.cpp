#include "tests/sipaccounts/kamailioPbx.h"

#include "app/globals/globals.h"
#include "app/globals/wssclient.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/models/sip/sipModel.h"
#include "base/tls.h"
#include "sim/central/myphone_joins.h"
#include "sim/pbx/pbx_server.h"
#include "sim/pbx/pbx_websocket.h"
#include "tests/joins/pbxFixture.h"
#include "tests/sipsupport/kamailio_fixture.h"

#include <QCoreApplication>
#include <QTest>

using namespace std::chrono_literals;

namespace siptest {

KamailioPbx addPbxOnKamailio(jointest::PbxFixture &f, const sipsupport::Kamailio &kamailio, std::vector<Json> accounts)
{
    KamailioPbx out;
    if (!tls::installCaFile(kamailio.caFile()))
        return out;
    WSClient::startDelay = 50ms;
    WSClient::retryDelay = 200ms;
    out.pbx = f.sim->state<sim::PbxServers>().add(*f.sim, QHostAddress(kamailio.address()), f.port,
                                                  QStringLiteral("K-key-0123456789-SECRET"),
                                                  QStringLiteral("K-iv-9876543210-SECRET"));
    if (out.pbx) {
        out.pbx->accounts = std::move(accounts);
        out.ws = f.sim->state<sim::PbxWebSockets>().find(out.pbx->host());
    }
    return out;
}

void approveJoins(jointest::PbxFixture &f, const QStringList &hosts)
{
    Json joins = Json::object();
    for (const QString &host : hosts)
        joins[ss(host)] = {{"id", ss("id-" + host)}, {"hostname", ss(host)}, {"status", "APPROVED"}};
    f.sim->state<sim::MyPhoneJoins>().joins[QStringLiteral("ann")] = joins;
}

Json kamailioAccount(const sipsupport::Kamailio &kamailio, const QString &extension, const QString &password,
                     const QString &displayName)
{
    return Json{{"sip_server", ss(kamailio.address())},
                {"sip_portnum", ss(QStringLiteral(":%1").arg(kamailio.wssPort()))},
                {"auth_user", ss(extension)},
                {"auth_password", ss(password)},
                {"display_name", ss(displayName)}};
}

void unregisterAll(sipsupport::Kamailio &kamailio, const QString &user)
{
    // As a logout does, the session closes first: work still under way (a
    // periodic registration, a join) starts no account again meanwhile, so
    // no REGISTER of this test reaches Kamailio after its unregistration.
    // The reset that follows opens the next one.
    Globals::sessionClosing = true;
    // Waits for this call's own unregistrations: an earlier test's line
    // would otherwise answer the wait at once.
    const QString dropped = QStringLiteral("REGISTER-SAVED user=%1 expires=0").arg(user);
    const int before = int(kamailio.logLines(dropped).size());
    int asked = 0;
    for (const auto &sip : Globals::sips) {
        if (sip->auth_user == user && sip->agentRegistered())
            ++asked;
        sip->unRegisterIfNeeded();
    }
    if (asked > 0)
        kamailio.waitForLog(dropped, before + asked, 5s);
    // Work still under way holds the accounts: once left, none of it
    // starts them again.
    for (const auto &sip : Globals::sips)
        sip->leave();
    Globals::sips.clear();
    Globals::sipSelected = std::make_shared<SipModel>();
    Globals::sip_joins = {};
    QTest::qWait(50);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

KamailioRun::KamailioRun(QString user, QString password) : user(std::move(user)), password(std::move(password)) {}

KamailioRun::~KamailioRun() = default;

bool KamailioRun::startKamailio()
{
    kamailio = std::make_unique<sipsupport::Kamailio>(sipsupport::Kamailio::Options{.users = {{user, password}}});
    return kamailio->start();
}

void KamailioRun::stopKamailio()
{
    kamailio.reset();
}

bool KamailioRun::startPbx(std::vector<Json> accounts, const std::function<void()> &beforeStart)
{
    pbx = nullptr;
    ws = nullptr;
    f = std::make_unique<jointest::PbxFixture>();
    if (beforeStart)
        beforeStart();
    if (!f->start())
        return false;
    const KamailioPbx k = addPbxOnKamailio(*f, *kamailio, std::move(accounts));
    pbx = k.pbx;
    ws = k.ws;
    return pbx && ws;
}

Json KamailioRun::account(const QString &displayName) const
{
    return kamailioAccount(*kamailio, user, password, displayName);
}

void KamailioRun::unregister()
{
    unregisterAll(*kamailio, user);
}

QString KamailioRun::endPbx()
{
    // The state goes while the simulator still answers: the work the start
    // left running ends against it, and the fakes go with the state.
    Globals::resetForTests();
    const QString problems = f ? f->problems() : QString();
    pbx = nullptr;
    ws = nullptr;
    f.reset();
    return problems;
}

} // namespace siptest
