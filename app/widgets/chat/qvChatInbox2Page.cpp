/*
 * Shows the inbox of the selected join as cards and keeps it up to date. _loadMore runs when the
 * page is made, when the app resumes and when a reload message comes in; it replaces _rows, and
 * _rebuild then throws the cards away and starts again. _addCards makes the cards in blocks, the
 * later ones as the user nears the end of the list. A tapped row is handed over through the shared
 * Globals fields and a message to the home stream, while a newly picked contact opens its chat
 * page from _doCompose.
 */
#include "app/widgets/chat/qvChatInbox2Page.h"

#include "app/globals/bus.h"
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/joins.h"
#include "app/models/QvInboxModel.h"
#include "app/models/qvContactModel.h"
#include "app/models/sip/pbxRequest.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/services/chatApi.h"
#include "app/services/pbxApi.h"
#include "app/ui/components/cornerPin.h"
#include "app/ui/components/floatingButton.h"
#include "app/ui/components/listParts.h"
#include "app/ui/snackBar.h"
#include "app/widgets/chat/chatPicture.h"
#include "app/widgets/chat/qvChatPage.h"
#include "app/widgets/chat/qvComposeMsgWidget.h"
#include "app/zeph_kit_core/components/loader/loader1.h"
#include "app/zeph_kit_core/components/material_glyph.h"
#include "app/zeph_kit_core/extensions/widget_extension/gesture_extension.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "app/zeph_kit_core/screens/empty_screens/empty_line.h"
#include "app/zeph_kit_core/theme/kit_fonts.h"
#include "base/async.h"
#include "base/console.h"
#include "base/json_read.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr char32_t kPencil = 0xe3c9;
constexpr char32_t kForward = 0xe5c8;

QLabel *plainLabel(const QString &text, double size, int weight, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(ZKFonts::text(size, weight));
    return label;
}

} // namespace

QvChatInbox2Page::QvChatInbox2Page(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("QvChatInbox2Page"));
    _views = new QStackedLayout(this);

    auto *waiting = new QWidget(this);
    auto *centre = new QVBoxLayout(waiting);
    centre->addStretch(1);
    centre->addWidget(new ZKLoader1(), 0, Qt::AlignCenter);
    centre->addStretch(1);
    // Index 0 is the waiting view and index 1, added below, the list; _rebuild picks between them
    // by these numbers.
    _views->addWidget(waiting);

    auto *list = new QWidget(this);
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(8, 8, 8, 8);
    QWidget *scroll = listParts::scrollingColumn(list, &_list, 88);
    _scroll = qobject_cast<QScrollArea *>(scroll);
    // One sheet for every card: a sheet per card is parsed and polished for
    // each of them.
    _scroll->widget()->setStyleSheet(QStringLiteral("QFrame#inboxRow { background: white; border-radius: 8px; }"));
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _onScrolled(); });
    // The range changes when a block has been laid out or the page is resized, so further cards
    // can follow without any scrolling.
    connect(_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { _onScrolled(); });
    column->addWidget(scroll, 1);
    _empty = new ZKEmptyLine(tr("No messages yet"), list);
    _empty->hide();
    _list->insertWidget(0, _empty);
    _compose = new FloatingButton(
        kPencil, tr("New message"),
        [this] { QTimer::singleShot(0, this, [this] { detach(_doCompose(), QStringLiteral("_doCompose()")); }); },
        list);
    _compose->setObjectName(QStringLiteral("composeButton"));
    pinToCorner(_compose, 16, 16);
    _views->addWidget(list);

    _mainSubscription =
        Globals::app().mainStreamController.listen([this](const QString &text) { _onMainMessage(text); });
    // There may be no lifecycle object; the page then reloads on bus messages alone, and the empty
    // connection does no harm in the destructor.
    if (platform::AppLifecycle *lifecycle = platform::appLifecycle()) {
        _lifecycleConnection =
            connect(lifecycle, &platform::AppLifecycle::stateChanged, this,
                    [this](platform::AppLifecycleState state) { didChangeAppLifecycleState(state); });
    }
    _rebuild();
    detach(_loadMore(), QStringLiteral("_loadMore()"));
}

QvChatInbox2Page::~QvChatInbox2Page()
{
    disconnect(_lifecycleConnection);
    // The listener holds a bare pointer to the page, so it must not outlive it.
    _mainSubscription.cancel();
}

QvContactModel QvChatInbox2Page::peerOf(const QvInboxModel &row)
{
    return QvContactModel::fromInbox(row);
}

