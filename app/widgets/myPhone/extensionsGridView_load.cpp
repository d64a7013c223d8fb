// The directory's loading, the move away from an unreachable PBX, the start
// without a join, and the emergency sheet.
#include "app/widgets/myPhone/extensionsGridView.h"

#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/directory.h"
#include "app/globals/httpAnswer.h"
#include "app/globals/join_status.h"
#include "app/globals/joins.h"
#include "app/globals/process.h"
#include "app/models/myPhone/moreExtensionsModel.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/models/sip/sipModel.h"
#include "app/services/hotelApi.h"
#include "app/services/pbxApi.h"
#include "app/ui/components/spacing.h"
#include "app/ui/snackBar.h"
#include "app/widgets/myPhone/extensionTileGrid.h"
#include "app/zeph_kit_core/components/buttons/zk_buttons.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "app/zeph_kit_core/theme/kit_fonts.h"
#include "base/async.h"
#include "base/console.h"
#include "base/endpoints.h"
#include "base/json_read.h"
#include "platform/launcher/url_launcher.h"

#include <QLabel>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The telephone address of an emergency number: only digits, "+", "*" and
// "#" may reach the system's telephone handler ("#" escaped, as a "tel"
// address needs); anything else gives none.
std::optional<QUrl> telAddress(const QString &number)
{
    static const QRegularExpression dialable(QStringLiteral("^[0-9+*#]+$"));
    if (!dialable.match(number).hasMatch())
        return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("tel"));
    // DecodedMode takes the number as plain text, so a "#" becomes part of the path instead of
    // starting a fragment: "*31#" ends up as "tel:*31%23".
    url.setPath(number, QUrl::DecodedMode);
    return url;
}

} // namespace

// The generation number is taken at the call, not when the timer fires. Two calls in one turn get,
// say, 4 and 5, and the load holding 4 gives up after its first wait. Without a join or its host
// name nothing starts.
void ExtensionsGridView::_loadMoreMyContactExtensionsHttp()
{
    const std::shared_ptr<SipJoinModel> join = Globals::sipjoinSelected;
    if (!join || join->hostname.isEmpty())
        return;
    const std::uint64_t generation = ++_loadGeneration;
    QTimer::singleShot(0, this, [this, generation, join] {
        detach(_load(generation, join), QStringLiteral("_loadMoreMyContactExtensionsHttp()"));
    });
}

// Asks whether the PBX answers, then fetches the page. The generation is checked after both waits,
// because the widget may be gone or a newer load may have begun. The join comes by value so that
// the suspended coroutine keeps it alive.
QCoro::Task<void> ExtensionsGridView::_load(std::uint64_t generation, std::shared_ptr<SipJoinModel> join)
{
    QPointer<ExtensionsGridView> self(this);
    const bool reachable = co_await pbxApi::reachable(join->hostname);
    // A newer load took over while this one waited: its answer is the one to show.
    if (!self || generation != _loadGeneration)
        co_return;
    if (!reachable) {
        co_await _moveToAnotherJoin(join);
        co_return;
    }
    // Empties the list and draws at once, so entries from an earlier load don't stand under this
    // join while its page is on the way.
    Globals::setMoreExtensions({});
    _buildBody();
    const std::optional<MoreExtensionsModel> page = co_await join->getMoreMyContactExtensions();
    if (!self || generation != _loadGeneration)
        co_return;
    // No page means the fetch failed, while a page with no items is a valid answer; both leave the
    // list empty, but only the failure gets a message.
    Globals::setMoreExtensions(page ? page->items : std::vector<ExtensionModel>());
    if (!page) {
        // An empty grid alone would read as a PBX without extensions.
        SnackBar::show(this, tr("The directory could not be loaded."));
    }
    _grid->askPicturesAgain();
    _buildBody();
}

QCoro::Task<void> ExtensionsGridView::_moveToAnotherJoin(std::shared_ptr<SipJoinModel> unreachable)
{
    QPointer<ExtensionsGridView> self(this);
    SnackBar::show(this, QStringLiteral("505.276: No network connection!"));
    // The list may hold a different object for this host than the one the load started with, so
    // both are marked. This must happen before the search below, which accepts only approved
    // joins.
    if (const auto *held = Globals::sip_joins.find(unreachable->hostname))
        (*held)->status = JoinStatus::disconnected;
    unreachable->status = JoinStatus::disconnected;
    try {
        co_await SipJoinModel::httpUpdateJoins();
    } catch (const std::exception &e) {
        // Without the central API there is no telling which join still works: the selection stays.
        print(QStringLiteral("505.277: ex= ") + QString::fromUtf8(e.what()));
        co_return;
    }
    if (!self)
        co_return;

    std::shared_ptr<SipJoinModel> replacement;
    // The loop runs to the end, so with several approved joins the last one in the list's order is
    // taken.
    for (const auto &[host, join] : Globals::sip_joins) {
        if (join->status == JoinStatus::approved)
            replacement = join;
    }
    if (!replacement) {
        Globals::clearJoinSelection();
        rebuild();
        co_return;
    }
    JoinSelect how;
    how.account = JoinSelect::Account::firstIfOther;
    co_await Globals::selectJoin(replacement, std::move(how));
}

