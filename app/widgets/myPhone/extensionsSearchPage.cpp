/*
 * Turns typed text into a list of result cards, one request per text. Each text gets a rising
 * sequence number in _loadMore(), travels through _request() to the PBX, and reaches
 * _showResults() only if nothing newer is on screen. The join is taken once at construction and
 * used for every request. The page neither dials nor closes itself: a tapped card, Escape and the
 * back button post messages to the home stream.
 */
#include "app/widgets/myPhone/extensionsSearchPage.h"

#include "app/globals/bus.h"
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/joins.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/services/pbxApi.h"
#include "app/ui/components/cornerPin.h"
#include "app/ui/components/floatingButton.h"
#include "app/ui/components/listParts.h"
#include "app/zeph_kit_core/components/navigation_bar.h"
#include "app/zeph_kit_core/screens/empty_screens/empty_line.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "base/async.h"
#include "base/console.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

ExtensionsSearchPage::ExtensionsSearchPage(QWidget *parent) : QWidget(parent), _join(Globals::sipjoinSelected)
{
    setObjectName(QStringLiteral("ExtensionsSearchPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new TitleNavigationBar(QStringLiteral("Search"), ZKSizes::titleBarHeight, this));
    column->addWidget(_buildToInput());

    // Sets _list, into which the empty line and later the cards are inserted, so it must run
    // before them.
    column->addWidget(listParts::scrollingColumn(this, &_list, 88), 1);
    _empty = new ZKEmptyLine(tr("No results"), this);
    _empty->hide();
    _list->insertWidget(0, _empty);

    _buildFloatingButtons();
}

ExtensionsSearchPage::~ExtensionsSearchPage() = default;

void ExtensionsSearchPage::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        Globals::app().homeStreamController.post(busMessage(BusAction::show_extensions));
        return;
    }
    QWidget::keyPressEvent(event);
}

void ExtensionsSearchPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _to->setFocus(Qt::OtherFocusReason);
}

QWidget *ExtensionsSearchPage::_buildToInput()
{
    _to = listParts::searchInput(
        QStringLiteral("To:"), QStringLiteral("searchTo"), [this](const QString &text) { _loadMore(text); }, this);
    return _to;
}

QWidget *ExtensionsSearchPage::_buildRow(const TypeAheadExtensionModel &item)
{
    // The number is copied into the tap handler, which therefore doesn't depend on _items; the
    // next answer shown replaces that vector.
    const QString number = item.extension;
    return listParts::twoLineCard(item.name, item.extension, QStringLiteral("searchResult"), [number] {
        if (number.isEmpty())
            return;
        Globals::app().homeStreamController.post(
            busMessage(BusAction::dial, {{BusKey::number, number}, {BusKey::hasvideo, QStringLiteral("false")}}));
    });
}

QWidget *ExtensionsSearchPage::_buildFloatingButtons()
{
    auto *back = new FloatingButton(
        PhoneGlyph::arrowBack, QStringLiteral("Back"),
        [] { Globals::app().homeStreamController.post(busMessage(BusAction::show_extensions)); }, this);
    back->setObjectName(QStringLiteral("searchBack"));
    pinToCorner(back, 16, 16);
    return back;
}

void ExtensionsSearchPage::_loadMore(const QString &q)
{
    const std::uint64_t sequence = ++_sent;
    QTimer::singleShot(0, this,
                       [this, q, sequence] { detach(_request(q, sequence), QStringLiteral("TYPEAHEAD_EXTENSIONS")); });
}

QCoro::Task<void> ExtensionsSearchPage::_request(QString q, std::uint64_t sequence)
{
    QPointer<ExtensionsSearchPage> self(this);
    const std::shared_ptr<SipJoinModel> join = _join;
    std::optional<std::vector<TypeAheadExtensionModel>> items = co_await pbxApi::typeaheadExtensions(join, q);
    // With requests 1 to 3 sent and 3 answered first, _shown is 3 and the late answers 1 and 2 are
    // dropped; if 2 comes first, it shows until 3 arrives. A failed request gives no items and
    // leaves the earlier results in place.
    if (!self || !items || sequence <= _shown)
        co_return;
    _shown = sequence;
    _items = std::move(*items);
    _showResults(q);
}

void ExtensionsSearchPage::_showResults(const QString &q)
{
    // Nothing typed is no search, so no "nothing found" either.
    _empty->setVisible(_items.empty() && !q.trimmed().isEmpty());
    // deleteLater() leaves the old cards in the layout until the event loop runs, so the new ones
    // go in from index 0, ahead of them: two new cards take 0 and 1, with the old ones and then
    // the empty line behind.
    for (QWidget *card : std::as_const(_cards))
        card->deleteLater();
    _cards.clear();
    int at = 0;
    for (const TypeAheadExtensionModel &item : _items) {
        QWidget *card = _buildRow(item);
        _list->insertWidget(at++, card);
        _cards << card;
    }
}
