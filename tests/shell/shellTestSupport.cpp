/*
 * Puts the app's globals and platform services into a known state for shell tests and records what
 * the shell does as plain strings. The fakes are handed over to the platform setters, and the
 * returned Fakes keeps bare pointers to them, which are good only while the platform holds those
 * objects. Session, joins and accounts are written straight into Globals, so signedIn(), which
 * resets the globals, belongs before addJoin() and select(). Delays, factories and environment
 * variables set here stay in force until something sets them again.
 */
#include "tests/shell/shellTestSupport.h"

#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/generic_components/hotel_errors.h"

#include "app/globals/globals.h"
#include "app/homePage.h"
#include "app/models/QvInboxModel.h"
#include "app/models/loginModel.h"
#include "app/models/qvContactModel.h"
#include "app/models/sessionModel.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/models/sip/sipModel.h"
#include "app/ui/snackBar.h"
#include "app/widgets/action_button.h"
#include "app/widgets/myPhone/extensionsGridView.h"
#include "app/widgets/mySipAccount/mySIPJoinsPage.h"
#include "app/zeph_kit_core/components/buttons/zk_buttons.h"
#include "app/zeph_kit_core/extensions/widget_extension/gesture_extension.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "platform/network/fake_network.h"
#include "platform/permissions/fake_permissions.h"
#include "platform/webview/fake_web_view.h"
#include "platform/window/fake_window.h"
#include "tests/support/task_wait.h"

#include <QAbstractButton>
#include <QLabel>

