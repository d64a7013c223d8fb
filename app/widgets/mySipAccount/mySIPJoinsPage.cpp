/*
 * Shows the joins held in Globals::sip_joins and keeps the page in step with them. Bus messages
 * from two streams lead to _reload(), which shows the loader, loads the joins and asks for a
 * rebuild; lifecycle changes ask for a rebuild directly. Such requests end in _build(), which
 * reads the shared state afresh and makes the rows anew, so no row is updated in place. The
 * coroutines can outlive the page, so they check a QPointer after a wait before they touch a
 * member.
 */
#include "app/widgets/mySipAccount/mySIPJoinsPage.h"

#include "app/globals/bus.h"
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/join_status.h"
#include "app/globals/joins.h"
#include "app/globals/process.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/ui/components/cornerPin.h"
#include "app/ui/components/floatingButton.h"
#include "app/ui/components/listParts.h"
#include "app/ui/snackBar.h"
#include "app/widgets/mySipAccount/joinLogo.h"
#include "app/zeph_kit_core/components/loader/loader1.h"
#include "app/zeph_kit_core/components/material_glyph.h"
#include "app/zeph_kit_core/extensions/widget_extension/gesture_extension.h"
#include "app/zeph_kit_core/theme/kit_fonts.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "base/async.h"
#include "base/console.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kJoinsListWidth = 430;
constexpr char32_t kJoinsAddGlyph = 0xe145;
constexpr char32_t kJoinsMoreGlyph = 0xe5d4;

// Picks the shadow color of a card. A status other than the three tested, such as disconnected,
// gives grey.
QColor joinShadowOf(const QString &status)
{
    if (status == JoinStatus::approved)
        return ZKPalette::lightGreen;
    if (status == JoinStatus::rejected)
        return ZKPalette::red;
    if (status == JoinStatus::waitingApproval)
        return ZKPalette::orange;
    return ZKPalette::grey;
}

QLabel *joinsHeading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(ZKFonts::text(16, 700));
    label->setContentsMargins(0, 8, 0, 8);
    return label;
}

QWidget *makeJoinsEmptyLine(QWidget *parent)
{
    auto *line = new QLabel(parent);
    line->setObjectName(QStringLiteral("joinsEmptyLine"));
    // A fixed text with the search icon inline; nothing from outside goes in.
    line->setTextFormat(Qt::RichText);
    // The entity needs the glyph's code in hexadecimal, hence base 16: a code of 0xe145 would be
    // written as e145.
    line->setText(QStringLiteral("Tap search <span style=\"font-family:'%1';\">&#x%2;</span> to connect to a server...")
                      .arg(ZKFonts::iconFamily(ZKFonts::IconStyle::filled))
                      .arg(PhoneGlyph::search, 0, 16));
    line->setFont(ZKFonts::text(20, 500));
    line->setWordWrap(true);
    line->setAlignment(Qt::AlignCenter);
    line->setContentsMargins(20, 20, 20, 20);
    return line;
}

// Empties the list but for its last item, which must be the stretch. With a heading, two cards and
// the stretch the count is 4, and three items go.
void clearJoinRows(QVBoxLayout *list)
{
    // The final stretch stays.
    while (list->count() > 1) {
        QLayoutItem *item = list->takeAt(0);
        if (QWidget *w = item->widget()) {
            // A widget taken from the layout is still a child of the list's container, so it would
            // stay visible until its deletion.
            w->hide();
            // Deletion waits for the event loop, as a rebuild may be running while one of the
            // row's own handlers is still on the stack.
            w->deleteLater();
        }
        delete item;
    }
}

} // namespace

