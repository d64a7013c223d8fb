/*
 * Builds the surroundings of a join test and takes them down again. The constructor resets the
 * globals; start() then brings up the simulator, finds two PBX servers a common port, signs in a
 * session, and records two app streams through listeners. The secret values it hands out carry a
 * marker text, and problems() later searches the console and the log for it. That search also
 * reads the simulator's state, so it has to run after start() and before the fixture is destroyed.
 */
#include "tests/joins/pbxFixture.h"

#include "app/globals/bus_message.h"
#include "app/globals/common.h"
#include "app/globals/globals.h"
#include "app/globals/logger.h"
#include "app/models/sessionModel.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/models/sip/sipModel.h"
#include "platform/prefs/fake_preferences.h"
#include "sim/central/accounts.h"
#include "sim/central/myphone_joins.h"

#include <QRandomGenerator>

namespace jointest {

namespace {

QHostAddress randomLoopback()
{
    auto *random = QRandomGenerator::global();
    return QHostAddress(QStringLiteral("127.%1.%2.%3")
                            .arg(random->bounded(1, 255))
                            .arg(random->bounded(0, 256))
                            .arg(random->bounded(2, 255)));
}

} // namespace

PbxFixture::PbxFixture()
{
    Globals::resetForTests();
}

PbxFixture::~PbxFixture()
{
    // The listeners write to members through this, so they are cancelled before anything else
    // goes. Globals::prefs only borrows what _prefs owns and is cleared before that member is
    // destroyed.
    _home.cancel();
    _main.cancel();
    Globals::prefs = nullptr;
    sim.reset();
}

void PbxFixture::usePreferences(std::unique_ptr<platform::Preferences> prefs)
{
    _prefs = std::move(prefs);
    Globals::prefs = _prefs.get();
}

platform::FakePreferences &PbxFixture::fake()
{
    // The cast to a reference throws std::bad_cast when a test has put in preferences of another
    // type.
    return dynamic_cast<platform::FakePreferences &>(*_prefs);
}

QString PbxFixture::problems() const
{
    // Only the first finding is returned: each secret is looked for on the console, then in the
    // log, and refusals come last.
    QString logged;
    for (const LogsModel &entry : Logger::logs)
        logged += entry.message + QLatin1Char('\n');
    for (const QString &secret : secrets()) {
        if (console.text().contains(secret))
            return QStringLiteral("the console shows ") + secret;
        if (logged.contains(secret))
            return QStringLiteral("the log shows ") + secret;
    }
    // A test that provokes refusals on purpose has to clear the server's list before this runs.
    for (const auto &[host, pbx] : sim->state<sim::PbxServers>().all()) {
        if (!pbx->refused.empty())
            return host + QStringLiteral(" refused a request: ") + pbx->refused.front();
    }
    return {};
}

bool PbxFixture::start()
{
    sim = std::make_unique<sim::Simulator>();
    if (!sim->start() || !sim->configureClient(_state.path()))
        return false;
    auto &pbxs = sim->state<sim::PbxServers>();
    // The app learns a single PBX port from the environment, so both servers must get the same
    // one. If only one can be added, it is removed again and new addresses and a new port are
    // drawn. Two equal addresses also use up one of the 40 attempts.
    for (int attempt = 0; attempt < 40; ++attempt) {
        port = static_cast<quint16>(QRandomGenerator::global()->bounded(20000, 60000));
        const QHostAddress first = randomLoopback();
        QHostAddress second = randomLoopback();
        if (second == first)
            continue;
        a = pbxs.add(*sim, first, port, QStringLiteral("A-key-0123456789-SECRET"),
                     QStringLiteral("A-iv-9876543210-SECRET"));
        b = a ? pbxs.add(*sim, second, port, QStringLiteral("B-key-abcdefghij-SECRET"),
                         QStringLiteral("B-iv-jihgfedcba-SECRET"))
              : nullptr;
        if (a && b)
            break;
        if (a)
            pbxs.remove(*sim, a->host());
        a = b = nullptr;
    }
    if (!a || !b)
        return false;
    qputenv("QUORVEL_PBX_PORT", QByteArray::number(port));
    a->apiKey = QStringLiteral("api-SECRET-a");
    b->apiKey = QStringLiteral("api-SECRET-b");
    // The ranges do not overlap: A hands out 101 and 102, B 201 and 202, so an extension tells
    // which server it came from.
    a->accounts = accounts(a->host(), 101).get<std::vector<Json>>();
    b->accounts = accounts(b->host(), 201).get<std::vector<Json>>();

    // A signed-in session whose id and token must stay secret.
    auto session = SessionModel::init();
    session->sessionId = QStringLiteral("session-SECRET-4711");
    session->user.username = QStringLiteral("ann");
    session->user.profile.email.address = QStringLiteral("ann@example.test");
    session->user.fullName = QStringLiteral("Ann Example");
    session->device->token = QStringLiteral("push-SECRET-0815");
    Globals::session = session;
    // The central API knows it, so that a PBX takes the administration requests of this session.
    sim->state<sim::CentralAccounts>().sessions.insert(session->sessionId, {session->user.username, 0});

    usePreferences(std::make_unique<platform::FakePreferences>());
    SipJoinModel::disconnectReloadDelay = std::chrono::milliseconds(50);
    _home = Globals::app().homeStreamController.listen([this](const QString &m) { home << m; });
    _main = Globals::app().mainStreamController.listen([this](const QString &m) { main << m; });
    return true;
}

QString PbxFixture::unusedHost() const
{
    // Compares with both servers, so start() must have succeeded.
    for (;;) {
        const QString host = randomLoopback().toString();
        if (host != a->host() && host != b->host())
            return host;
    }
}

Json PbxFixture::accounts(const QString &host, int first, int count)
{
    Json list = Json::array();
    for (int i = 0; i < count; ++i) {
        const QString exten = QString::number(first + i);
        list.push_back({{"sip_server", ss(host)},
                        {"sip_portnum", ":8089"},
                        {"auth_user", ss(exten)},
                        {"auth_password", ss(QStringLiteral("sip-SECRET-") + exten)},
                        {"display_name", ss(QStringLiteral("Ext ") + exten)}});
    }
    return list;
}

QStringList PbxFixture::secrets() const
{
    // The keys are also listed without their ending, so that a text cut off before the marker is
    // still found.
    return {QStringLiteral("SECRET"), QStringLiteral("A-key-0123456789"), QStringLiteral("A-iv-9876543210"),
            QStringLiteral("B-key-abcdefghij"), QStringLiteral("B-iv-jihgfedcba")};
}

QStringList accountsOf(const QString &host)
{
    QStringList out;
    for (const auto &sip : Globals::sips) {
        if (sip->sip_server == host)
            out << sip->auth_user;
    }
    return out;
}

QStringList actions(const QStringList &messages)
{
    QStringList out;
    for (const QString &m : messages)
        out << BusMessage::parse(m).action();
    return out;
}

} // namespace jointest