namespace shelltest {

// Resets first, because the reset would otherwise undo the sign-in. signIn() alone keeps the state
// that is already there.
void signedIn()
{
    Globals::resetForTests();
    signIn();
}

// The session gets its id and user before it is assigned to Globals::session, so code reading the
// global does not meet a half-filled one.
void signIn()
{
    Globals::bookingUrl = QStringLiteral("https://booking.example.test/start");
    auto session = SessionModel::init();
    session->sessionId = QStringLiteral("s-1");
    session->user.username = QStringLiteral("ann");
    session->user.fullName = QStringLiteral("Ann Example");
    Globals::session = session;
    Globals::login.loggedIn = true;
    // The directory's own start without a join (the default join, the reload
    // of the joins) is not the shell's to test.
    ExtensionsGridView::joinsPageDelay = std::chrono::hours(1);
}

// The caller's unique_ptr holds the navigator, and the returned shell is only for looking at.
// NavigationService gets a bare pointer, so the navigator must outlive navigation through the
// service. It is bound before show(), so code that runs while the window appears can already
// navigate.
HomePageWidget *showShell(std::unique_ptr<ZKNavigator> &navigator)
{
    auto *shell = new HomePageWidget();
    navigator = std::make_unique<ZKNavigator>(shell);
    navigator->resize(1000, 800);
    NavigationService::instance().bind(navigator.get());
    navigator->show();
    return shell;
}

// Adds one join and one account per extension, tied together by the host name. With host
// "pbx.example" and extensions 1000 and 1001, sip_joins gains one entry and sips two. A second
// call with the same host replaces the join but appends its accounts again.
std::shared_ptr<SipJoinModel> addJoin(const QString &host, const QStringList &extensions, bool connected,
                                      const QString &status)
{
    auto join = std::make_shared<SipJoinModel>(host, status);
    join->name = QStringLiteral("PBX ") + host;
    join->connected = connected;
    Globals::sip_joins.insert(host, join);
    for (const QString &ext : extensions) {
        auto sip = std::make_shared<SipModel>();
        sip->sip_server = host;
        sip->auth_user = ext;
        Globals::sips.push_back(sip);
    }
    return join;
}

// Returns the first match in the order the accounts were added, or null. An empty extension
// matches any account of the host.
std::shared_ptr<SipModel> account(const QString &host, const QString &extension)
{
    for (const auto &sip : Globals::sips) {
        if (sip->sip_server == host && (extension.isEmpty() || sip->auth_user == extension))
            return sip;
    }
    return nullptr;
}

// The join must not be null. If it has no matching account, the join is still selected and
// sipSelected keeps its former value.
void select(const std::shared_ptr<SipJoinModel> &join, const QString &extension)
{
    Globals::sipjoinSelected = join;
    if (auto sip = account(join->hostname, extension))
        Globals::sipSelected = sip;
}

// Waits until the join has failed and the joins page, if the shell has one, has finished loading;
// gives up with false after 20 seconds. Only then does it set the status back and select the join,
// since a selection made earlier could be overwritten by the failure or by the page.
bool settleUnreachableJoin(HomePageWidget *shell, const std::shared_ptr<SipJoinModel> &join)
{
    auto *joins = shell->findChild<MySIPJoinsPage *>();
    // The ping's failure takes a moment, more on a loaded machine.
    if (!QTest::qWaitFor(
            [&] { return join->status == QLatin1String("DISCONNECTED") && (!joins || !joins->isLoading()); }, 20000))
        return false;
    // A build of the joins page already on its way may still drop the selection.
    testsupport::expectQuietFor(std::chrono::milliseconds(50));
    join->status = QStringLiteral("APPROVED");
    select(join);
    return true;
}

// Listens to the app's streams and files each text under a short stream name. The callbacks keep a
// pointer to this log, so it must stay at its address while they are subscribed.
StreamLog::StreamLog()
{
    Globals::Bus &app = Globals::app();
    const std::pair<const char *, BroadcastStream *> streams[] = {
        {"main", &app.mainStreamController},         {"extensions", &app.extensionsStreamController},
        {"chat", &app.chatStreamController},         {"chatInbox", &app.chatInboxStreamController},
        {"campaign", &app.campaignStreamController}, {"dialpad", &app.dialpadStreamController},
        {"contacts", &app.contactsStreamController}, {"home", &app.homeStreamController},
        {"call", &app.callStreamController},         {"account", &app.accountStreamController},
        {"joins", &app.joinsStreamController},       {"bookings", &app.bookingsStreamController},
    };
    for (const auto &[name, stream] : streams) {
        const QString key = QString::fromLatin1(name);
        // The key is captured by copy because the loop's own variable is gone by the time a text
        // arrives.
        _subscriptions.push_back(stream->listen([this, key](const QString &text) { _texts[key].append(text); }));
    }
}

// Gives lines such as "chat: hello", grouped by stream and in order of arrival within each. The
// order between different streams cannot be read from the result.
QStringList StreamLog::all() const
{
    QStringList out;
    for (auto it = _texts.begin(); it != _texts.end(); ++it) {
        for (const QString &text : it.value())
            out << it.key() + QStringLiteral(": ") + text;
    }
    return out;
}

// Each call becomes one line that starts with a word for the action, so a test can compare whole
// lines. Passing all the strings to one arg() call fills the places in a single pass, so a "%1"
// inside an argument is left as it is.
void FakeCallWindows::openOutgoing(const QString &uuid, const QString &sipServer, const QString &sipAuthUser,
                                   const QString &callId)
{
    calls << QStringLiteral("outgoing %1 %2 %3 %4").arg(uuid, sipServer, sipAuthUser, callId);
}

void FakeCallWindows::openIncoming(const QString &uuid)
{
    calls << QStringLiteral("incoming ") + uuid;
}

void FakeCallWindows::minimize(const QString &uuid)
{
    calls << QStringLiteral("minimize ") + uuid;
}

void FakeCallWindows::maximize(const QString &uuid)
{
    calls << QStringLiteral("maximize ") + uuid;
}

void FakeCallWindows::remove(const QString &uuid)
{
    calls << QStringLiteral("remove ") + uuid;
}

// A QCoro::Task starts running when called, so the line is recorded even before the caller awaits
// it. The co_return makes this a coroutine, and there is nothing in it to wait for.
QCoro::Task<void> FakeCallWindows::startAttendedTransfer(QString uuid, QString target)
{
    calls << QStringLiteral("transfer %1 %2").arg(uuid, target);
    co_return;
}

void FakeCallWindows::redial()
{
    calls << QStringLiteral("redial");
}

// Each request to the factory makes a new fake, which the requester owns. FakeCallWindows::last
// points to the newest one and is valid only as long as that owner keeps it.
void useFakeCallWindows()
{
    callWindows::setFactory([](QWidget *) {
        auto fake = std::make_unique<FakeCallWindows>();
        FakeCallWindows::last = fake.get();
        return fake;
    });
}

Fakes useFakePlatform()
{
    Fakes fakes;
    useFakeCallWindows();
    auto web = std::make_unique<platform::FakeWebViewFactory>();
    // The pointer is taken before the move, because the unique_ptr is null afterwards. The other
    // fakes below follow the same order.
    fakes.web = web.get();
    platform::setWebViewFactory(std::move(web));
    auto permissions = std::make_unique<platform::FakePermissions>();
    fakes.permissions = permissions.get();
    platform::setPermissions(std::move(permissions));
    auto window = std::make_unique<platform::FakeWindowManager>();
    fakes.window = window.get();
    platform::setWindowManager(std::move(window));
    auto lifecycle = std::make_unique<platform::FakeAppLifecycle>();
    fakes.lifecycle = lifecycle.get();
    platform::setAppLifecycle(std::move(lifecycle));
    // Set in every case, while an API address that is already in the environment is kept, so that
    // a run against a simulator still reaches it.
    qputenv("QUORVEL_UPLOADS_URL", "https://127.0.0.1:1");
    // The hosted joins page loads the joins as it is made: without a simulator
    // the central API is a closed loopback port too.
    if (!qEnvironmentVariableIsSet("QUORVEL_API_URL"))
        qputenv("QUORVEL_API_URL", "https://127.0.0.1:1");
    return fakes;
}

// Adds to useFakePlatform() what a test of the whole start needs: a fake for keeping the screen
// awake, which only this function fills in, a start delay of 50 ms, and a re-registration interval
// of an hour, longer than a test should last.
Fakes useFakePlatformForAStart()
{
    Fakes fakes = useFakePlatform();
    auto keepAwake = std::make_unique<platform::FakeKeepAwake>();
    fakes.keepAwake = keepAwake.get();
    platform::setKeepAwake(std::move(keepAwake));
    HomePageWidget::initDelay = std::chrono::milliseconds(50);
    HomePageWidget::reRegistrationInterval = std::chrono::hours(1);
    return fakes;
}

SnackLog::SnackLog()
{
    // The context object is the snack bar, not this log, so the connection does not end with the
    // log by itself. The destructor has to cut it, or the lambda would write to a destroyed
    // object.
    _connection =
        QObject::connect(&SnackBar::instance(), &SnackBar::shown, &SnackBar::instance(), [this](const QString &text) {
            // Texts are compared whole, so a message that merely contains one of these is still
            // recorded.
            static const QStringList pagesOwn{
                QStringLiteral("505.276: No network connection!"), QStringLiteral("503: No network connection!"),
                QStringLiteral("508: No network connection!"), QStringLiteral("No network connection!")};
            // The bookings page's load meets the same closed API port.
            if (!pagesOwn.contains(text) && text != hotelErrors::snackText())
                texts << text;
        });
}

// Disconnects before dismissing, so nothing sent during the dismissal reaches the log, and the bar
// does not stay up for the next test.
SnackLog::~SnackLog()
{
    QObject::disconnect(_connection);
    SnackBar::dismiss();
}

namespace {

// Tells whether a control shows no words of its own. The kit's button is asked first, because its
// title is not to be found through text().
bool iconOnly(const QWidget *w)
{
    // The kit's button paints its title itself.
    if (const auto *k = qobject_cast<const ButtonType1 *>(w))
        return k->title().isEmpty();
    if (const auto *b = qobject_cast<const QAbstractButton *>(w))
        return b->text().isEmpty();
    // Here the widget is the inner part of an ActionButton, so the parent is asked. A number
    // counts as words, and a title that is not set counts as empty. The cast gives null for a
    // widget without a parent.
    if (const auto *a = qobject_cast<const ActionButton *>(w->parentWidget())) {
        return !a->options().number && a->options().title.value_or(QString()).isEmpty();
    }
    // One label with text anywhere below is enough to count as words. A label showing only a
    // picture has an empty text, and a tap target with no labels counts as icon only.
    if (qobject_cast<const ZKTapTarget *>(w)) {
        for (const QLabel *l : w->findChildren<QLabel *>()) {
            if (!l->text().isEmpty())
                return false;
        }
        return true;
    }
    // Other widgets, such as input fields, are not judged here.
    return false;
}

} // namespace

// Lists the icon-only controls that have no tooltip, by object name or else by class name. The
// counter may be null; it is added to and not reset, so the caller starts it at 0. It lets a test
// tell "all have words" from "nothing was examined".
QStringList iconControlsWithoutWords(QWidget *view, int *examined)
{
    QStringList missing;
    for (QWidget *w : view->findChildren<QWidget *>()) {
        // isVisibleTo() asks whether the widget would show if the view did, so a view that is not
        // on screen can be examined. Qt::TabFocus is one bit that StrongFocus also contains, so
        // such widgets count, while those with ClickFocus alone are skipped.
        if (!w->isVisibleTo(view) || !(w->focusPolicy() & Qt::TabFocus) || !iconOnly(w))
            continue;
        if (examined)
            ++*examined;
        // The parent's tooltip is accepted as well, since the focusable widget can be the inner
        // part of a control that carries the tooltip itself.
        if (w->toolTip().isEmpty() && (!w->parentWidget() || w->parentWidget()->toolTip().isEmpty()))
            missing << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                  : w->objectName());
    }
    return missing;
}

} // namespace shelltest