MySIPJoinsPage::MySIPJoinsPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MySIPJoinsPage"));
    _stack = new QStackedLayout(this);
    _stack->setContentsMargins(0, 0, 0, 0);

    _loader = new QWidget(this);
    auto *loaderColumn = new QVBoxLayout(_loader);
    loaderColumn->addStretch(1);
    loaderColumn->addWidget(new ZKLoader1(10, 8, ZKPalette::blue), 0, Qt::AlignCenter);
    loaderColumn->addStretch(1);
    _stack->addWidget(_loader);

    _body = new QWidget(this);
    auto *row = new QHBoxLayout(_body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _listHolder = listParts::scrollingColumn(_body, &_list, 20);
    _listHolder->setObjectName(QStringLiteral("joinsList"));
    _listHolder->setMaximumWidth(kJoinsListWidth);
    _listHolder->setStyleSheet(QStringLiteral("QScrollArea#joinsList, QScrollArea#joinsList > QWidget > QWidget "
                                              "{ background: white; }"));
    _list->setContentsMargins(20, 20, 20, 20);
    row->addWidget(_listHolder, 1);
    // The list stops at its maximum of 430, and on a page 1000 wide the stretch takes the other
    // 570 while the empty line is hidden.
    row->addStretch(0);
    _emptyLine = makeJoinsEmptyLine(_body);
    row->addWidget(_emptyLine, 1);
    _stack->addWidget(_body);

    // The buttons are not part of the stack but lie over it, so _build() has to show and hide them
    // itself.
    _buttons = new QWidget(this);
    auto *buttons = new QVBoxLayout(_buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(20);
    _add = new FloatingButton(
        kJoinsAddGlyph, tr("Add"), [this] { _BSMAddWithTextInput(); }, _buttons);
    _back = new FloatingButton(
        PhoneGlyph::arrowBack, tr("Back"),
        [] { Globals::app().homeStreamController.post(busMessage(BusAction::show_extensions)); }, _buttons);
    buttons->addWidget(_add);
    buttons->addWidget(_back);
    pinToCorner(_buttons, 10, 10);

    // The lifecycle object can be null; the page then works without state changes.
    if (platform::AppLifecycle *lifecycle = platform::appLifecycle()) {
        _lifecycleConnection =
            connect(lifecycle, &platform::AppLifecycle::stateChanged, this,
                    [this](platform::AppLifecycleState state) { didChangeAppLifecycleState(state); });
    }
    _attachStreamListener();
    _attachStreamListener2();
    // With joins present, _reload() sets _loading and the first build shows the loader. Without
    // them _loading is still false, so the empty line shows until the default join has been tried.
    if (Globals::sip_joins.empty())
        detach(_assignDefaultExtensionIfNeeded(), QStringLiteral("_assignDefaultExtensionIfNeeded()"));
    else
        _reload();
    Globals::getNetworkInfo();
    // Called directly and not through rebuild(), so the page has its first content when the
    // constructor returns.
    _build();
}

// The stream listeners hold a plain pointer to the page, so they are cancelled before its members
// are destroyed.
MySIPJoinsPage::~MySIPJoinsPage()
{
    disconnect(_lifecycleConnection);
    _joinsSubscription.cancel();
    _mainSubscription.cancel();
}

// Wants a dot followed by at least two letters at the end. "pbx.local" passes, also with blanks
// around it; "localhost" fails for lack of a dot, and a numeric IP address fails because it ends
// in digits. The trimmed text is not returned.
QString MySIPJoinsPage::validateHostname(const QString &text)
{
    static const QRegularExpression hostname(QStringLiteral("^[a-zA-Z0-9.-]+\\.[a-zA-Z]{2,}$"));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Hostname or domain is required");
    if (!hostname.match(trimmed).hasMatch())
        return QStringLiteral("Enter a valid hostname or domain");
    return {};
}

// Sets _loading before asking for the rebuild, so that the build shows the loader. It returns at
// once; the loading itself goes on in _reloadLater().
void MySIPJoinsPage::_reload()
{
    _loading = true;
    rebuild();
    detach(_reloadLater(), QStringLiteral("_reload()"));
}

QCoro::Task<void> MySIPJoinsPage::_reloadLater()
{
    // The pointer turns null when the page is destroyed, and the coroutine then ends without
    // touching a member.
    QPointer<MySIPJoinsPage> self(this);
    co_await nextTurn();
    if (!self)
        co_return;
    co_await SipJoinModel::loadFromHttpOrLocal();
    if (!self)
        co_return;
    _loading = false;
    rebuild();
}

// Adds the default join when the page starts with none. A default host already listed as
// disconnected stays as it is, and nothing is reloaded. In other cases the reload follows, also
// when there is no default host.
QCoro::Task<void> MySIPJoinsPage::_assignDefaultExtensionIfNeeded()
{
    QPointer<MySIPJoinsPage> self(this);
    co_await nextTurn();
    if (!self)
        co_return;
    const QString host = Globals::defaultJoinHostname;
    if (const auto *held = Globals::sip_joins.find(host); held && (*held)->status == JoinStatus::disconnected)
        co_return;
    // Without a default host there is nothing to join: a record with an empty
    // host name would only be reported back as a bogus entry.
    if (!host.isEmpty()) {
        auto join = std::make_shared<SipJoinModel>(host, JoinStatus::approved);
        // The join enters the shared list, already marked approved, before join() runs, so code
        // that reads the list during the wait finds it there.
        Globals::sip_joins.insert(host, join);
        // The result is not looked at: the reload below runs whatever came of the attempt.
        co_await join->join(QStringLiteral("from _BSMAddWithTextInput() 924:"), false);
        if (!self)
            co_return;
    }
    _reload();
}

void MySIPJoinsPage::_attachStreamListener()
{
    // A second call does nothing, so one message is not handled twice through the same stream.
    if (_joinsSubscription)
        return;
    _joinsSubscription = Globals::app().joinsStreamController.listen([this](const QString &text) { _onMessage(text); });
}

void MySIPJoinsPage::_attachStreamListener2()
{
    if (_mainSubscription)
        return;
    // The same guard for the main stream; both streams feed _onMessage().
    _mainSubscription = Globals::app().mainStreamController.listen([this](const QString &text) { _onMessage(text); });
}

void MySIPJoinsPage::_onMessage(const QString &text)
{
    print(QStringLiteral("+++++++++++++++++++ 2486: MySIPJoinsPage _attachStreamListener(data = ") + text +
          QLatin1Char(')'));
    const QString action = BusMessage::parse(text).action();
    // Messages with another action are logged above and otherwise ignored.
    if (action == BusAction::reload || action == BusAction::disjoined)
        _reload();
}

// Each state change is stored and asks for a rebuild; a return to the foreground also starts the
// registration of the joins, which runs on its own and is not waited for.
void MySIPJoinsPage::didChangeAppLifecycleState(platform::AppLifecycleState state)
{
    _lastState = state;
    rebuild();
    if (state == platform::AppLifecycleState::resumed) {
        print(QStringLiteral("MySIPJoinsPage: app resumed"));
        detach(Globals::registerAllSipsIfNeeded(), QStringLiteral("registerAllSipsIfNeeded()"));
    }
}

void MySIPJoinsPage::rebuild()
{
    _rebuild.request();
}

// While loading, the old rows are left untouched behind the loader; they are replaced in the first
// build after _loading is false.
void MySIPJoinsPage::_build()
{
    if (_loading) {
        _stack->setCurrentWidget(_loader);
        _buttons->hide();
        return;
    }
    _stack->setCurrentWidget(_body);
    _showListView();
    _buildFloatingActionButtons();
}

void MySIPJoinsPage::_buildFloatingActionButtons()
{
    _buttons->show();
    _buttons->raise();
    // A selected join that is no longer approved is no selection.
    const std::shared_ptr<SipJoinModel> selected = Globals::sipjoinSelected;
    if (selected && !selected->hostname.isEmpty() && selected->status != JoinStatus::approved) {
        // The selection is cleared before the rebuild is asked for; otherwise the next build would
        // arrive here again and ask once more. The rebuild is needed because the rows were already
        // made in this pass.
        Globals::clearJoinSelection();
        rebuild();
    }
}

void MySIPJoinsPage::_showListView()
{
    clearJoinRows(_list);
    // The old cards are about to be deleted, so rowCards() must not go on returning them.
    _cards.clear();
    const bool any = !Globals::sip_joins.empty();
    _listHolder->setVisible(any);
    _emptyLine->setVisible(!any);
    if (!any)
        return;
    std::vector<std::shared_ptr<SipJoinModel>> approved, others;
    for (const auto &[host, join] : Globals::sip_joins)
        (join->status == JoinStatus::approved ? approved : others).push_back(join);
    // The position runs on across both groups and stays ahead of the stretch. Two approved joins
    // and one other give a heading at 0, cards at 1 and 2, a heading at 3 and a card at 4.
    int at = 0;
    const auto group = [&](const QString &title, const std::vector<std::shared_ptr<SipJoinModel>> &joins) {
        // An empty group gets no heading.
        if (joins.empty())
            return;
        _list->insertWidget(at++, joinsHeading(title, _list->parentWidget()));
        for (const auto &join : joins) {
            QWidget *card = _buildRow(join);
            _list->insertWidget(at++, card);
            _cards << card;
        }
    };
    group(QStringLiteral("CONNECTED"), approved);
    group(QStringLiteral("DISCONNECTED"), others);
}

// Returns the tap target around the card and not the card itself; the list, _cards and the
// "hostname" property all use that outer widget.
QWidget *MySIPJoinsPage::_buildRow(const std::shared_ptr<SipJoinModel> &join)
{
    auto *card = new QFrame();
    card->setObjectName(QStringLiteral("joinRow"));
    card->setStyleSheet(QStringLiteral("QFrame#joinRow { background: white; border-radius: 8px; }"));

    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 8, 4, 8);
    row->setSpacing(12);
    row->addWidget(new JoinLogo(join->logourl(), card));
    // A join without a name is shown by its host name.
    auto *title = new QLabel(join->name.isEmpty() ? join->hostname : join->name, card);
    title->setObjectName(QStringLiteral("joinTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(ZKFonts::text(20, 500));
    row->addWidget(title, 1);
    auto *more = new QToolButton(card);
    more->setObjectName(QStringLiteral("joinMore"));
    more->setToolTip(tr("More"));
    more->setAutoRaise(true);
    more->setFont(ZKFonts::icon(ZKFonts::IconStyle::filled, 24));
    more->setText(QString::fromUcs4(&kJoinsMoreGlyph, 1));
    // The handler holds the shared pointer, so the join stays alive even if it leaves the shared
    // list while the row exists.
    connect(more, &QToolButton::clicked, this,
            [this, join] { detach(_onTapShowMoreMenu(join), QStringLiteral("_onTapShowMoreMenu()")); });
    row->addWidget(more);
    QWidget *target = GestureExtension::tapGesture(card, [this, join] {
        // The work starts in a later turn of the event loop, once the tap's own handler has
        // returned. The timer is tied to the page and does not fire after the page is gone.
        QTimer::singleShot(
            0, this, [this, join] { detach(_onTapShowExtensions(join), QStringLiteral("_onTapShowExtensions()")); });
    });
    target->setProperty("hostname", join->hostname);
    // On the tap target, which holds the card: the shadow falls outside it.
    auto *shadow = new QGraphicsDropShadowEffect(target);
    shadow->setColor(joinShadowOf(join->status));
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 2);
    // The widget takes ownership of the effect and can hold just one; setting another would delete
    // this shadow.
    target->setGraphicsEffect(shadow);
    return target;
}

void MySIPJoinsPage::_showSnackBar(const QString &text)
{
    SnackBar::show(this, text);
}
