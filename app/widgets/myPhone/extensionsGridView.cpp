/*
 * Switches between the scrolling directory grid and a card for when no join is selected, with a
 * column of floating buttons beside them. Messages from the main and extensions streams go through
 * one table in _onMessage(), which starts a load, asks for a rebuild or dials. The grid is filled
 * from the global extension lists, so a load or state change shows only after a rebuild. Taps and
 * dial messages both end in _dialed(), which waits for the outcome.
 */
#include "app/widgets/myPhone/extensionsGridView.h"

#include "app/globals/bus.h"
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/calls.h"
#include "app/globals/directory.h"
#include "app/globals/joins.h"
#include "app/globals/process.h"
#include "app/models/myPhone/extensionModel.h"
#include "app/models/myPhone/moreExtensionsModel.h"
#include "app/models/sip/callModel.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/models/sip/sipModel.h"
#include "app/ui/components/draggableButtonColumn.h"
#include "app/ui/components/floatingButton.h"
#include "app/utils/pictureAddress.h"
#include "app/widgets/myPhone/extensionTileGrid.h"
#include "app/zeph_kit_core/components/buttons/zk_buttons.h"
#include "app/zeph_kit_core/components/material_glyph.h"
#include "app/zeph_kit_core/theme/kit_fonts.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "base/async.h"
#include "base/console.h"

#include <QCoreApplication>
#include <QHash>
#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kButtonSpacing = 10;
constexpr int kButtonsBottomClearance = 90;

const QString kNoJoinText = QStringLiteral("You haven\u2019t joined any providers yet. Tap Joins to add one.");

// The joins that did not come up, or the joins list that did not load, for
// the card that says so.
QString failedJoinsText()
{
    // Checked before the single joins, in the same order as the card's button handler, so that the
    // text matches what Try again will do.
    if (SipJoinModel::joinsListFailed())
        return QCoreApplication::translate("ExtensionsGridView",
                                           "Your joins could not be loaded. Tap Try again to load them again.");
    QStringList hosts;
    for (const auto &join : SipJoinModel::failedJoins())
        hosts << join->hostname;
    // An empty text means that nothing failed; _buildBodyNoJoin() then shows the plain invitation
    // and hides the button.
    if (hosts.isEmpty())
        return {};
    return QCoreApplication::translate("ExtensionsGridView", "Could not connect to %1. Tap Try again to connect again.")
        .arg(hosts.join(QStringLiteral(", ")));
}

QWidget *makeNoJoinCard(QWidget *parent, std::function<void()> retry)
{
    auto *holder = new QWidget(parent);
    auto *outer = new QVBoxLayout(holder);
    outer->setContentsMargins(24, 24, 24, 24);
    auto *card = new QFrame(holder);
    card->setObjectName(QStringLiteral("noJoinCard"));
    // The selector names the card, so the background and radius do not spread to the widgets
    // inside it.
    card->setStyleSheet(QStringLiteral("QFrame#noJoinCard { background: white; border-radius: 12px; }"));
    card->setMaximumWidth(420);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    auto *icon =
        new MaterialGlyphView(MaterialGlyph{PhoneGlyph::hub, ZKFonts::IconStyle::filled}, 48, ZKPalette::blue, card);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto *text = new QLabel(kNoJoinText, card);
    // _buildBodyNoJoin() finds the label and the button by these object names and uses the results
    // unchecked, so a renamed object must be renamed there too.
    text->setObjectName(QStringLiteral("noJoinText"));
    // The text may contain host names, which are to be shown literally and not read as markup.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setFont(ZKFonts::text(16, 500));
    column->addWidget(text);
    auto *again = new ZKButton(ZKButtonStyle::style1, QCoreApplication::translate("ExtensionsGridView", "Try again"),
                               std::move(retry), {}, card);
    again->setObjectName(QStringLiteral("retryJoins"));
    again->hide();
    column->addWidget(again);
    outer->addStretch(1);
    outer->addWidget(card, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    return holder;
}

bool hasSelectedJoin()
{
    // A selected join with an empty host name counts as none, so the card is shown for it.
    return Globals::sipjoinSelected && !Globals::sipjoinSelected->hostname.isEmpty();
}

} // namespace

