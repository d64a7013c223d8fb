#include "tests/signin/signin_fixture.h"

#include "app/globals/common.h"
#include "app/globals/globals.h"
#include "app/globals/logger.h"
#include "app/models/deviceModel.h"
#include "app/models/loginModel.h"
#include "app/models/sessionModel.h"
#include "app/ui/snackBar.h"
#include "app/widgets/login/loginPage2.h"
#include "app/widgets/login/signinRelays.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "base/console.h"
#include "platform/launcher/fake_url_launcher.h"
#include "platform/network/fake_network.h"
#include "platform/prefs/fake_preferences.h"
#include "sim/core/simulator.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace signintest {

Fixture::Fixture() : _capture(std::make_unique<console::Capture>()), _window(std::make_unique<QWidget>())
{
    _window->resize(480, 800);
    _window->show();
    QObject::connect(&SnackBar::instance(), &SnackBar::shown, [this](const QString &text) {
        snacks << text;
        _allSnacks << text;
    });
}

Fixture::~Fixture()
{
    stop();
}

void Fixture::start()
{
    stop();
    _sim = std::make_unique<sim::Simulator>();
    QVERIFY(_sim->start());
    QVERIFY(_sim->configureClient(_stateDir.path()));

    Globals::resetForTests();
    auto prefs = std::make_unique<platform::FakePreferences>();
    _prefs = prefs.get();
    platform::setPreferences(std::move(prefs));
    auto connectivity = std::make_unique<platform::FakeConnectivity>();
    _connectivity = connectivity.get();
    platform::setConnectivity(std::move(connectivity));
    auto launcher = std::make_unique<platform::FakeUrlLauncher>();
    _launcher = launcher.get();
    platform::setUrlLauncher(std::move(launcher));

    Globals::prefs = _prefs;
    Globals::connectivityResult = platform::ConnectivityResult::wifi;
    Globals::device = DeviceModel::init(QStringLiteral("dev-7d3c"));
    Globals::session = SessionModel::init();

    // Short waits: the behaviour under test is the sequence, not the clock.
    common::accountTimeout = std::chrono::milliseconds(1500);
    signinRelays::timing = signinRelays::Timing{std::chrono::milliseconds(20), 30, 15};

    snacks.clear();
    mainMessages.clear();
    _main = Globals::app().mainStreamController.listen([this](const QString &text) { mainMessages << text; });

    _printedAtStart = _capture->lines().size();
    _page = new LoginPage2();
    _navigator = new ZKNavigator(_page, _window.get());
    NavigationService::instance().bind(_navigator);
    _navigator->setGeometry(_window->rect());
    _navigator->show();
}

void Fixture::stop()
{
    SnackBar::dismiss();
    _main.cancel();
    delete _navigator; // and the page with it
    _launcher = nullptr;
    platform::setUrlLauncher(nullptr);
    _sim.reset();
}

QLineEdit *Fixture::edit(const char *name) const
{
    auto *found = _page ? _page->findChild<QLineEdit *>(QString::fromLatin1(name)) : nullptr;
    if (!found)
        qFatal("no field %s", name);
    return found;
}

QPushButton *Fixture::button(const char *name) const
{
    auto *found = _page ? _page->findChild<QPushButton *>(QString::fromLatin1(name)) : nullptr;
    if (!found)
        qFatal("no button %s", name);
    return found;
}

void Fixture::type(const char *name, const QString &text) const
{
    edit(name)->setText(text);
}

void Fixture::click(const char *name) const
{
    QPushButton *b = button(name);
    if (!b->isEnabled())
        qFatal("button %s is disabled", name);
    b->click();
}

QStringList Fixture::printed() const
{
    return _capture->lines().mid(_printedAtStart);
}

QString Fixture::scan() const
{
    QStringList texts = _capture->lines();
    for (const LogsModel &entry : Logger::logs)
        texts << entry.message;
    texts << _allSnacks;
    for (const QString &secret : secrets) {
        if (secret.size() < 4)
            continue;
        for (const QString &text : texts) {
            if (text.contains(secret))
                return QStringLiteral("\"%1\" appeared in: %2").arg(secret, text);
        }
    }
    return {};
}

std::vector<Json> Fixture::accountRequests(const QString &action) const
{
    std::vector<Json> out;
    for (const sim::Request &r : _sim->log().matching(sim::servers::api, QStringLiteral("/api/account"), "POST")) {
        Json body = parseJsonOrDiscarded(r.body);
        if (action.isEmpty() || qs(body.value("action", std::string())) == action)
            out.push_back(std::move(body));
    }
    return out;
}

} // namespace signintest