void QvChatInbox2Page::didChangeAppLifecycleState(platform::AppLifecycleState state)
{
    _lastState = state;
    print(QStringLiteral("QvChatInbox2Page: ") + platform::lifecycleName(state));
    if (state == platform::AppLifecycleState::resumed)
        detach(_loadMore(), QStringLiteral("_loadMore()"));
}

void QvChatInbox2Page::_onMainMessage(const QString &text)
{
    print(QStringLiteral("+++++++++++++++++++ 60: qvChatInbox2Page _attachStreamListener(data = ") + text +
          QLatin1Char(')'));
    const QString action = BusMessage::parse(text).action();
    // Other actions on the main stream are ignored here.
    if (action == BusAction::reload_chatinbox || action == BusAction::reload)
        detach(_loadMore(), QStringLiteral("_loadMore()"));
}

// Fetches the whole inbox anew rather than a further part of it. The page may be destroyed during
// each wait, so self is tested after every co_await before a member is used.
QCoro::Task<void> QvChatInbox2Page::_loadMore()
{
    QPointer<QvChatInbox2Page> self(this);
    // The selected join's own PBX, whichever account is selected.
    const std::shared_ptr<SipJoinModel> join = Globals::sipjoinSelected;
    // Into a variable first: a temporary made by a conditional inside a co_await is destroyed twice by GCC 12.
    const QString host = join ? join->hostname : QString();
    const bool reachable = co_await pbxApi::reachable(host);
    if (!self)
        co_return;
    if (!reachable) {
        SnackBar::show(this, QStringLiteral("508: No network connection!"));
        co_return;
    }
    const bool keys = co_await chatApi::haveKeys(join);
    if (!self || !keys)
        co_return;
    // Set only after both checks have passed, so without a network or keys the cards already shown
    // stay on the screen.
    _busy = true;
    _rebuild();
    const std::optional<Json> decoded =
        co_await chatApi::answerOf(join, chatApi::inboxMore(pbxRequest::sessionUserName()),
                                   QStringLiteral("INBOX_MORE success!"), QStringLiteral("230: ex= "));
    if (!self)
        co_return;
    try {
        // With no answer, or a status other than 200, the old rows are kept and _rebuild shows
        // them again.
        if (decoded && pbxRequest::statusIs200(*decoded)) {
            // Cleared before "data" is looked at: an answer of 200 whose "data" is absent, null or
            // not a list leaves the inbox empty.
            _rows.clear();
            const auto data = decoded->find("data");
            if (data != decoded->end() && data->is_array()) {
                // Row by row: a row that does not read is left out, the others stay.
                for (const Json &item : *data) {
                    try {
                        _rows.push_back(QvInboxModel::fromJson(item));
                    } catch (const std::exception &e) {
                        chatApi::printReadFailure(e);
                    }
                }
            } else if (data != decoded->end() && !data->is_null()) {
                throw JsonReadError("\"data\" is not a list");
            }
        }
    } catch (const std::exception &e) {
        chatApi::printReadFailure(e);
    }
    if (!self)
        co_return;
    _busy = false;
    _rebuild();
}

void QvChatInbox2Page::_rebuild()
{
    _views->setCurrentIndex(_busy ? 0 : 1);
    for (QWidget *block : std::as_const(_blocks))
        block->deleteLater();
    _blocks.clear();
    _cards.clear();
    _addPending = false;
    _empty->setVisible(!_busy && _rows.empty());
    // While waiting, the list is hidden, and the cards are made by the _rebuild that follows the
    // answer.
    if (_busy)
        return;
    _addCards();
}

// Adds the next cards after those already made; the length of _cards is the only record of how far
// it got. With 45 rows and a step of 20, three calls would make 20, 20 and 5 cards, and a fourth
// would return at once.
void QvChatInbox2Page::_addCards()
{
    _addPending = false;
    const auto from = static_cast<std::size_t>(_cards.size());
    const std::size_t to = std::min(_rows.size(), from + cardsAtATime);
    if (from >= to)
        return;
    // The cards of one go are laid out in a block of their own, shown once:
    // each card shown on its own in the shown column would lay out the whole
    // column again.
    auto *block = new QWidget();
    auto *cards = new QVBoxLayout(block);
    cards->setContentsMargins(0, 0, 0, 0);
    // The same spacing inside a block as between blocks, so the seams between them do not show.
    cards->setSpacing(_list->spacing());
    for (std::size_t i = from; i < to; ++i) {
        QWidget *card = _buildRow(_rows[i]);
        cards->addWidget(card);
        _cards << card;
    }
    // The count of blocks is the next free place: the new block lands below its predecessors and
    // above the "no messages" line, and also above old blocks still waiting to be deleted.
    _list->insertWidget(static_cast<int>(_blocks.size()), block);
    _blocks << block;
}

