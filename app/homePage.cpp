// The home shell: its start-up, the re-registration timers and its answer
// to the application's lifecycle. The build is in homePage_build.cpp, the
// home-stream dispatcher in homePage_dispatch.cpp, the phone status and the
// join selection in homePage_phoneStatus.cpp.
#include "app/homePage.h"

#include "app/callWindows.h"
#include "app/globals/bus.h"
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/join_status.h"
#include "app/globals/joins.h"
#include "app/globals/sessionGuard.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/models/sip/sipModel.h"
#include "app/sleep_manager.h"
#include "base/async.h"
#include "base/console.h"
#include "base/process_reset.h"
#include "platform/permissions/permissions.h"

#include <QPointer>

#include <utility>

HomePageWidget::HomePageWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("HomePageWidget"));
    _callWindows = callWindows::create(this);
    buildSplash();
    buildMainScreen();
    build();
    _startRetry.setSingleShot(true);
    connect(&_startRetry, &QTimer::timeout, this, [this] {
        _retryingStart = true;
        detach(_init(), QStringLiteral("_init() again"));
    });
    startShell();
}

HomePageWidget::~HomePageWidget()
{
    disconnect(_lifecycleConnection);
    _homeSubscription.cancel();
    // The call windows' views are children of this widget: they go first.
    _callWindows.reset();
}

void HomePageWidget::startShell()
{
    _attachStreamListener();
    // The shell sends no local notification; there is nothing to set up for
    // them on this platform.
    detach(checkPermissions(), QStringLiteral("_checkBTPermissions()"));
    if (platform::AppLifecycle *lifecycle = platform::appLifecycle()) {
        _lifecycleConnection =
            connect(lifecycle, &platform::AppLifecycle::stateChanged, this,
                    [this](platform::AppLifecycleState state) { didChangeAppLifecycleState(state); });
    }
    detach(checkPermissions(), QStringLiteral("_checkPermissionsAndStartScanCycle()"));
    detach(_init(), QStringLiteral("_init()"));
}

QCoro::Task<bool> HomePageWidget::checkPermissions()
{
    try {
        platform::Permissions *permissions = platform::permissions();
        if (!permissions)
            throw platform::PermissionError("no permission service");
        const platform::PermissionStatus bluetooth = co_await permissions->request(platform::Permission::bluetooth);
        print(QStringLiteral("3391: Bluetooth permission: ") + platform::permissionStatusName(bluetooth));
        const platform::PermissionStatus location =
            co_await permissions->request(platform::Permission::locationWhenInUse);
        print(QStringLiteral("3391: Location permission: ") + platform::permissionStatusName(location));
    } catch (const std::exception &e) {
        print(QStringLiteral("3393: checkPermissions() ex= ") + QString::fromUtf8(e.what()));
    }
    // No scan follows on this platform, whatever the answers.
    co_return false;
}

QCoro::Task<void> HomePageWidget::_init()
{
    QPointer<HomePageWidget> self(this);
    co_await sleepFor(initDelay);
    if (!self)
        co_return;
    // From here the start and the joins it begins run on when the shell goes first.
    const processReset::Awaited awaited;
    print(QStringLiteral("WiFi scanning is only supported on Android."));

    // The shell's own run after a failed list adds no timer: one is running.
    const bool retrying = std::exchange(_retryingStart, false);
    _startRetry.stop();
    co_await SipJoinModel::loadFromHttpOrLocal();
    if (!self)
        co_return;

    // Joined once by the load already; joined again side by side, and the
    // first to come up while nothing is selected becomes the selection. A
    // join that failed is none: the directory names it with Try again.
    std::vector<std::shared_ptr<SipJoinModel>> approved;
    for (const auto &[host, join] : Globals::sip_joins) {
        if (join->status == JoinStatus::approved)
            approved.push_back(join);
    }
    for (const auto &join : approved) {
        processReset::detachAwaited(
            [](std::shared_ptr<SipJoinModel> j) -> QCoro::Task<void> {
                const SessionGuard session("_init() join");
                const int result = co_await j->join(QStringLiteral("_init()"), true);
                if (!session.changed() && result == 200 && Globals::sipjoinSelected->hostname.isEmpty())
                    Globals::selectJoinAndAccount(j, nullptr, false);
            }(join),
            QStringLiteral("_init() join"));
    }

    co_await Globals::registerAllSipsIfNeeded();
    if (!self)
        co_return;
    if (!retrying)
        startReRegistrationTimer();

    if (Globals::sip_joins.empty() && SipJoinModel::joinsListFailed()) {
        // No endless splash: the directory says the list did not load and
        // offers to try again, and the start runs again after a wait that
        // grows while the service does not answer.
        isLoading = false;
        _startFailed = true;
        selectedMenuIndex = Menu::home;
        homeSubView = QStringLiteral("extensions");
        _startRetry.start(SipJoinModel::nextJoinsListWait());
        rebuild();
        co_return;
    }
    if (Globals::sip_joins.empty()) {
        _showJoinsPage();
        co_return;
    }
    try {
        co_await sleep_manager::preventSleep();
    } catch (const std::exception &e) {
        // Staying awake is a comfort: the shell goes on without it.
        print(QStringLiteral("preventSleep() failed: ") + QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    isLoading = false;
    rebuild();
    // The directory has shown the failed list since then: it shows the joins now.
    if (std::exchange(_startFailed, false))
        Globals::app().joinStateChanged.post(busMessage(BusAction::join_state));
}

void HomePageWidget::startReRegistrationTimer()
{
    // One more timer on every run of the start step; none is ever stopped
    // while the shell lives (they go with it).
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(reRegistrationInterval);
    QObject::connect(timer.get(), &QTimer::timeout, this, [] {
        print(QStringLiteral("🔁 Periodic SIP re-registration triggered..."));
        detach(Globals::registerAllSipsIfNeeded(), QStringLiteral("periodic registerAllSipsIfNeeded()"));
    });
    timer->start();
    _reRegistrationTimers.push_back(std::move(timer));
}

void HomePageWidget::didChangeAppLifecycleState(platform::AppLifecycleState state)
{
    using platform::AppLifecycleState;
    switch (state) {
    case AppLifecycleState::resumed:
        print(QStringLiteral("App resumed: registering the SIP accounts"));
        detach(Globals::registerAllSipsIfNeeded(), QStringLiteral("resumed registerAllSipsIfNeeded()"));
        _attachStreamListener();
        break;
    case AppLifecycleState::inactive:
    case AppLifecycleState::paused:
    case AppLifecycleState::detached:
        print(QStringLiteral("App ") + platform::lifecycleName(state).toUpper());
        // Each account's client reports the background only over a ready
        // channel and only while its account is registered.
        for (const auto &sip : std::vector(Globals::sips))
            sip->sendWSAwakeStatus(0);
        break;
    default:
        print(QStringLiteral("App lifecycle state: ") + platform::lifecycleName(state));
        break;
    }
}

void HomePageWidget::rebuild()
{
    _rebuild.request();
}
