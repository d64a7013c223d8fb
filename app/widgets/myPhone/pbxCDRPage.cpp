/*
 * Loads call records from the PBX, draws them as cards and calls the other party back on a tap. A
 * tab tap, a paging arrow or a reload message on the main stream leads to _loadRows(), which fills
 * _rows and the paging numbers; _finishLoad() then lets _rebuild() draw cards and arrows from
 * them. Loads can overlap, so each takes a new _loadGeneration and only the newest may store its
 * answer. The loading and calling code runs as coroutines, and the page may be destroyed while one
 * of them waits.
 */
#include "app/widgets/myPhone/pbxCDRPage.h"

#include "app/globals/bus.h"
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/directory.h"
#include "app/globals/joins.h"
#include "app/globals/logger.h"
#include "app/globals/session.h"
#include "app/models/myPhone/extensionModel.h"
#include "app/models/myPhone/moreExtensionsModel.h"
#include "app/models/myPhone/moreQvUsersModel.h"
#include "app/models/sessionModel.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/models/sip/sipModel.h"
#include "app/services/pbxApi.h"
#include "app/ui/components/cornerPin.h"
#include "app/ui/components/floatingButton.h"
#include "app/ui/components/listParts.h"
#include "app/ui/components/networkAvatar.h"
#include "app/ui/pageResult.h"
#include "app/ui/snackBar.h"
#include "app/utils/pictureAddress.h"
#include "app/utils/timeAgo.h"
#include "app/widgets/myPhone/extensionsGridView.h"
#include "app/widgets/myPhone/keypadWidget.h"
#include "app/widgets/mySipAccount/qvUsersPage.h"
#include "app/zeph_kit_core/components/material_glyph.h"
#include "app/zeph_kit_core/extensions/widget_extension/gesture_extension.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "app/zeph_kit_core/screens/empty_screens/empty_line.h"
#include "app/zeph_kit_core/theme/kit_fonts.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "base/async.h"
#include "base/console.h"

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Caps the record list and the paging row; the tab bar above them is outside this limit.
constexpr int kMaxBodyWidth = 430;

// Plain text format keeps a caller's name such as "<b>Bob</b>" from being read as markup and shows
// it as written.
QLabel *plainLabel(const QString &text, double size, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(ZKFonts::text(size, 500));
    return label;
}

// Reads calldate as UTC: "2024-05-01 10:20:30" becomes "2024-05-01T10:20:30Z", which Qt parses as
// an ISO date. A text that does not parse gives an empty string, so the row simply shows no time.
QString relativeTime(const QString &calldate)
{
    QString text = calldate.trimmed();
    const int blank = text.indexOf(QLatin1Char(' '));
    if (blank > 0)
        text[blank] = QLatin1Char('T');
    const QDateTime time = QDateTime::fromString(text + QLatin1Char('Z'), Qt::ISODate);
    return time.isValid() ? TimeAgo::timeAgoSinceDateUTC(time) : QString();
}

} // namespace