void ExtensionsGridView::_showJoinsPage()
{
    QTimer::singleShot(joinsPageDelay, this,
                       [this] { detach(_startWithoutJoin(), QStringLiteral("_showJoinsPage()")); });
}

QCoro::Task<void> ExtensionsGridView::_startWithoutJoin()
{
    QPointer<ExtensionsGridView> self(this);
    if (Globals::sip_joins.empty())
        co_await _assignDefaultExtensionIfNeeded();
    // The directory load comes last because it reads the selected join when called; if none is
    // selected by then, it simply returns.
    co_await Globals::getNetworkInfoFuture();
    if (self)
        _loadMoreMyContactExtensionsHttp();
}

QCoro::Task<void> ExtensionsGridView::_assignDefaultExtensionIfNeeded()
{
    const QString host = Globals::defaultJoinHostname;
    // The null test must stand before the status is read, as the host may not be in the list. A
    // default join already marked disconnected is left as it is, with no new attempt and no
    // reload.
    if (const auto *held = Globals::sip_joins.find(host); held && (*held)->status == JoinStatus::disconnected)
        co_return;
    // Without a default host there is nothing to join: a join record with an
    // empty host name would only be reported back as a bogus entry.
    if (host.isEmpty()) {
        co_await _sipJoinsReload();
        co_return;
    }
    auto join = std::make_shared<SipJoinModel>(host, JoinStatus::approved);
    Globals::sip_joins.insert(host, join);
    co_await join->join(QStringLiteral("from _BSMAddWithTextInput() 924:"), false);
    co_await _sipJoinsReload();
}

QCoro::Task<void> ExtensionsGridView::_sipJoinsReload()
{
    co_await SipJoinModel::loadFromHttpOrLocal();
}

void ExtensionsGridView::_BSM911()
{
    if (_sheet)
        return;
    auto *content = new QWidget();
    content->setObjectName(QStringLiteral("emergencySheet"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 0, 20, 0);
    column->setSpacing(0);
    column->addWidget(new VerticalSpacing(content));
    auto *text = new QLabel(QStringLiteral("Front desk will be notified for quick response."), content);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setFont(ZKFonts::text(16, 500));
    column->addWidget(text);
    column->addWidget(new VerticalSpacing(content));
    auto *dial = new ZKButton(
        ZKButtonStyle::style1, QStringLiteral("Dial 911"), [this] { _onDial911(); }, {}, content);
    dial->setObjectName(QStringLiteral("dial911"));
    column->addWidget(dial);
    column->addWidget(new VerticalSpacing(content));
    _sheet = content;

    // The sheet asks for its content's height plus 24 as a share of the space: 176 + 24 in 800
    // gives 0.25. A result outside 0.1 to 0.7 is pulled to the nearer limit, and the minimum of 1
    // prevents a division by zero.
    const int available = std::max(1, ZKNavigator::of(this) ? ZKNavigator::of(this)->height() : window()->height());
    const double fraction = std::clamp(double(content->sizeHint().height() + 24) / available, 0.1, 0.7);
    NavigationService::instance().showBottomSheet(this, content, fraction);
}

void ExtensionsGridView::_onDial911()
{
    if (_sheet)
        NavigationService::instance().closePopup(_sheet);
    // Waits for the next turn of the event loop, since this runs inside the click of a button that
    // belongs to the sheet being closed.
    QTimer::singleShot(0, this, [this] {
        // The page is passed as a parameter, not captured: parameters live in the coroutine's
        // frame, while captures would vanish with the temporary lambda once the coroutine is
        // suspended.
        detach(
            [](QPointer<ExtensionsGridView> self) -> QCoro::Task<void> {
                // Dialling waits until the notice has been tried. A refused or failed notice is
                // reported inside that call and does not stop the dialling.
                co_await self->_http911Notifiy();
                if (self)
                    self->_launchEmergencyNumber();
            }(this),
            QStringLiteral("Dial 911"));
    });
}

QCoro::Task<void> ExtensionsGridView::_http911Notifiy()
{
    QPointer<ExtensionsGridView> self(this);
    const QString refused = QStringLiteral("There was an error processing your request. Admin has been notified. "
                                           "Please try again later or email ") +
                            Endpoints::supportEmail();
    try {
        Json data = Json::object();
        data["hostname"] = ss(_sip()->sip_server);
        const Json result = co_await hotelApi::request("911_NOTIFY", data);
        if (common::statusOf(result) == 200)
            co_return;
    } catch (const std::exception &e) {
        print(QStringLiteral("129.1: ex=") + QString::fromUtf8(e.what()));
        print(QStringLiteral("129.2: stacktrace=") + QStringLiteral("(not kept)"));
    }
    if (self)
        SnackBar::show(this, refused);
}

void ExtensionsGridView::_launchEmergencyNumber()
{
    const QString number = Globals::sipjoinSelected->tel_911;
    const std::optional<QUrl> address = telAddress(number);
    platform::UrlLauncher *launcher = platform::urlLauncher();
    // The tests run from left to right, so the launcher is asked only when both it and a valid
    // address exist; a failure at any step ends in the log line.
    if (address && launcher && launcher->canLaunch(*address) && launcher->launchInBrowser(*address))
        return;
    print(QStringLiteral("Could not launch ") +
          (address ? address->toString(QUrl::FullyEncoded) : QStringLiteral("tel:") + number));
}