ExtensionsGridView::ExtensionsGridView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ExtensionsGridView"));
    _stack = new QStackedLayout(this);
    _stack->setContentsMargins(0, 0, 0, 0);

    _scroll = new QScrollArea(this);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _grid = new ExtensionTileGrid([this](const ExtensionModel &e) { return pictureAddressOf(e); },
                                  [this](const ExtensionModel &e) { onDialExtension(e); });
    _scroll->setWidget(_grid);
    _stack->addWidget(_scroll);
    _noJoinCard = makeNoJoinCard(this, [this] {
        // A joins list that did not load: the shell's start loads it, joins
        // and registers again.
        if (SipJoinModel::joinsListFailed())
            Globals::app().homeStreamController.post(busMessage(BusAction::joined));
        else
            _retryFailedJoins();
    });
    _stack->addWidget(_noJoinCard);

    _buttons = new DraggableButtonColumn(this, kButtonSpacing, kButtonsBottomClearance);

    if (platform::AppLifecycle *lifecycle = platform::appLifecycle()) {
        _lifecycleConnection =
            connect(lifecycle, &platform::AppLifecycle::stateChanged, this,
                    [this](platform::AppLifecycleState state) { didChangeAppLifecycleState(state); });
    }
    _attachStreamListener();
    _attachStreamListener2();
    // Runs before _buildBody() so that the emergency and support entries are in the global list
    // when the grid is first filled.
    _init();
    _buildBody();
}

ExtensionsGridView::~ExtensionsGridView()
{
    disconnect(_lifecycleConnection);
    _mainSubscription.cancel();
    _extensionsSubscription.cancel();
}

void ExtensionsGridView::_init()
{
    // Emptied first, so that entries set for an earlier selection do not remain when no join is
    // selected.
    Globals::setSystemExtensions({});
    if (!hasSelectedJoin()) {
        _showJoinsPage();
        return;
    }
    ExtensionModel emergency(Globals::emergencyNumber);
    emergency.name = Globals::emergencyNumber;
    ExtensionModel support(supportNumber);
    support.name = QStringLiteral("Support");
    // The order here is the order of the tiles in the grid's fixed section.
    Globals::setSystemExtensions({emergency, support});
    _loadMoreMyContactExtensionsHttp();
}

std::shared_ptr<SipModel> ExtensionsGridView::_sip() const
{
    return Globals::sipSelected;
}

bool ExtensionsGridView::showsDirectory() const
{
    return _stack->currentWidget() == _scroll;
}

void ExtensionsGridView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The selection may have changed while another page was shown.
    rebuild();
}

void ExtensionsGridView::rebuild()
{
    _rebuild.request();
}

void ExtensionsGridView::_buildBody()
{
    if (!hasSelectedJoin()) {
        _buildBodyNoJoin();
        return;
    }
    // Passing the full lists on each rebuild is cheap to draw: when the counts are unchanged, the
    // grid repaints only the tiles that look different.
    _grid->setSections(Globals::more_extensions_system.items, Globals::more_extensions.items);
    _stack->setCurrentWidget(_scroll);
    _buildFloatingActionButtons();
}

void ExtensionsGridView::_buildBodyNoJoin()
{
    // A join that failed is no missing join: the card says which did not
    // come up, and offers to try again.
    const QString failed = failedJoinsText();
    _noJoinCard->findChild<QLabel *>(QStringLiteral("noJoinText"))->setText(failed.isEmpty() ? kNoJoinText : failed);
    auto *again = _noJoinCard->findChild<ZKButton *>(QStringLiteral("retryJoins"));
    again->setVisible(!failed.isEmpty());
    // The button stays visible but disabled while a retry runs; _retryFailedJoins() asks for a
    // rebuild at its start and end to bring this up to date.
    again->setEnabled(!_retrying);
    _stack->setCurrentWidget(_noJoinCard);
    _buildFloatingActionButtons();
}

