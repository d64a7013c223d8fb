#include "tests/lists/listsFixture.h"

#include "app/globals/common.h"
#include "app/globals/globals.h"
#include "app/globals/snackBar.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/models/sip/sipModel.h"
#include "app/ui/components/pictureCache.h"
#include "app/widgets/myPhone/callHandOff.h"
#include "app/widgets/myPhone/extensionsGridView.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "platform/launcher/fake_url_launcher.h"

#include <QTest>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace liststest {

ListsFixture::ListsFixture() = default;

ListsFixture::~ListsFixture()
{
    callHandOff::interceptor = nullptr;
    platform::setUrlLauncher(nullptr);
    SnackBar::dismiss();
    window.reset();
    Globals::more_extensions.items.clear();
    Globals::more_extensions_system.items.clear();
    pbx.reset();
}

bool ListsFixture::start()
{
    pbx = std::make_unique<jointest::PbxFixture>();
    if (!pbx->start())
        return false;
    auto fake = std::make_unique<platform::FakeUrlLauncher>();
    launcher = fake.get();
    platform::setUrlLauncher(std::move(fake));
    callHandOff::interceptor = [this](const QString &request) { calls << request; };
    QObject::connect(&SnackBar::instance(), &SnackBar::shown, pbx->sim.get(),
                     [this](const QString &text) { snacks << text; });
    Globals::more_extensions.items.clear();
    Globals::more_extensions_system.items.clear();
    Globals::defaultJoinHostname.clear();
    PictureCache::instance().clear();
    ExtensionsGridView::joinsPageDelay = 20ms;
    // The windows of the tests come and go; the tests drive the lifecycle themselves.
    ExtensionsGridView::observeApplicationState = false;
    common::pbxApiTimeout = 10s;
    return true;
}

std::shared_ptr<SipJoinModel> ListsFixture::addJoin(sim::PbxServer *server, bool select, const QString &status)
{
    auto join = std::make_shared<SipJoinModel>(server->host(), status);
    join->kiv_key = server->kivKey;
    join->kiv_iv = server->kivIv;
    join->apikey = server->apiKey;
    Globals::sip_joins.insert(server->host(), join);
    auto account = SipModel::fromJson(server->accounts.empty() ? Json::object() : server->accounts.front());
    if (!server->accounts.empty())
        Globals::sips.push_back(account);
    if (select) {
        Globals::sipjoinSelected = join;
        Globals::sipSelected = account;
    }
    return join;
}

void ListsFixture::show(QWidget *page, QSize size)
{
    window = std::make_unique<QWidget>();
    auto *column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    navigator = new ZKNavigator(page, window.get());
    column->addWidget(navigator);
    NavigationService::instance().bind(navigator);
    window->resize(size);
    window->show();
    static_cast<void>(QTest::qWaitForWindowExposed(window.get()));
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
    QStringList out;
    for (const Json &r : server.receivedOfType(type)) {
        auto it = r.find(key);
        out << (it == r.end() ? QStringLiteral("<absent>") : it->is_string() ? qs(it->get<std::string>())
                                                                             : qs(it->dump()));
    }
    return out;
}

} // namespace liststest
