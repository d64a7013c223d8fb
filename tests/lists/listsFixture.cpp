/*
 * Builds the surroundings in which the list pages run under test and takes them down again.
 * start() comes first, since it creates the simulator that the other methods reach through sip and
 * pbx. addJoin() then puts a join and its account into Globals, and show() puts a page on a fresh
 * navigator in a real window. What the app does in answer collects in snacks, in the home stream
 * and in the fake agents, where the tests read it.
 */
#include "tests/lists/listsFixture.h"

#include "app/globals/globals.h"
#include "app/models/sessionModel.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/models/sip/sipModel.h"
#include "app/ui/snackBar.h"
#include "app/widgets/myPhone/extensionsGridView.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "platform/launcher/fake_url_launcher.h"
#include "platform/window/fake_window.h"
#include "sim/central/account_edit.h"
#include "sim/central/accounts.h"

#include <QTest>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace liststest {

ListsFixture::ListsFixture() = default;

ListsFixture::~ListsFixture()
{
    // The connection's context object is the snack bar itself, which outlives the fixture, so the
    // lambda holding this must be cut off by hand. The window then goes before the simulator its
    // pages talk to.
    QObject::disconnect(_snackConnection);
    window.reset();
    sip.reset();
}

bool ListsFixture::start()
{
    sip = std::make_unique<siptest::SipFixture>();
    if (!sip->start())
        return false;
    // Points into sip and is valid only as long as sip is. It stays null when the start fails,
    // which problems() allows for.
    pbx = &sip->pbx;
    auto fake = std::make_unique<platform::FakeUrlLauncher>();
    // The pointer is taken before the move, because the fake belongs to the platform layer
    // afterwards and launcher only borrows it. The lifecycle below is handled the same way.
    launcher = fake.get();
    platform::setUrlLauncher(std::move(fake));
    auto driven = std::make_unique<platform::FakeAppLifecycle>();
    lifecycle = driven.get();
    platform::setAppLifecycle(std::move(driven));
    _snackConnection = QObject::connect(&SnackBar::instance(), &SnackBar::shown, &SnackBar::instance(),
                                        [this](const QString &text) { snacks << text; });
    ExtensionsGridView::joinsPageDelay = 20ms;
    return true;
}

std::shared_ptr<SipJoinModel> ListsFixture::addJoin(sim::PbxServer *server, bool select, const QString &status)
{
    auto join = std::make_shared<SipJoinModel>(server->host(), status);
    join->kiv_key = server->kivKey;
    join->kiv_iv = server->kivIv;
    join->apikey = server->apiKey;
    Globals::sip_joins.insert(server->host(), join);
    std::shared_ptr<SipModel> account = sip->account(server);
    siptest::SipFixture::registerAccount(account);
    // The registration's own report on the home stream is not what the tests look at.
    waitFor([this] { return pbx->home.contains(QStringLiteral("action=registerstate")); }, 2000);
    // Cleared so that tests can compare the home stream as a whole list.
    pbx->home.removeAll(QStringLiteral("action=registerstate"));
    // Without select the earlier selection stays as it was.
    if (select) {
        Globals::sipjoinSelected = join;
        Globals::sipSelected = account;
    }
    return join;
}

void ListsFixture::addCentralAccount()
{
    auto &accounts = pbx->sim->state<sim::CentralAccounts>();
    accounts.addAccount(QStringLiteral("ann"), QStringLiteral("ann-password"), QStringLiteral("ann@example.test"));
    // Reads the current session's id, so a session must exist by now.
    accounts.sessions.insert(Globals::session->sessionId, {QStringLiteral("ann"), 0});
    pbx->sim->state<sim::CentralAccountEdit>().accounts[QStringLiteral("ann")] =
        sim::CentralAccountEdit::sampleAccount(QStringLiteral("ann"));
}

void ListsFixture::show(QWidget *page, QSize size)
{
    window = std::make_unique<QWidget>();
    auto *column = new QVBoxLayout(window.get());
    // No margins, so the page gets the full width asked for; column tests depend on single pixels.
    column->setContentsMargins(0, 0, 0, 0);
    navigator = new ZKNavigator(page, window.get());
    column->addWidget(navigator);
    NavigationService::instance().bind(navigator);
    window->resize(size);
    window->show();
    static_cast<void>(QTest::qWaitForWindowExposed(window.get()));
}

QStringList ListsFixture::calls() const
{
    // Grouped by account, not by time: calls of two accounts never interleave.
    QStringList out;
    for (const auto &account : Globals::sips) {
        for (const auto &placed : siptest::SipFixture::agent(account).placedCalls) {
            out << account->sip_server + QLatin1Char('/') + account->auth_user + QLatin1Char(' ') + placed.target +
                       (placed.voiceOnly ? QStringLiteral(" audio") : QStringLiteral(" video"));
        }
    }
    return out;
}

QStringList ListsFixture::problems() const
{
    QStringList out;
    if (pbx) {
        const QString p = pbx->problems();
        if (!p.isEmpty())
            out << p;
    }
    return out;
}

bool waitFor(const std::function<bool()> &done, int timeout)
{
    return QTest::qWaitFor(done, timeout);
}

QStringList valuesOf(const sim::PbxServer &server, const QString &type, const char *key)
{
    // One entry per request, absent keys included, so indexes match the requests. The number 1 and
    // the text "1" both read as 1.
    QStringList out;
    for (const Json &r : server.receivedOfType(type)) {
        auto it = r.find(key);
        out << (it == r.end()     ? QStringLiteral("<absent>")
                : it->is_string() ? qs(it->get<std::string>())
                                  : qs(it->dump()));
    }
    return out;
}

} // namespace liststest