void ExtensionsGridView::_retryFailedJoins()
{
    // The card's button and a reload message can both come here, so a second request during a
    // running retry is dropped.
    if (_retrying)
        return;
    _retrying = true;
    rebuild();
    // The lambda captures nothing and takes the pointer as a parameter. A coroutine keeps its
    // parameters for its whole run, while captures would be gone with the temporary lambda after
    // the first suspension.
    detach(
        [](QPointer<ExtensionsGridView> self) -> QCoro::Task<void> {
            co_await SipJoinModel::rejoinFailed();
            // The page may have been destroyed during the wait, and then there is no flag left to
            // reset.
            if (!self)
                co_return;
            self->_retrying = false;
            self->rebuild();
        }(this),
        QStringLiteral("_retryFailedJoins()"));
}

void ExtensionsGridView::_buildFloatingActionButtons()
{
    const int wanted = hasSelectedJoin() ? 1 : 0;
    // The buttons depend only on whether a join is selected, so they are made again only when that
    // changes and not on each rebuild.
    if (wanted == _buttonsFor)
        return;
    _buttonsFor = wanted;
    const auto post = [](const QString &action) {
        // The action is captured by value because the button calls this long after the argument
        // has gone.
        return [action] { Globals::app().homeStreamController.post(busMessage(action)); };
    };
    QList<QWidget *> buttons;
    if (wanted) {
        buttons << new FloatingButton(PhoneGlyph::refresh, tr("Refresh"), post(BusAction::show_extensions))
                << new FloatingButton(PhoneGlyph::search, tr("Search"), post(BusAction::search_extension))
                << new FloatingButton(PhoneGlyph::dialpad, tr("Dial pad"), [this] { _handleDisplayDialpad(); })
                << new FloatingButton(PhoneGlyph::contacts, tr("Contacts"), [this] { _handleDisplayContacts(); });
    }
    buttons << new FloatingButton(PhoneGlyph::hub, tr("Joins"), [this] { _handleDisplayJoins(); });
    _buttons->setButtons(buttons);
}

// The first field present decides: a user name wins over a photo, and a photo over the number. A
// record with only a number gets the extension's address, or the no-image address when that comes
// back empty.
QString ExtensionsGridView::pictureAddressOf(const ExtensionModel &e) const
{
    if (!e.username.isEmpty())
        return pictureAddress::ofUser(e.username);
    if (!e.photo.isEmpty())
        return e.photo;
    if (!e.number.isEmpty()) {
        // Needs a selected join. The grid asks for addresses only within setSections(), which
        // _buildBody() calls only after checking for one.
        const QString address = pictureAddress::ofExtension(Globals::sipjoinSelected->hostname, e.number);
        if (!address.isEmpty())
            return address;
    }
    return pictureAddress::noImage();
}

void ExtensionsGridView::_handleDisplayJoins()
{
    Globals::app().homeStreamController.post(busMessage(BusAction::show_joins));
}

void ExtensionsGridView::_handleDisplayContacts()
{
    Globals::app().homeStreamController.post(busMessage(BusAction::show_contacts));
}

void ExtensionsGridView::_handleDisplayDialpad()
{
    Globals::app().homeStreamController.post(busMessage(BusAction::dialpad));
}

void ExtensionsGridView::didChangeAppLifecycleState(platform::AppLifecycleState state)
{
    _lastState = state;
    rebuild();
    // Other state changes only ask for a rebuild; coming back to the foreground also loads the
    // extensions again.
    if (state == platform::AppLifecycleState::resumed) {
        print(QStringLiteral("ExtensionsGridView: app resumed"));
        _loadMoreMyContactExtensionsHttp();
    }
}

