/*
 * Shows the users of a join and keeps the list current. Loads start from the constructor, from bus
 * messages, when the app resumes, from "Try again" and after a detail or edit page reports a
 * change; they all go through _loadMoreHttp() to _load(). That coroutine pings the host, fetches
 * the users and stores them in Globals::more_users, which is shared beyond this page.
 * _buildListView() draws from that shared list, and _loadFailed tells it whether an empty list
 * means a failed load or simply no users.
 */
#include "app/widgets/mySipAccount/qvUsersPage.h"

#include "app/globals/bus.h"
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/directory.h"
#include "app/globals/joins.h"
#include "app/globals/process.h"
#include "app/globals/session.h"
#include "app/models/myPhone/extensionModel.h"
#include "app/models/myPhone/moreQvUsersModel.h"
#include "app/models/sessionModel.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/models/sip/sipModel.h"
#include "app/services/pbxApi.h"
#include "app/ui/components/draggableButtonColumn.h"
#include "app/ui/components/floatingButton.h"
#include "app/ui/components/listParts.h"
#include "app/ui/components/networkAvatar.h"
#include "app/ui/components/phoneGlyph.h"
#include "app/ui/pageResult.h"
#include "app/ui/snackBar.h"
#include "app/utils/pictureAddress.h"
#include "app/widgets/mySipAccount/adminAddUserPage.h"
#include "app/widgets/mySipAccount/adminEditUserPage.h"
#include "app/widgets/mySipAccount/adminParts.h"
#include "app/widgets/mySipAccount/qvUserDetailPage.h"
#include "app/zeph_kit_core/components/buttons/zk_buttons.h"
#include "base/async.h"
#include "base/console.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kUsersMaxWidth = 430;
// Characters of the extension line kept before the dots, so a shortened line is 33 long.
constexpr int kUsersSubtitleLength = 30;

} // namespace

QvUsersPage::QvUsersPage(std::shared_ptr<SipJoinModel> join, std::shared_ptr<SipModel> sip, QWidget *parent)
    : QWidget(parent)
{
    Q_UNUSED(sip);
    setObjectName(QStringLiteral("QvUsersPage"));
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(adminParts::appBar(this));
    auto *body = new QHBoxLayout();
    // This also sets _list, the layout that _buildListView() inserts cards into, so it has to come
    // before the first build.
    QWidget *list = listParts::scrollingColumn(this, &_list, 90);
    list->setMaximumWidth(kUsersMaxWidth);
    body->addWidget(list, 1);
    body->addStretch(0);
    column->addLayout(body, 1);
    _buttons = new DraggableButtonColumn(this, 10, 10);
    _buildFloatingActionButtons();

    // Where there is no lifecycle object the page works without it and just does not reload on
    // resume.
    if (platform::AppLifecycle *lifecycle = platform::appLifecycle()) {
        _lifecycleConnection =
            connect(lifecycle, &platform::AppLifecycle::stateChanged, this,
                    [this](platform::AppLifecycleState state) { didChangeAppLifecycleState(state); });
    }
    _attachStreamListener();
    _sipj = join ? std::move(join) : SipJoinModel::init();
    // A join with a host name loads at once; without one, the first load is put off by
    // joinsPageDelay.
    if (!_sipj->hostname.isEmpty())
        _loadMoreHttp();
    else
        _showJoinsPage();
    // The load started above pauses at its first await, so this draws the list as it stands in
    // Globals::more_users and the page is not blank while the host is being pinged.
    _buildListView();
}

QvUsersPage::~QvUsersPage()
{
    disconnect(_lifecycleConnection);
    // The listener holds a plain pointer to this page, so it has to be cancelled before the page
    // is gone.
    _mainSubscription.cancel();
}

QString QvUsersPage::titleOf(const QvUserModel &user)
{
    // The username is compared first, so the signed-in user is "Me" even when a name is set.
    if (user.username == Globals::session->user.username)
        return QStringLiteral("Me");
    return user.name.isEmpty() ? QStringLiteral("Unknown") : user.name;
}

