// The joins page's actions: selecting a join, its menu, the join request.
#include "app/widgets/mySipAccount/mySIPJoinsPage.h"

#include "app/globals/bus.h"
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/httpAnswer.h"
#include "app/globals/join_status.h"
#include "app/globals/joins.h"
#include "app/globals/logger.h"
#include "app/globals/process.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/models/sip/sipModel.h"
#include "app/services/pbxApi.h"
#include "app/ui/components/spacing.h"
#include "app/zeph_kit_core/components/buttons/zk_buttons.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "app/zeph_kit_core/theme/kit_fonts.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "base/async.h"
#include "base/console.h"
#include "base/json_read.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Height in pixels asked for the join menu; joinSheetFraction() turns it into the share of the
// screen that the bottom sheet takes.
constexpr int kJoinMenuHeight = 100;

// Turns a wanted pixel height into the fraction showBottomSheet() is given, measured against the
// navigator or, without one, the page's window. At 800 pixels a height of 100 gives 0.125; at 3000
// it gives 0.033, which is raised to 0.05. The floor of 1 keeps the division valid while the
// widget has no height yet, and the cap of 0.9 leaves part of the page visible above a tall sheet.
double joinSheetFraction(const QWidget *page, int height)
{
    const ZKNavigator *navigator = ZKNavigator::of(page);
    const int available = std::max(1, navigator ? navigator->height() : page->window()->height());
    return std::clamp(double(height) / available, 0.05, 0.9);
}

// The user administers the selected join: the PBX users pages are theirs.
bool administers(const std::shared_ptr<SipJoinModel> &join)
{
    const std::shared_ptr<SipJoinModel> &selected = Globals::sipjoinSelected;
    // The empty check comes before the comparison so that two joins without a host name do not
    // count as the same one.
    if (!selected || selected->hostname.isEmpty() || selected->hostname != join->hostname)
        return false;
    const QString admin = QStringLiteral("admin");
    // The row and the selection can be two separate records of one host, so the admin role on
    // either of them is enough.
    return join->roleId == admin || selected->roleId == admin;
}

// Plain text format makes Qt show markup characters in the text as they are instead of
// interpreting them.
QLabel *joinSheetLabel(const QString &text, double size, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(ZKFonts::text(size, 500));
    return label;
}

} // namespace

QCoro::Task<void> MySIPJoinsPage::_onTapShowExtensions(std::shared_ptr<SipJoinModel> join)
{
    // The page can be destroyed while a coroutine is suspended. The guarded pointer turns null
    // then, so it is tested after an await and before the page is touched again; the other
    // coroutines here follow the same pattern.
    QPointer<MySIPJoinsPage> self(this);
    _showSnackBar(QStringLiteral("Loading..."));
    JoinSelect how;
    how.from = QStringLiteral("from _onTapShowExtensions 2145:");
    how.approve = false;
    how.registration = JoinSelect::Registration::awaited;
    // The await is evaluated before self, so the pointer is tested with its value after the join
    // attempt, not before it.
    if (co_await Globals::joinAndSelect(std::move(join), std::move(how)) == JoinSelected::unavailable && self)
        _showSnackBar(QStringLiteral("2419: Selected server is NOT available!"));
}

// Decides which menu the row gets: ping the host, make sure the join's user is there, reload the
// joins, then open the menu. A host that does not answer skips the later steps and gets the short
// menu; a join that is not usable gets no menu.
QCoro::Task<void> MySIPJoinsPage::_onTapShowMoreMenu(std::shared_ptr<SipJoinModel> join)
{
    QPointer<MySIPJoinsPage> self(this);
    const bool reachable = co_await pbxApi::reachable(join->hostname);
    join->pingOK = reachable;
    if (!reachable) {
        // The record is updated even if the page is gone, since it is shared; only opening the
        // menu needs the page.
        join->connected = false;
        if (self)
            _openMenu(join, false);
        co_return;
    }
    Logger::appendLogs(QStringLiteral("MySIPJoinsPage: getMyQvUserIfNeeded() start ") + join->hostname);
    const bool usable = co_await join->getMyQvUserIfNeeded(false, false);
    Logger::appendLogs(QStringLiteral("MySIPJoinsPage: getMyQvUserIfNeeded() end ") + join->hostname);
    if (!usable || !self)
        co_return;
    co_await SipJoinModel::loadFromHttpOrLocal();
    // The reload may have put a new record under the row's host name; that is
    // the one the join operations read and write from now on (its keys, its
    // accounts), so the menu and its actions work on it.
    if (const std::shared_ptr<SipJoinModel> *held = Globals::sip_joins.find(join->hostname); held && *held)
        join = *held;
    if (self)
        _openMenu(join, true);
}