void ExtensionsGridView::onDialExtension(const ExtensionModel &extension)
{
    detach(_dialed(Globals::dialExtension(extension)), QStringLiteral("onDialExtension()"));
}

void ExtensionsGridView::_attachStreamListener()
{
    // A second subscription would handle each message twice.
    if (_mainSubscription)
        return;
    // The flag passed along tells _onMessage() which stream a message came on, since the same
    // action can be treated differently on each.
    _mainSubscription =
        Globals::app().mainStreamController.listen([this](const QString &text) { _onMessage(text, false); });
}

void ExtensionsGridView::_attachStreamListener2()
{
    if (_extensionsSubscription)
        return;
    _extensionsSubscription =
        Globals::app().extensionsStreamController.listen([this](const QString &text) { _onMessage(text, true); });
    _joinStateSubscription = Globals::app().joinStateChanged.listen([this](const QString &) { rebuild(); });
}

void ExtensionsGridView::_onMessage(const QString &text, bool extensionsStream)
{
    print(QStringLiteral("+++++++++++++++++++ 945: extensionsGridView _attachStreamListener(data = ") + text +
          QLatin1Char(')'));
    const BusMessage message = BusMessage::parse(text);

    // What each action does; one heard on a stream it is not listed for, and
    // one not listed at all, does nothing.
    using Run = void (*)(ExtensionsGridView &, const BusMessage &, bool extensionsStream);
    // An entry that gives only run is heard on both streams; dial turns main off, so the same
    // message on the main stream does not place a call.
    struct Rule {
        bool main = true;       // heard on the main stream
        bool extensions = true; // heard on the extensions stream
        Run run = nullptr;
    };
    const auto load = [](ExtensionsGridView &page, const BusMessage &m, bool onExtensions) {
        // The refresh of the page: a join that failed is tried again with it.
        if (onExtensions && m.action() == BusAction::reload)
            page._retryFailedJoins();
        page._loadMoreMyContactExtensionsHttp();
    };
    const auto show = [](ExtensionsGridView &page, const BusMessage &, bool) { page.rebuild(); };
    using namespace BusAction;
    // The table is built once and shared by all instances. That works because its functions
    // capture nothing and get the page as an argument; a captured this would keep pointing at the
    // first page.
    static const QHash<QString, Rule> rules = {
        {reload, {.run = load}},
        {reload_extensions, {.run = load}},
        {ami_aor_list_complete, {.run = load}},
        {more_extensions_200, {.run = show}},
        {hold, {.run = show}},
        {unhold, {.run = show}},
        {on_ami_coreshowchannelscomplete, {.run = show}},
        {contact_status, {.run = show}},
        {dial,
         {.main = false,
          .run =
              [](ExtensionsGridView &page, const BusMessage &m, bool) {
                  const bool hasVideo = Globals::toBool(m.value(BusKey::hasvideo));
                  detach(page._dialed(Globals::dialRequest(m.value(BusKey::number), hasVideo)),
                         QStringLiteral("dial request"));
              }}},
    };
    const auto found = rules.constFind(message.action());
    // The lookup result is tested first, as there is no rule to read for an unknown action.
    if (found == rules.cend() || !(extensionsStream ? found->extensions : found->main))
        return;
    found->run(*this, message, extensionsStream);
}

QCoro::Task<void> ExtensionsGridView::_dialed(QCoro::Task<DialOutcome> dial)
{
    // The pointer is taken before the wait, because the page may be gone when the dialling ends.
    // The outcome is then ignored.
    QPointer<ExtensionsGridView> self(this);
    // The task is a by-value parameter, so it lives in this coroutine until the wait is over.
    const DialOutcome outcome = co_await std::move(dial);
    if (self && outcome == DialOutcome::emergency)
        self->_BSM911();
}