// Joins the extension numbers, each followed by a space that counts towards the limit. Seven
// three-digit numbers take 28 characters and are shown whole; with 101 to 108 there are 32, and
// the line is cut within the last number to "101 102 103 104 105 106 107 10...". A user without
// extensions gives an empty line, for which _buildRow() adds no subtitle.
QString QvUsersPage::extensionsLine(const QvUserModel &user)
{
    QString line;
    for (const ExtensionModel &e : user.extens)
        line += e.number + QLatin1Char(' ');
    if (line.size() > kUsersSubtitleLength)
        line = line.left(kUsersSubtitleLength) + QStringLiteral("...");
    return line;
}

void QvUsersPage::_showJoinsPage()
{
    QTimer::singleShot(joinsPageDelay, this, [this] { _loadMoreHttp(); });
}

void QvUsersPage::_loadMoreHttp()
{
    // The host pinged is the selected join's at this moment, the list the page's join's.
    detach(_load(Globals::sipjoinSelected->hostname), QStringLiteral("_loadMoreHttp()"));
}

// Pings the host, then replaces the shared list with a fresh one. The host is passed by value, so
// selecting another join during the load does not change which host is pinged.
QCoro::Task<void> QvUsersPage::_load(QString host)
{
    QPointer<QvUsersPage> self(this);
    // Lets the caller finish first; the constructor, for one, still has its list to build when it
    // starts a load.
    co_await nextTurn();
    if (!self)
        co_return;
    const bool reachable = co_await pbxApi::reachable(host);
    if (!self)
        co_return;
    if (!reachable) {
        SnackBar::show(this, QStringLiteral("502: No network connection!"));
        // Users already loaded stay on display when the ping fails; the failure card is meant only
        // for a page with nothing to show.
        _loadFailed = Globals::more_users.items.empty();
        rebuild();
        co_return;
    }
    // The old rows are dropped only after the host has answered. _loadFailed keeps its value until
    // the fetch ends, so a failure card from the last attempt stays until the new outcome is
    // known.
    Globals::setMoreUsers({});
    rebuild();
    const std::optional<MoreQvUsersModel> page = co_await _sipj->getMoreUsers();
    if (!self)
        co_return;
    // No list is no empty list: the page says so and offers to try again.
    _loadFailed = !page;
    if (page)
        Globals::setMoreUsers(page->items);
    rebuild();
}

void QvUsersPage::_attachStreamListener()
{
    // A second call keeps the existing subscription, so a message is not handled twice.
    if (_mainSubscription)
        return;
    _mainSubscription = Globals::app().mainStreamController.listen([this](const QString &text) { _onMessage(text); });
}

// Sorts messages by what they make stale. The reload actions fetch the users again, the call and
// contact status actions only redraw the rows already held, and ami_aor_list_complete does both.
// Other actions are ignored.
void QvUsersPage::_onMessage(const QString &text)
{
    print(QStringLiteral("+++++++++++++++++++ 779: QvUserPage _attachStreamListener(data = ") + text +
          QLatin1Char(')'));
    const QString action = BusMessage::parse(text).action();
    if (action == BusAction::reload || action == BusAction::reload_extensions) {
        _loadMoreHttp();
    } else if (action == BusAction::more_extensions_200 || action == BusAction::hold || action == BusAction::unhold ||
               action == BusAction::on_ami_coreshowchannelscomplete || action == BusAction::contact_status) {
        rebuild();
    } else if (action == BusAction::ami_aor_list_complete) {
        rebuild();
        _loadMoreHttp();
    }
}

void QvUsersPage::didChangeAppLifecycleState(platform::AppLifecycleState state)
{
    _lastState = state;
    rebuild();
    // Each state change redraws, but only a return to the foreground fetches, as the users may
    // have changed while the app was away.
    if (state == platform::AppLifecycleState::resumed) {
        print(QStringLiteral("QvUserPage: app resumed"));
        _loadMoreHttp();
    }
}

void QvUsersPage::rebuild()
{
    _rebuild.request();
}

void QvUsersPage::_buildFloatingActionButtons()
{
    _buttons->setButtons({
        new FloatingButton(PhoneGlyph::search, tr("Search"),
                           [] { detach(Globals::handleDisplaySearchExtension(), QStringLiteral("search")); }),
        new FloatingButton(PhoneGlyph::add, tr("Add"),
                           [] {
                               // The selected join is read at the tap, not when the button is
                               // made, so the add page gets the one selected at that moment.
                               detach(pageResult::open(new AdminAddUserPage(Globals::sipjoinSelected)),
                                      QStringLiteral("AdminAddUserPage"));
                           }),
    });
}