// Builds the button row for one of three cases: an unreachable host offers only Remove, an
// approved join offers Disconnect and, for its administrator, Users, and a join in another status
// offers Connect and Remove.
void MySIPJoinsPage::_openMenu(const std::shared_ptr<SipJoinModel> &join, bool reachable)
{
    // An earlier menu is closed first because _menuSheet can refer to only one sheet at a time.
    _closeMenu();
    auto *content = new QWidget();
    content->setObjectName(QStringLiteral("joinMenu"));
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    row->addStretch(1);
    const auto button = [this, content, row](const QString &title, std::function<QCoro::Task<void>()> action) {
        auto *b = new QPushButton(title, content);
        b->setFont(ZKFonts::text(16, 600));
        // The coroutine is created at the click, not while the menu is built. The action is copied
        // into the connection because the helper's own arguments are gone by then. Closing the
        // menu can destroy the button and this closure, so the actions take their join by value
        // and keep it alive themselves.
        connect(b, &QPushButton::clicked, this, [action, title] { detach(action(), title); });
        row->addWidget(b);
    };
    if (!reachable) {
        // The host did not answer the ping, so false makes _remove() skip the disconnect request.
        button(QStringLiteral("Remove"), [this, join] { return _remove(join, false); });
    } else if (join->status == JoinStatus::approved) {
        if (administers(join))
            button(QStringLiteral("Users"), [this] { return _showUsers(); });
        button(QStringLiteral("Disconnect"), [this, join] { return _disconnect(join); });
    } else {
        button(QStringLiteral("Connect"), [this, join] { return _connect(join); });
        button(QStringLiteral("Remove"), [this, join] { return _remove(join, true); });
        row->addWidget(new HorizontalSpacing(20, content));
    }
    row->addStretch(1);
    _menuSheet = content;
    NavigationService::instance().showBottomSheet(this, content, joinSheetFraction(this, kJoinMenuHeight));
}

void MySIPJoinsPage::_closeMenu()
{
    // With no menu open this does nothing, so the actions can call it without checking first.
    if (_menuSheet)
        NavigationService::instance().closePopup(_menuSheet);
}

// Sends the join request and reports whether it ended with 200; another result shows a message and
// gives false. On success the join is selected here only if it already has an extension, while
// _connect() goes on to select it in either case.
QCoro::Task<bool> MySIPJoinsPage::_retryJoin(std::shared_ptr<SipJoinModel> join)
{
    QPointer<MySIPJoinsPage> self(this);
    const int result = co_await join->join(QStringLiteral("from _retryJoin() 676:"), false);
    if (result != 200) {
        if (self)
            _showSnackBar(QStringLiteral("Join failed!"));
        co_return false;
    }
    if (std::shared_ptr<SipModel> first = join->getFirstAvailableExtension();
        first && !join->getAllExtensions().empty())
        Globals::selectJoinAndAccount(join, first, true);
    co_return true;
}

QCoro::Task<void> MySIPJoinsPage::_connect(std::shared_ptr<SipJoinModel> join)
{
    QPointer<MySIPJoinsPage> self(this);
    // Once joined, the join is selected with its first account below. A
    // shell build before that must not mark the join not connected for want
    // of an account: the menu would stay open over the shell's bottom menu.
    ++join->selectionsUnderWay;
    // The guard lowers the count on every way out, the early co_return included, and its copy of
    // the pointer keeps the record alive until then. A count rather than a flag lets attempts
    // overlap: two of them go 1, 2, 1, 0, and the mark ends only with the last.
    const auto done = qScopeGuard([join] { --join->selectionsUnderWay; });
    const bool joined = co_await _retryJoin(join);
    if (joined) {
        // The account may be null when the join has no available extension. The join is still
        // selected, but reload_extensions is posted only when there is an account.
        std::shared_ptr<SipModel> first = join->getFirstAvailableExtension();
        Globals::selectJoinAndAccount(join, first, false);
        if (first)
            Globals::app().mainStreamController.post(busMessage(BusAction::reload_extensions));
    }
    // Selecting and the message above concern the whole application, so they happen even if the
    // page has closed; what follows needs the page.
    if (!self)
        co_return;
    // The menu's ping already marked the join connected: only a join that
    // worked closes the menu and announces itself.
    if (joined && join->connected) {
        _closeMenu();
        Globals::app().mainStreamController.post(busMessage(BusAction::joined));
    }
    // The join's row moves to the group of its new status.
    rebuild();
}

QCoro::Task<void> MySIPJoinsPage::_showUsers()
{
    // The call records page opens the users list for the selected join.
    _closeMenu();
    Globals::app().mainStreamController.post(busMessage(BusAction::show_users));
    // Nothing is awaited here; this makes the function a coroutine, so it returns the task type
    // the menu's button helper expects.
    co_return;
}

QCoro::Task<void> MySIPJoinsPage::_remove(std::shared_ptr<SipJoinModel> join, bool disconnectFirst)
{
    QPointer<MySIPJoinsPage> self(this);
    _closeMenu();
    // The result of the disconnect is not looked at: the join is removed either way.
    if (disconnectFirst)
        co_await join->disconnect();
    co_await join->remove();
    if (self)
        rebuild();
}