PBXCDRPage::PBXCDRPage(QString selectedExtensionNumber, QWidget *parent)
    : QWidget(parent), extensionNumber(std::move(selectedExtensionNumber))
{
    setObjectName(QStringLiteral("PBXCDRPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("cdrTabs"));
    bar->setAutoFillBackground(true);
    auto *tabs = new QHBoxLayout(bar);
    tabs->setContentsMargins(20, 8, 20, 8);
    tabs->setSpacing(20);
    const QStringList titles{QStringLiteral("Recent"), QStringLiteral("Missed"), QStringLiteral("All")};
    // The index i doubles as the Tab value, so the order of the titles must match the enum: 0
    // recent, 1 missed, 2 all. _tabs and _underlines are filled in the same order and are looked
    // up by that index.
    for (int i = 0; i < titles.size(); ++i) {
        auto *holder = new QWidget(bar);
        auto *stack = new QVBoxLayout(holder);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(2);
        auto *button = new QPushButton(titles[i], holder);
        button->setFont(ZKFonts::text(15, 600));
        connect(button, &QPushButton::clicked, this, [this, i] { _selectTab(i); });
        auto *underline = new QWidget(holder);
        underline->setFixedHeight(4);
        underline->setStyleSheet(QStringLiteral("background: #2196F3;"));
        stack->addWidget(button);
        stack->addWidget(underline);
        tabs->addWidget(holder);
        _tabs << button;
        _underlines << underline;
    }
    tabs->addStretch(1);
    column->addWidget(bar);

    auto *body = new QHBoxLayout();
    body->setContentsMargins(0, 0, 0, 0);
    auto *centre = new QWidget(this);
    centre->setMaximumWidth(kMaxBodyWidth);
    auto *centreColumn = new QVBoxLayout(centre);
    centreColumn->setContentsMargins(0, 0, 0, 0);
    // This call hands back _list through its pointer argument, so it has to come before the first
    // insert into _list.
    centreColumn->addWidget(listParts::scrollingColumn(centre, &_list), 1);
    _empty = new ZKEmptyLine(QString(), centre);
    _empty->hide();
    _list->insertWidget(0, _empty);
    _paging = new QWidget(centre);
    // The layout installs itself on _paging. _buildPaging() fetches it again and casts it to
    // QHBoxLayout, so its type must not change without that cast.
    new QHBoxLayout(_paging);
    _paging->layout()->setContentsMargins(0, 0, 0, 0);
    centreColumn->addWidget(_paging);
    body->addWidget(centre, 1);
    column->addLayout(body, 1);

    _dialpad = new FloatingButton(
        PhoneGlyph::dialpad, tr("Dial pad"), [this] { _openDialpad(); }, this);
    pinToCorner(_dialpad, 10, 10);

    // The callback holds a bare this, which is why the subscription is kept as a member and
    // cancelled in the destructor.
    _mainSubscription =
        Globals::app().mainStreamController.listen([this](const QString &text) { _onMainMessage(text); });
    // Draws the page once before any data is there, which marks the selected tab and hides the
    // paging row. The empty line stays hidden too, since _loadEnded is still false.
    _rebuild();
    _reload();
}

PBXCDRPage::~PBXCDRPage()
{
    _mainSubscription.cancel();
}

// Falls back to SipJoinModel::init() when no join is selected or the selected one has no hostname,
// as loading and picture addresses both need the hostname.
std::shared_ptr<SipJoinModel> PBXCDRPage::_sipj() const
{
    const std::shared_ptr<SipJoinModel> selected = Globals::sipjoinSelected;
    return selected && !selected->hostname.isEmpty() ? selected : SipJoinModel::init();
}

void PBXCDRPage::_onMainMessage(const QString &text)
{
    print(QStringLiteral("+++++++++++++++++++ 120: pbxCDRPage _attachStreamListener(data = ") + text +
          QLatin1Char(')'));
    const QString action = BusMessage::parse(text).action();
    if (action == BusAction::reload || action == BusAction::reload_cdr) {
        Logger::appendLogs(QStringLiteral("PBXCDRPage: ") + action);
        _reload();
    } else if (action == BusAction::show_extensions) {
        // Opening a page waits for the next turn of the event loop, so it does not happen inside
        // the stream's delivery. With this as the context object, Qt drops the call if the page is
        // destroyed first.
        QTimer::singleShot(0, this, [] { NavigationService::instance().navigate(new ExtensionsGridView()); });
    } else if (action == BusAction::show_users) {
        QTimer::singleShot(0, this, [this] { detach(_showUsers(), QStringLiteral("show_users")); });
    }
}

QCoro::Task<void> PBXCDRPage::_showUsers()
{
    if (!usersPage) {
        // The users page hands back no user: it closes without a result.
        co_await pageResult::open(new QvUsersPage(Globals::sipjoinSelected, Globals::sipSelected));
        co_return;
    }
    const std::optional<QvUserModel> user = co_await usersPage(Globals::sipjoinSelected, Globals::sipSelected);
    if (!user)
        co_return;
    const bool invalid = user->username == Globals::session->user.username || user->extens.empty();
    const QString text =
        invalid ? QStringLiteral("502. Invalid extension!") : QStringLiteral("501. Invalid extension!");
    Globals::app().homeStreamController.post(busMessage(BusAction::error_message, {{BusKey::message, text}}));
}

// A reload asked for while a load is running is dropped, not queued. Tab taps and paging arrows go
// past this check and start a newer load at once.
void PBXCDRPage::_reload()
{
    if (_busy)
        return;
    _load();
}

void PBXCDRPage::_selectTab(int index)
{
    _tabIndex = index;
    _load();
}

// Taking a new generation makes the answers of earlier loads stale. "All" starts again at page 1
// here, so a reload from page 3 also goes back to page 1; for the other two tabs the page argument
// is 0 and is not sent.
void PBXCDRPage::_load()
{
    const std::uint64_t generation = ++_loadGeneration;
    if (_tabIndex == all)
        _pagenum = 1;
    detach(_loadRows(_tabIndex, _tabIndex == all ? 1 : 0, generation), QStringLiteral("CDR_MORE"));
}

// Used by the paging arrows, which are shown on the "All" tab only, hence the fixed tab.
void PBXCDRPage::_loadPage(qint64 page)
{
    const std::uint64_t generation = ++_loadGeneration;
    detach(_loadRows(all, page, generation), QStringLiteral("CDR_MORE"));
}

// A stale load leaves _busy alone, because the newer load is still running and will clear it.
// _busy and _loadEnded are set before _rebuild(), which reads both to decide on the empty line.
void PBXCDRPage::_finishLoad(std::uint64_t generation)
{
    if (generation != _loadGeneration)
        return;
    _busy = false;
    _loadEnded = true;
    _rebuild();
}

// "Recent" and "Missed" (loadRecentsOrmissed) take the newest records of
// their group; "All" (_loadAllPage) one page of all, with the paging numbers.
QCoro::Task<void> PBXCDRPage::_loadRows(int tab, qint64 page, std::uint64_t generation)
{
    // The page can be closed during any co_await below. Each wait is therefore followed by a test
    // of self before a member is touched, and a new co_await needs the same test.
    QPointer<PBXCDRPage> self(this);
    const bool paged = tab == all;
    _busy = true;
    // Only the stored rows go here; the cards on screen stay until _finishLoad() rebuilds them.
    if (paged)
        _rows.clear();
    co_await nextTurn();
    if (!self)
        co_return;
    // The local shared pointer keeps this join alive and the same for both requests, even if the
    // user selects another one meanwhile.
    const std::shared_ptr<SipJoinModel> join = _sipj();
    const bool reachable = co_await pbxApi::reachable(join->hostname);
    if (!self)
        co_return;
    if (!reachable) {
        SnackBar::show(this, paged ? QStringLiteral("No network connection!")
                                   : QStringLiteral("503: No network connection!"));
        _finishLoad(generation);
        co_return;
    }
    const QString func = paged ? QStringLiteral("_loadAllPage()") : QStringLiteral("loadRecentsOrmissed()");
    const QString group = paged           ? QStringLiteral("ALL")
                          : tab == missed ? QStringLiteral("MISSED")
                                          : QStringLiteral("RECENTS");
    // Only "All" sends a page number; "Recent" and "Missed" pass nullopt.
    pbxApi::CdrPage answer =
        co_await pbxApi::cdrMore(join, group, _q, paged ? std::optional<qint64>(page) : std::nullopt, func);
    std::optional<std::vector<PBXCDRModel>> &loaded = answer.rows;
    const std::optional<qint64> &total = answer.total, &pagenum = answer.pagenum, &pagecount = answer.pagecount;
    if (!self)
        co_return;
    // An answer that a newer load has overtaken is thrown away whole. Otherwise a slow "Missed"
    // answer could land under the "All" tab.
    if (generation == _loadGeneration) {
        // A number missing from the answer leaves the earlier value in place.
        if (total)
            _total = *total;
        if (pagenum)
            _pagenum = *pagenum;
        if (pagecount)
            _pagecount = *pagecount;
        if (loaded)
            _rows = std::move(*loaded);
        else
            // An empty list alone would read as no calls.
            SnackBar::show(this, tr("The call records could not be loaded."));
    }
    _finishLoad(generation);
}

void PBXCDRPage::_rebuild()
{
    for (int i = 0; i < _underlines.size(); ++i)
        _underlines[i]->setVisible(i == _tabIndex);
    // Deletion is deferred, so the old cards stay in the layout until the event loop removes them.
    // The new cards are inserted from index 0 and so come before both the old ones and the empty
    // line.
    for (QWidget *card : std::as_const(_cards))
        card->deleteLater();
    _cards.clear();
    int at = 0;
    for (const PBXCDRModel &record : _rows) {
        QWidget *card = _buildRow(record);
        _list->insertWidget(at++, card);
        _cards << card;
    }
    _empty->setText(_tabIndex == recent   ? tr("No recent calls")
                    : _tabIndex == missed ? tr("No missed calls")
                                          : tr("No calls"));
    // All three conditions are needed: without the first two, the page would claim there are no
    // calls before a load had ended.
    _empty->setVisible(_loadEnded && !_busy && _rows.empty());
    _buildPaging();
}

void PBXCDRPage::_buildPaging()
{
    QLayout *row = _paging->layout();
    // takeAt() passes ownership of the layout item to the caller, and deleting an item does not
    // delete its widget, so the two are disposed of separately. Stretch items have no widget.
    while (QLayoutItem *item = row->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    // The old arrows live on until the event loop deletes them, so the guarded pointers are reset
    // by hand; the accessors must not return an arrow that is on its way out.
    _back = nullptr;
    _forward = nullptr;
    // With 3 pages, page 1 gets only the forward arrow, page 2 both, and page 3 only the back
    // arrow. A single page gets no paging row.
    const bool shown = _tabIndex == all && _total > 0 && _pagecount > 1;
    _paging->setVisible(shown);
    if (!shown)
        return;
    auto *h = static_cast<QHBoxLayout *>(row);
    h->addStretch(1);
    if (_pagenum > 1) {
        _back = new FloatingButton(
            PhoneGlyph::arrowBack, tr("Back"),
            [this] {
                // The arrow stays clickable until the load ends and the row is rebuilt. Two quick
                // taps on page 2 therefore load page 1 twice rather than asking for page 0.
                if (_pagenum > 1)
                    --_pagenum;
                _loadPage(_pagenum);
            },
            _paging);
        h->addWidget(_back);
    }
    if (_pagenum < _pagecount) {
        _forward = new FloatingButton(
            PhoneGlyph::arrowForward, tr("Forward"),
            [this] {
                ++_pagenum;
                _loadPage(_pagenum);
            },
            _paging);
        h->addWidget(_forward);
    }
    h->setContentsMargins(10, 10, 10, 10);
    h->setSpacing(20);
    h->addStretch(1);
}

// Picks the picture of the other party. With extension 101, a record from 101 to 205 is outgoing
// and uses 205; one from 205 to 101 is incoming and uses 205 as well. A user name is preferred,
// then the number at the join's host, then the general no-image address.
QString PBXCDRPage::_pictureAddressOf(const PBXCDRModel &record) const
{
    const bool outgoing = record.src == extensionNumber;
    const QString username = outgoing ? record.dst_username : record.src_username;
    const QString number = outgoing ? record.dst : record.src;
    if (!username.isEmpty())
        return pictureAddress::ofUser(username);
    if (!number.isEmpty()) {
        const QString address = pictureAddress::ofExtension(_sipj()->hostname, number);
        if (!address.isEmpty())
            return address;
    }
    return pictureAddress::noImage();
}

QWidget *PBXCDRPage::_buildRow(const PBXCDRModel &record)
{
    const bool outgoing = record.src == extensionNumber;
    const bool answered = record.isAnswered();
    const QString name = outgoing ? record.dst_name : record.src_name;
    const QString number = outgoing ? record.dst : record.src;

    // Made without a parent; inserting it into _list in _rebuild() gives it one.
    auto *card = new QFrame();
    card->setObjectName(QStringLiteral("cdrRow"));
    card->setStyleSheet(QStringLiteral("QFrame#cdrRow { background: white; border-radius: 8px; }"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);
    auto *avatar = new NetworkAvatar(40, card);
    avatar->setAddress(_pictureAddressOf(record));
    row->addWidget(avatar);

    auto *texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto *title = plainLabel(name.isEmpty() ? number : name, 20, card);
    title->setObjectName(QStringLiteral("cdrTitle"));
    title->setStyleSheet(answered ? QStringLiteral("color: black;")
                                  : QStringLiteral("color: %1;").arg(ZKPalette::css(ZKPalette::red)));
    texts->addWidget(title);
    auto *subtitle = new QHBoxLayout();
    subtitle->addWidget(plainLabel(relativeTime(record.calldate), 15, card));
    subtitle->addStretch(1);
    if (answered) {
        auto *duration = plainLabel(displayDuration(record.duration), 15, card);
        duration->setObjectName(QStringLiteral("cdrDuration"));
        subtitle->addWidget(duration);
    }
    texts->addLayout(subtitle);
    row->addLayout(texts, 1);

    // Being unanswered is tested first, so a missed call shows the same icon in both directions;
    // only answered calls tell outgoing from incoming.
    const char32_t glyph =
        !answered ? PhoneGlyph::phoneMissed : (outgoing ? PhoneGlyph::phoneForwarded : PhoneGlyph::phoneCallback);
    auto *icon = new MaterialGlyphView(MaterialGlyph{glyph, ZKFonts::IconStyle::filled}, 24,
                                       answered ? ZKPalette::green : ZKPalette::red, card);
    icon->setObjectName(QStringLiteral("cdrIcon"));
    row->addWidget(icon);

    // The record is captured by value, since _rows can be cleared or replaced while the card is
    // still on screen.
    return GestureExtension::tapGesture(card, [this, record] { callBack(record); });
}

// Without an account server or a join hostname no call is tried; a message on the home stream
// reports which one is lacking, the account first.
void PBXCDRPage::callBack(const PBXCDRModel &record)
{
    if (Globals::sipSelected->sip_server.isEmpty()) {
        Globals::app().homeStreamController.post(busMessage(BusAction::no_extension));
        return;
    }
    if (Globals::sipjoinSelected->hostname.isEmpty()) {
        Globals::app().homeStreamController.post(busMessage(BusAction::no_join));
        return;
    }
    detach(_callBack(record), QStringLiteral("call back"));
}

// Takes the record by value because the coroutine can outlive the caller's reference. It uses no
// member of the page, so it can run on after the page has closed.
QCoro::Task<void> PBXCDRPage::_callBack(PBXCDRModel record)
{
    // The call is placed from the account selected at the tap, even if the selection changes
    // during the lookup below.
    const std::shared_ptr<SipModel> sip = Globals::sipSelected;
    const QString number = sip->auth_user == record.src ? record.dst : record.src;
    std::optional<ExtensionModel> exten;
    // The extensions already in memory are searched first and the join is asked only if none
    // matches. If that finds nothing either, a model made from the bare number is dialled.
    for (const ExtensionModel &e : Globals::more_extensions.items) {
        if (e.number == number) {
            exten = e;
            break;
        }
    }
    if (!exten)
        exten = co_await Globals::sipjoinSelected->getExten(number);
    if (!exten)
        exten = ExtensionModel(number);
    // An extension on hold is not dialled, and the tap then ends without a message.
    if (!exten->onHold)
        co_await sip->startDialout(*exten, record.isvideocall);
}

void PBXCDRPage::_openDialpad()
{
    NavigationService::instance().navigate(new KeypadWidget());
}