void QvChatInbox2Page::_onScrolled()
{
    if (_busy || _addPending || static_cast<std::size_t>(_cards.size()) >= _rows.size())
        return;
    const QScrollBar *bar = _scroll->verticalScrollBar();
    // Adds more once less than one screen is left below. With a maximum of 2000, a value of 1500
    // and a viewport 600 high, 500 pixels remain and a block is added.
    if (bar->maximum() - bar->value() > _scroll->viewport()->height())
        return;
    // Scrolling sends many signals before the timer fires; the flag lets only the first of them
    // ask for a block. The timer also keeps the layout from being changed in the middle of the
    // scroll bar's signal.
    _addPending = true;
    QTimer::singleShot(0, this, [this] { _addCards(); });
}

QWidget *QvChatInbox2Page::_buildRow(const QvInboxModel &row)
{
    const QvContactModel peer = peerOf(row);
    auto *card = new QFrame();
    card->setObjectName(QStringLiteral("inboxRow"));
    auto *line = new QHBoxLayout(card);
    line->setContentsMargins(12, 8, 12, 8);
    line->setSpacing(12);

    auto *avatar = new ChatPicture(ChatPicture::Shape::round, 44, card);
    avatar->setObjectName(QStringLiteral("inboxAvatar"));
    // Each card starts a fetch for its avatar, so making the cards in blocks spreads out these
    // requests too.
    avatar->setAddress(chatApi::avatarAddress(peer.to));
    line->addWidget(avatar, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto *title = new QHBoxLayout();
    QLabel *name = plainLabel(peer.name, 20, 500, card);
    name->setObjectName(QStringLiteral("inboxName"));
    QLabel *time = plainLabel(chatApi::timeText(row.created), 15, 400, card);
    time->setObjectName(QStringLiteral("inboxTime"));
    title->addWidget(name, 1, Qt::AlignLeft | Qt::AlignTop);
    title->addWidget(time, 0, Qt::AlignRight | Qt::AlignTop);
    texts->addLayout(title);
    QLabel *message = plainLabel(row.message, 15, 400, card);
    message->setObjectName(QStringLiteral("inboxMessage"));
    message->setWordWrap(true);
    texts->addWidget(message);
    line->addLayout(texts, 1);
    line->addWidget(new MaterialGlyphView(MaterialGlyph{kForward}, 24, QColor(0x75, 0x75, 0x75), card), 0,
                    Qt::AlignVCenter);

    // The row is captured by value because the next load replaces _rows. The widget returned here
    // is the one to put into the layout.
    return GestureExtension::tapGesture(card, [this, row] { _openConversation(row); });
}

void QvChatInbox2Page::_openConversation(const QvInboxModel &row)
{
    // Both fields have to be set before the message goes out, since the message itself carries
    // only the action and not the conversation.
    Globals::app().chatContact = peerOf(row);
    Globals::app().chatInbox = row;
    QTimer::singleShot(0, this,
                       [] { Globals::app().homeStreamController.post(busMessage(BusAction::show_chat_page)); });
}

// Lets the user pick a contact and opens the chat with it. composePage and openChatPage, when set,
// take the place of the built-in pages; no picked contact means nothing is opened.
QCoro::Task<void> QvChatInbox2Page::_doCompose()
{
    QPointer<QvChatInbox2Page> self(this);
    std::optional<QvContactModel> picked;
    if (composePage)
        picked = co_await composePage();
    else
        picked = co_await QvComposeMsgWidget::open();
    print(QStringLiteral("result= ") +
          (picked ? QStringLiteral("{data: ") + picked->to + QLatin1Char('}') : QStringLiteral("null")));
    if (!self || !picked)
        co_return;
    Globals::app().chatContact = *picked;
    // There is no inbox row for the picked contact at hand, so a new one is made with only its id
    // filled in, from the contact's "to" value.
    QvInboxModel row;
    row.id = picked->to;
    if (openChatPage)
        openChatPage(row, *picked);
    else
        NavigationService::instance().navigate(new QvChatPage(row, *picked));
}
