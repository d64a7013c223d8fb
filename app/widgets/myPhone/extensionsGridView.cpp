#include "app/widgets/myPhone/extensionsGridView.h"

#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/globals.h"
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
    if (SipJoinModel::joinsListFailed())
        return QCoreApplication::translate("ExtensionsGridView",
                                           "Your joins could not be loaded. Tap Try again to load them again.");
    QStringList hosts;
    for (const auto &join : SipJoinModel::failedJoins())
        hosts << join->hostname;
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
    card->setStyleSheet(QStringLiteral("QFrame#noJoinCard { background: white; border-radius: 12px; }"));
    card->setMaximumWidth(420);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    auto *icon =
        new MaterialGlyphView(MaterialGlyph{PhoneGlyph::hub, ZKFonts::IconStyle::filled}, 48, ZKPalette::blue, card);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto *text = new QLabel(kNoJoinText, card);
    text->setObjectName(QStringLiteral("noJoinText"));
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
    Globals::setSystemExtensions({});
    if (!hasSelectedJoin()) {
        _showJoinsPage();
        return;
    }
    ExtensionModel emergency(emergencyNumber);
    emergency.name = emergencyNumber;
    ExtensionModel support(supportNumber);
    support.name = QStringLiteral("Support");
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
    again->setEnabled(!_retrying);
    _stack->setCurrentWidget(_noJoinCard);
    _buildFloatingActionButtons();
}

void ExtensionsGridView::_retryFailedJoins()
{
    if (_retrying)
        return;
    _retrying = true;
    rebuild();
    detach(
        [](QPointer<ExtensionsGridView> self) -> QCoro::Task<void> {
            co_await SipJoinModel::rejoinFailed();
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
    if (wanted == _buttonsFor)
        return;
    _buttonsFor = wanted;
    const auto post = [](const QString &action) {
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

QString ExtensionsGridView::pictureAddressOf(const ExtensionModel &e) const
{
    if (!e.username.isEmpty())
        return pictureAddress::ofUser(e.username);
    if (!e.photo.isEmpty())
        return e.photo;
    if (!e.number.isEmpty()) {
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
    if (state == platform::AppLifecycleState::resumed) {
        print(QStringLiteral("ExtensionsGridView: app resumed"));
        _loadMoreMyContactExtensionsHttp();
    }
}

void ExtensionsGridView::onDialExtension(const ExtensionModel &extension)
{
    if (extension.number.isEmpty())
        return;
    if (extension.number == emergencyNumber) {
        _BSM911();
        return;
    }
    if (extension.isReachable()) {
        detach(Globals::doDialExtension(_sip(), extension), QStringLiteral("onDialExtension()"));
        return;
    }
    if (extension.aienabled)
        Globals::app().homeStreamController.post(busMessage(BusAction::show_ai_chat));
}

void ExtensionsGridView::onDialExternal(const QString &number, bool hasVideo)
{
    if (number.isEmpty())
        return;
    if (number == emergencyNumber) {
        _BSM911();
        return;
    }
    detach(Globals::doDial(number, hasVideo), QStringLiteral("onDialExternal()"));
}

void ExtensionsGridView::_attachStreamListener()
{
    if (_mainSubscription)
        return;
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
    const QString action = message.action();
    if (action == BusAction::reload || action == BusAction::reload_extensions ||
        action == BusAction::ami_aor_list_complete) {
        // The refresh of the page: a join that failed is tried again with it.
        if (extensionsStream && action == BusAction::reload)
            _retryFailedJoins();
        _loadMoreMyContactExtensionsHttp();
    } else if (action == BusAction::more_extensions_200 || action == BusAction::hold || action == BusAction::unhold ||
               action == BusAction::on_ami_coreshowchannelscomplete || action == BusAction::contact_status) {
        rebuild();
    } else if (action == BusAction::dial && extensionsStream) {
        const bool hasVideo = Globals::toBool(message.value(BusKey::hasvideo));
        detach(_dialRequest(message.value(BusKey::number), hasVideo), QStringLiteral("dial request"));
    }
}

QCoro::Task<void> ExtensionsGridView::_dialRequest(QString number, bool hasVideo)
{
    if (number.isEmpty())
        co_return;
    QPointer<ExtensionsGridView> self(this);
    const std::shared_ptr<SipJoinModel> join = Globals::sipjoinSelected;
    const std::optional<ExtensionModel> found = co_await join->getExten(number);
    if (!self)
        co_return;
    if (found && !found->number.isEmpty())
        onDialExtension(*found);
    else
        onDialExternal(number, hasVideo);
}
