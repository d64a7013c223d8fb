#include "app/myHomePage.h"

#include "app/globals/bus.h"
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/process.h"
#include "app/globals/session.h"
#include "app/homePage.h"
#include "app/models/deviceModel.h"
#include "app/models/loginModel.h"
#include "app/models/sessionModel.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/models/sip/sipModel.h"
#include "app/services/bluetooth_permission_service.h"
#include "app/services/push_notification_service.h"
#include "app/widgets/login/loginPage2.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/login/ask_for_login.h"
#include "base/async.h"
#include "base/console.h"
#include "platform/network/network_info.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace {

// Calls `then` once, at the first paint of the root page or of a widget
// inside it (a page that covers the root page whole leaves the root page
// itself unpainted).
class FirstPaintWatcher final : public QObject {
public:
    FirstPaintWatcher(QWidget *root, std::function<void()> then) : QObject(root), _root(root), _then(std::move(then))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget == _root || _root->isAncestorOf(widget)) {
                QCoreApplication::instance()->removeEventFilter(this);
                deleteLater();
                _then();
            }
        }
        return false;
    }

private:
    QWidget *_root;
    std::function<void()> _then;
};

} // namespace

MyHomePage::MyHomePage(QWidget *parent) : QWidget(parent)
{
    // The start-up benchmark times the program up to the line printed at the
    // first paint.
    if (qEnvironmentVariableIsSet("QUORVEL_REPORT_FIRST_FRAME"))
        new FirstPaintWatcher(this, [] { print(QStringLiteral("first frame of the root page")); });
    setObjectName(QStringLiteral("MyHomePage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    build();

    detach(bluetooth_permission_service::requestBluetoothPermissions(),
           QStringLiteral("requestBluetoothPermissions()"));
    _attachStreamListener();
    if (platform::Connectivity *c = platform::connectivity()) {
        connectivitySubscription =
            connect(c, &platform::Connectivity::connectivityChanged, this, [](platform::ConnectivityResult r) {
                Globals::noteConnectivity(r);
                // A join that failed may come up on the new network.
                if (r != platform::ConnectivityResult::none)
                    detach(SipJoinModel::rejoinFailed(), QStringLiteral("rejoinFailed()"));
            });
    }
    startApp();
}

MyHomePage::~MyHomePage()
{
    streamSubscription.cancel();
    disconnect(connectivitySubscription);
}

void MyHomePage::startApp()
{
    // A page on screen begins its start steps after its first frame: their
    // first work (the network state, the set-up of the first secure request)
    // would otherwise hold that frame back. A page that is not shown begins
    // on the next turn, and one that has not painted soon begins anyway.
    QTimer::singleShot(0, this, [this] {
        if (!isVisible()) {
            beginStartSequence();
            return;
        }
        new FirstPaintWatcher(this, [this] { QTimer::singleShot(0, this, [this] { beginStartSequence(); }); });
        QTimer::singleShot(firstPaintBound, this, [this] { beginStartSequence(); });
    });
}

void MyHomePage::beginStartSequence()
{
    if (_startBegun)
        return;
    _startBegun = true;
    detach(_startSequence(), QStringLiteral("startApp()"));
}

QCoro::Task<void> MyHomePage::_startSequence()
{
    QPointer<MyHomePage> self(this);
    try {
        platform::Connectivity *c = platform::connectivity();
        Globals::noteConnectivity(c ? co_await c->checkConnectivity() : platform::ConnectivityResult::other);
        co_await Globals::initApp();
        print(QStringLiteral("854.1: Globals.initApp() done..."));
        co_await PushNotificationService::instance().registerNotification();
        print(QStringLiteral("854.2: PushNotificationService().registerNotification() done..."));
        try {
            co_await PushNotificationService::instance().checkForInitialMessage();
            print(QStringLiteral("854.3: PushNotificationService().checkForInitialMessage() done..."));
        } catch (const std::exception &e) {
            // A platform without push messages has no initial message: the
            // stored session is still restored.
            print(QStringLiteral("813: Exception ") + QString::fromUtf8(e.what()));
        }
        co_await _loadSessionIfNeeded();
        print(QStringLiteral("854.4: _loadSessionIfNeeded() done..."));
    } catch (const std::exception &e) {
        print(QStringLiteral("813: Exception ") + QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    starting = false;
    rebuild();
}

QCoro::Task<void> MyHomePage::_loadSessionIfNeeded()
{
    try {
        const QString id = Globals::session->sessionId;
        if (id.isEmpty() || id == QLatin1String("null")) {
            print(QStringLiteral("+++++316 Showing LoginPage..."));
            co_return;
        }
        print(QStringLiteral("+++++321 Do authenticateWithSavedSession..."));
        if (Globals::isOffline())
            co_return;
        co_await Globals::adoptRenewedSession(co_await authenticateWithSavedSession());
    } catch (const std::exception &e) {
        print(QStringLiteral("exception: ") + QString::fromUtf8(e.what()));
    }
}

MyHomePage::View MyHomePage::viewToBuild() const
{
    if (!starting && Globals::login.loggedIn && !Globals::session->sessionId.isEmpty())
        return View::shell;
    if (!starting && showLogin)
        return View::login;
    return View::welcome;
}

void MyHomePage::rebuild()
{
    _rebuild.request();
}

void MyHomePage::build()
{
    const View kind = viewToBuild();
    // A view of the same kind stays, with its state, as a rebuilt view does.
    if (_view && kind == _viewKind)
        return;
    QWidget *next = nullptr;
    switch (kind) {
    case View::shell:
        next = new HomePageWidget(this);
        break;
    case View::login:
        next = new LoginPage2(this);
        break;
    case View::welcome:
        next = new AskForLoginHotelBookingTemplate1(this);
        break;
    }
    if (_view) {
        layout()->removeWidget(_view);
        _view->deleteLater();
    }
    _view = next;
    _viewKind = kind;
    layout()->addWidget(next);
    next->show();
}

void MyHomePage::_attachStreamListener()
{
    if (streamSubscription)
        return;
    streamSubscription = Globals::app().mainStreamController.listen(
        [this](const QString &text) {
            print(QStringLiteral("+++++++++++++++++++ 968: main _attachStreamListener(data = ") + text +
                  QLatin1Char(')'));
            const QString action = BusMessage::parse(text).action();
            if (action == BusAction::main_reload || action == BusAction::main_loggedin) {
                starting = false;
                rebuild();
            } else if (action == BusAction::main_logout) {
                rebuild();
                detach(_doLogout(), QStringLiteral("_doLogout()"));
            } else if (action == BusAction::show_login) {
                showLogin = true;
                rebuild();
            }
        },
        [] { print(QStringLiteral("548: Some Error1")); });
}

QCoro::Task<void> MyHomePage::_doLogout()
{
    QPointer<MyHomePage> self(this);
    // Every account of this session stops at once (unregistered, its calls
    // ended), whatever of it still awaits an answer drops that answer, and
    // nothing of it starts again until the logout is over.
    Globals::beginLogout();
    // The shell stays on screen while the server is told (up to its
    // time-out); it takes no tap meanwhile, since a tap could only start
    // work of the session that is ending.
    if (_view && _viewKind == View::shell)
        _view->setEnabled(false);
    co_await Globals::endSession();
    if (!self)
        co_return;
    starting = false;
    rebuild();
}

void MyHomePage::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (_painted)
        return;
    _painted = true;
}