// Replaces the cards from the last build with either the failure card or one card for each user.
// Only widgets noted in _cards and _failedCard are removed, so anything else in the column stays.
void QvUsersPage::_buildListView()
{
    for (QWidget *card : std::as_const(_cards)) {
        // Hidden at once because deleteLater() removes the card only after control returns to the
        // event loop.
        card->hide();
        card->deleteLater();
    }
    _cards.clear();
    if (_failedCard) {
        _failedCard->hide();
        _failedCard->deleteLater();
        _failedCard = nullptr;
    }
    // Both conditions are needed: an empty list after a successful load shows no failure, and a
    // failed load with users still held shows those users.
    if (_loadFailed && Globals::more_users.items.empty()) {
        _failedCard = adminParts::card(nullptr);
        _failedCard->setObjectName(QStringLiteral("usersLoadFailed"));
        auto *column = new QVBoxLayout(_failedCard);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(12);
        QLabel *text = adminParts::plainLabel(tr("The users could not be loaded."), 16, _failedCard);
        text->setObjectName(QStringLiteral("usersLoadFailedText"));
        text->setWordWrap(true);
        column->addWidget(text);
        auto *again = new ZKButton(
            ZKButtonStyle::style1, tr("Try again"), [this] { _loadMoreHttp(); }, {}, _failedCard);
        again->setObjectName(QStringLiteral("usersTryAgain"));
        column->addWidget(again);
        _list->insertWidget(0, _failedCard);
        return;
    }
    int at = 0;
    for (const QvUserModel &user : Globals::more_users.items) {
        QWidget *card = _buildRow(user);
        // Counting up from 0 keeps the list's order and puts the new cards ahead of whatever is
        // still in the column, such as old cards waiting to be deleted.
        _list->insertWidget(at++, card);
        _cards << card;
    }
}

QWidget *QvUsersPage::_buildRow(const QvUserModel &user)
{
    QWidget *card = adminParts::card(nullptr);
    card->setProperty("username", user.username);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 4, 10);
    row->setSpacing(12);
    auto *avatar = new NetworkAvatar(56, card);
    avatar->setAddress(user.username.isEmpty() ? pictureAddress::noImage() : pictureAddress::ofUser(user.username));
    row->addWidget(avatar);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto *title = adminParts::plainLabel(titleOf(user), 25, card);
    title->setObjectName(QStringLiteral("userTitle"));
    texts->addWidget(title);
    const QString numbers = extensionsLine(user);
    if (!numbers.isEmpty()) {
        auto *subtitle = adminParts::plainLabel(numbers, 15, card);
        subtitle->setObjectName(QStringLiteral("userExtensions"));
        texts->addWidget(subtitle);
    }
    row->addLayout(texts, 1);
    // The handler keeps its own copy of the user, because the reference points into the shared
    // list, which a load can replace while the row is still on screen.
    QAbstractButton *info = adminParts::iconButton(
        PhoneGlyph::info, tr("Info"), [this, user] { detach(_showDetail(user), QStringLiteral("QvUserDetailPage")); },
        card);
    info->setObjectName(QStringLiteral("userInfo"));
    row->addWidget(info);
    return card;
}

// Opens the detail page and acts on how it closed: "reload" loads the list again, "edit" opens the
// edit form for the same user, and closing without a result changes nothing.
QCoro::Task<void> QvUsersPage::_showDetail(QvUserModel user)
{
    QPointer<QvUsersPage> self(this);
    // A copy of the pointer held here gives the detail and edit pages the same join and keeps it
    // alive across both awaits.
    const std::shared_ptr<SipJoinModel> join = _sipj;
    const std::optional<QString> result = co_await pageResult::open(new QvUserDetailPage(user, join));
    if (!self || !result)
        co_return;
    if (*result == QLatin1String("reload")) {
        _loadMoreHttp();
    } else if (*result == QLatin1String("edit")) {
        const std::optional<QString> edited = co_await pageResult::open(new AdminEditUserPage(join, user));
        // The page is checked again because it may have closed while the edit form was open. An
        // empty result never equals "reload", so a cancelled edit does not start a load.
        if (self && edited == QStringLiteral("reload"))
            _loadMoreHttp();
    }
}