QCoro::Task<void> MySIPJoinsPage::_disconnect(std::shared_ptr<SipJoinModel> join)
{
    QPointer<MySIPJoinsPage> self(this);
    _closeMenu();
    // Another join is selected only if the disconnect succeeded, and before reload is posted,
    // because a listener such as QvUsersPage reads the selected join's host on that message. The
    // reload itself goes out in both cases.
    if (co_await join->disconnect())
        Globals::selectLastApprovedJoin();
    Globals::app().mainStreamController.post(busMessage(BusAction::reload));
    if (self)
        rebuild();
}

void MySIPJoinsPage::_BSMAddWithTextInput()
{
    // The default host is filled in only while there are no joins; otherwise the field opens with
    // the text left from the last time.
    if (Globals::sip_joins.empty())
        _hostnameText = Globals::defaultJoinHostname;
    QTimer::singleShot(requestSheetDelay, this, [this] { _openRequestSheet(); });
}

void MySIPJoinsPage::_openRequestSheet()
{
    // Two quick taps start two timers; the second one finds the sheet open and stops here.
    if (_requestSheet)
        return;
    auto *content = new QWidget();
    content->setObjectName(QStringLiteral("joinRequestSheet"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new VerticalSpacing(content));
    column->addWidget(new VerticalSpacing(content));

    auto *form = new QWidget(content);
    auto *fields = new QVBoxLayout(form);
    fields->setContentsMargins(15, 0, 15, 0);
    fields->setSpacing(4);
    fields->addWidget(joinSheetLabel(QStringLiteral("Hostname"), 14, form));
    auto *field = new QLineEdit(_hostnameText, form);
    field->setObjectName(QStringLiteral("joinHostname"));
    field->setPlaceholderText(QStringLiteral("Hostname/domain (e.g., pbx.quorvel.invalid)"));
    field->setFont(ZKFonts::text(16, 500));
    field->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #9E9E9E; border-radius: 4px; padding: 10px; }"));
    // Each edit is copied to the page, so the text outlives the sheet and _submitJoinRequest() can
    // read it without the field.
    connect(field, &QLineEdit::textChanged, this, [this](const QString &text) { _hostnameText = text; });
    connect(field, &QLineEdit::returnPressed, this, [this] { _submitJoinRequest(); });
    fields->addWidget(field);
    auto *error = joinSheetLabel(QString(), 12, form);
    error->setObjectName(QStringLiteral("joinHostnameError"));
    error->setStyleSheet(QStringLiteral("color: %1;").arg(ZKPalette::css(ZKPalette::red)));
    error->hide();
    fields->addWidget(error);
    auto *note =
        joinSheetLabel(QStringLiteral("Enter your provider's hostname/domain, or contact your admin."), 12, form);
    note->setStyleSheet(QStringLiteral("color: #757575;"));
    fields->addWidget(note);
    column->addWidget(form);

    column->addWidget(new VerticalSpacing(content));
    auto *submit = new ZKButton(
        ZKButtonStyle::style1, QStringLiteral("Submit Join Request"), [this] { _submitJoinRequest(); }, {}, content);
    submit->setObjectName(QStringLiteral("submitJoinRequest"));
    column->addWidget(submit);
    column->addWidget(new VerticalSpacing(content));

    _hostname = field;
    _requestError = error;
    _requestSheet = content;
    // The size hint is read after all widgets are in the column, so it covers the whole form. A
    // hint of 276 plus 24 on an 800 pixel navigator gives 0.375.
    NavigationService::instance().showBottomSheet(this, content,
                                                  joinSheetFraction(this, content->sizeHint().height() + 24));
    field->setFocus(Qt::OtherFocusReason);
}

void MySIPJoinsPage::_submitJoinRequest()
{
    // An empty string means the host name is acceptable. Otherwise the text is shown under the
    // field and the sheet stays open for a correction.
    const QString problem = validateHostname(_hostnameText);
    if (!problem.isEmpty()) {
        if (_requestError) {
            _requestError->setText(problem);
            _requestError->show();
        }
        return;
    }
    if (_requestSheet)
        NavigationService::instance().closePopup(_requestSheet);
    // The request starts in a later turn of the event loop, after the click or key handler has
    // returned. The timer is bound to the page and does not fire once the page is destroyed.
    QTimer::singleShot(0, this, [this] {
        _hostnameText = _hostnameText.trimmed();
        detach(_requestToJoin(), QStringLiteral("httpRequestToJoin()"));
    });
}

QCoro::Task<void> MySIPJoinsPage::_requestToJoin()
{
    QPointer<MySIPJoinsPage> self(this);
    const Json result = co_await SipJoinModel::httpRequestToJoin(_hostnameText);
    if (!self)
        co_return;
    const int status = common::statusOf(result);
    if (status == 200) {
        const auto data = result.find("data");
        // The answer's shape is checked step by step, so a missing or differently typed data or
        // message shows nothing instead of throwing. A 200 with data.message "Sent" shows "Sent".
        if (data != result.end() && data->is_object()) {
            const auto message = data->find("message");
            if (message != data->end() && message->is_string())
                _showSnackBar(qs(message->get<std::string>()));
        }
    } else if (status != 500) {
        _showSnackBar(QStringLiteral("Sorry, we couldn\u2019t process your request. Please try again later"));
    }
}
