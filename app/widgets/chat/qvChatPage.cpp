/*
 * Shows one conversation and keeps it in step with the PBX through two coroutines, _load for
 * reading and _send for writing. Scrolling, bus messages, a resumed app and a finished send lead
 * to _loadMore, which starts _load; _load fills _messages and _rebuild turns them into widgets.
 * Typed text passes from _handleSubmitted to _send, and leaves the field only once the PBX answers
 * with status 200. Both coroutines hold the page through a QPointer and must test it after an
 * await before touching a member, since the page can be deleted meanwhile. The flags _busy,
 * _pageLoading and _sending keep scroll loads and sends from overlapping their own kind.
 */
#include "app/widgets/chat/qvChatPage.h"

#include "app/globals/bus.h"
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/common.h"
#include "app/globals/joins.h"
#include "app/models/QvInboxModel.h"
#include "app/models/qvContactModel.h"
#include "app/models/sip/pbxRequest.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/services/chatApi.h"
#include "app/ui/components/floatingButton.h"
#include "app/ui/snackBar.h"
#include "app/widgets/chat/chatPicture.h"
#include "app/widgets/chat/messageBubble.h"
#include "app/zeph_kit_core/components/material_glyph.h"
#include "app/zeph_kit_core/extensions/widget_extension/gesture_extension.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "app/zeph_kit_core/theme/kit_fonts.h"
#include "base/async.h"
#include "base/console.h"
#include "base/json_read.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr char32_t kSend = 0xe163;
// Scroll value, counted from the top, at which older messages are asked for: 100 still triggers a
// load in _onScrolled, 101 does not.
constexpr int kEndOfPage = 100;

// Draws the glyph once in blue and once in grey, so that the button's enabled state alone picks
// the colour. Each pixmap is 48 pixels wide at a ratio of 2, which makes the painter's space 24 by
// 24; the rectangle has to match that, not the pixel size.
QIcon glyphIcon(char32_t codepoint)
{
    QIcon icon;
    for (const auto &[mode, color] :
         {std::pair{QIcon::Normal, QColor(0x21, 0x96, 0xF3)}, std::pair{QIcon::Disabled, QColor(0xBD, 0xBD, 0xBD)}}) {
        QPixmap pixmap(48, 48);
        pixmap.setDevicePixelRatio(2);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        MaterialGlyph{codepoint}.paint(painter, QRectF(0, 0, 24, 24), color);
        // Painting has to end before the icon takes its copy of the pixmap.
        painter.end();
        icon.addPixmap(pixmap, mode);
    }
    return icon;
}

} // namespace

// _contact is copied from contact and not from peer, which has been moved from by then. This
// depends on contact being declared before _contact in the class, as members are initialised in
// that order.
QvChatPage::QvChatPage(QvInboxModel inboxRow, QvContactModel peer, QWidget *parent)
    : QWidget(parent), inbox(std::move(inboxRow)), contact(std::move(peer)), _contact(contact)
{
    setObjectName(QStringLiteral("QvChatPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_buildAppBar());

    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("messageList"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    auto *holder = new QWidget(_scroll);
    _column = new QVBoxLayout(holder);
    _column->setContentsMargins(0, 16, 0, 16);
    _column->setSpacing(0);
    // The stretch takes the spare height, so a short conversation sits at the bottom of the view.
    // It stays the column's first item, and _rebuild inserts after it.
    _column->addStretch(1);
    _scroll->setWidget(holder);
    QScrollBar *bar = _scroll->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this](int value) { _onScrolled(value); });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
        // Messages added above move nothing in view, and are no scroll of the user's.
        const QSignalBlocker quiet(bar);
        // The distance from the bottom is kept, not the value. With a maximum of 1000 and a value
        // of 50, _fromBottom is 950; when older messages raise the maximum to 1600, the value
        // becomes 650 and the same messages stay in view. At _fromBottom 0 the view follows the
        // newest message. With the bar's signals blocked, _onScrolled does not run and so cannot
        // ask for another page.
        bar->setValue(max - _fromBottom);
        _scroll->viewport()->update();
    });
    column->addWidget(_scroll, 1);

    auto *divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: #E0E0E0;"));
    column->addWidget(divider);
    column->addWidget(_buildComposer());

    _mainSubscription =
        Globals::app().mainStreamController.listen([this](const QString &text) { _onMainMessage(text); });
    // Without a lifecycle object the page still works, but does not reload when the app is
    // resumed.
    if (platform::AppLifecycle *lifecycle = platform::appLifecycle()) {
        _lifecycleConnection =
            connect(lifecycle, &platform::AppLifecycle::stateChanged, this,
                    [this](platform::AppLifecycleState state) { didChangeAppLifecycleState(state); });
    }
    _loadMore(0);
}

QvChatPage::~QvChatPage()
{
    // Both callbacks capture this, so they are cut while the members still exist. Left to the
    // QObject base, the lifecycle connection would outlast them.
    disconnect(_lifecycleConnection);
    _mainSubscription.cancel();
}

QWidget *QvChatPage::_buildAppBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("chatAppBar"));
    bar->setAutoFillBackground(true);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 8, 8);
    auto *arrow = new MaterialGlyphView(MaterialGlyph{PhoneGlyph::arrowBack}, 24, Qt::black, bar);
    QWidget *back = GestureExtension::tapGesture(arrow, [this] { goBack(); });
    back->setObjectName(QStringLiteral("chatBack"));
    back->setToolTip(tr("Back"));
    back->setAccessibleName(tr("Back"));
    _back = back;
    row->addWidget(back);
    row->addStretch(1);
    const QvContactModel &current = Globals::app().chatContact;
    auto *name = new QLabel(current.name, bar);
    name->setObjectName(QStringLiteral("chatPeerName"));
    // Plain text keeps a name that contains markup, such as <b>Al</b>, from being rendered as rich
    // text.
    name->setTextFormat(Qt::PlainText);
    name->setFont(ZKFonts::text(18, 500));
    name->setContentsMargins(8, 8, 8, 8);
    row->addWidget(name);
    auto *avatar = new ChatPicture(ChatPicture::Shape::round, 40, bar);
    avatar->setObjectName(QStringLiteral("chatPeerAvatar"));
    avatar->setAddress(chatApi::avatarAddress(current.to));
    row->addWidget(avatar);
    return bar;
}

QWidget *QvChatPage::_buildComposer()
{
    auto *composer = new QWidget(this);
    composer->setObjectName(QStringLiteral("composer"));
    composer->setAutoFillBackground(true);
    QPalette palette = composer->palette();
    palette.setColor(QPalette::Window, Qt::white);
    composer->setPalette(palette);
    auto *row = new QHBoxLayout(composer);
    row->setContentsMargins(8, 4, 8, 4);
    _field = new QLineEdit(composer);
    _field->setObjectName(QStringLiteral("messageField"));
    _field->setPlaceholderText(QStringLiteral("Send a message"));
    _field->setFrame(false);
    _field->setFont(ZKFonts::text(16, 400));
    row->addWidget(_field, 1);
    _sendButton = new QToolButton(composer);
    _sendButton->setObjectName(QStringLiteral("sendButton"));
    _sendButton->setAutoRaise(true);
    _sendButton->setToolTip(QStringLiteral("Send"));
    _sendButton->setIconSize(QSize(24, 24));
    _sendButton->setIcon(glyphIcon(kSend));
    _sendButton->setEnabled(false);
    row->addWidget(_sendButton);

    connect(_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Untrimmed on purpose of the check: blanks alone enable the button too, and
        // _handleSubmitted then clears them instead of sending.
        _hasText = !text.isEmpty();
        _sendButton->setEnabled(_hasText && !_sending);
    });
    connect(_sendButton, &QToolButton::clicked, this, [this] {
        if (_hasText)
            _handleSubmitted(_field->text());
    });
    // Return does not look at the button, so a disabled button does not stop it; the _sending
    // check in _handleSubmitted does.
    connect(_field, &QLineEdit::returnPressed, this, [this] {
        if (_hasText)
            _handleSubmitted(_field->text());
    });
    return composer;
}

void QvChatPage::goBack()
{
    // A conversation opened over the shell (a new one, from the inbox's
    // pencil) is a page of its own: it goes, and the inbox shows below it.
    if (ZKNavigator *navigator = ZKNavigator::of(this); navigator && navigator->routeIndexOf(this) > 0)
        navigator->popRouteOf(this);
    // Sent in both cases. A page that is the navigator's first route, or has no navigator, removes
    // nothing and relies on this message alone.
    Globals::app().homeStreamController.post(busMessage(BusAction::show_chatinbox));
}

void QvChatPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The page opens where the user types, not on its back arrow.
    if (!_focusGiven) {
        _focusGiven = true;
        // The focus is set from the event loop, after this show event is done. With the field as
        // the timer's context the call is dropped if the field is deleted first, and the
        // visibility test covers a page hidden again in between. Later shows leave the focus where
        // it is.
        QTimer::singleShot(0, _field, [field = _field] {
            if (field->isVisible())
                field->setFocus(Qt::OtherFocusReason);
        });
    }
}

void QvChatPage::keyPressEvent(QKeyEvent *event)
{
    // Escape gets here only when the focused child has not used it; with a modifier held it is
    // passed on to the base class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        goBack();
        return;
    }
    QWidget::keyPressEvent(event);
}

void QvChatPage::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::BackButton) {
        event->accept();
        goBack();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void QvChatPage::didChangeAppLifecycleState(platform::AppLifecycleState state)
{
    _lastState = state;
    if (state == platform::AppLifecycleState::resumed) {
        print(QStringLiteral("QvChatPage: ") + platform::lifecycleName(state));
        _loadMore(_skip);
    }
}

void QvChatPage::_onMainMessage(const QString &text)
{
    print(QStringLiteral("+++++++++++++++++++ 84: qvChatPage _attachStreamListener(data = ") + text + QLatin1Char(')'));
    if (BusMessage::parse(text).action() == BusAction::new_message_read)
        _loadMore(_skip);
}

void QvChatPage::_onScrolled(int value)
{
    // The bubbles' gradient stays with the list's visible area, so every bubble is painted anew.
    _scroll->viewport()->update();
    QScrollBar *bar = _scroll->verticalScrollBar();
    // Recorded on each scroll by the user, for the rangeChanged handler to restore. A maximum of 0
    // means that everything fits, where a value of 0 is no sign of reaching the top.
    _fromBottom = bar->maximum() - value;
    // The list's far end is its top: older messages lie above.
    if (bar->maximum() > 0 && value <= kEndOfPage && !_busy && !_pageLoading)
        _loadMore(qint64(_messages.size()), QStringLiteral("endOfPage"));
}

void QvChatPage::_loadMore(qint64 skip, const QString &tag)
{
    const bool endOfPage = tag == QLatin1String("endOfPage");
    if (endOfPage) {
        print(QStringLiteral("_loadMore calledby endOfPage"));
        // Set before the coroutine starts, so that further scroll events near the top find it and
        // ask for nothing. Only loads with the endOfPage tag set it, and only they clear it.
        _pageLoading = true;
    }
    detach(_load(skip, endOfPage), QStringLiteral("_loadMore()"));
}

// A skip of 0 replaces the messages held, any other value appends to them. A failed answer leaves
// _messages as it was, and the page is redrawn from that.
QCoro::Task<void> QvChatPage::_load(qint64 skip, bool endOfPage)
{
    QPointer<QvChatPage> self(this);
    co_await nextTurn();
    if (!self)
        co_return;
    // The local shared_ptr keeps this join alive, and the same for the whole load, even if another
    // one is selected during an await.
    const std::shared_ptr<SipJoinModel> join = Globals::sipjoinSelected;
    const bool keys = co_await chatApi::haveKeys(join);
    if (!self)
        co_return;
    // Without keys nothing is asked or redrawn. _busy keeps its value, so after a first load that
    // ends here scrolling still starts no page.
    if (!keys) {
        if (endOfPage)
            _pageLoading = false;
        co_return;
    }
    const std::optional<Json> decoded =
        co_await chatApi::answerOf(join, chatApi::messagesMore(pbxRequest::sessionUserName(), skip),
                                   QStringLiteral("MESSAGES_MORE success!"), QStringLiteral("213: ex= "));
    if (!self)
        co_return;
    // Reading fields of an unexpected answer can throw. Messages read before the throw stay in the
    // list and are shown by the _rebuild below.
    try {
        if (decoded && pbxRequest::statusIs200(*decoded)) {
            _skip = skip;
            if (skip == 0)
                _messages.clear();
            const auto data = decoded->find("data");
            if (data != decoded->end() && data->is_array()) {
                for (const Json &item : *data)
                    _messages.push_back(QvMessageModel::fromJson(item));
            }
            Globals::app().homeStreamController.post(busMessage(BusAction::reset_unread));
        }
    } catch (const std::exception &e) {
        chatApi::printReadFailure(e);
    }
    if (!self)
        co_return;
    if (endOfPage)
        _pageLoading = false;
    _busy = false;
    _rebuild();
}

void QvChatPage::_handleSubmitted(const QString &text)
{
    // The text stays in the field until the PBX took it, and the keys stay
    // in the field for the next message; one send at a time.
    if (_sending)
        return;
    if (text.trimmed().isEmpty()) {
        _field->clear();
        return;
    }
    // Set before _send is started, so a second Return or click finds it and leaves; the guard in
    // _send resets it.
    _sending = true;
    _sendButton->setEnabled(false);
    detach(_send(text), QStringLiteral("_send()"));
}

// The text is taken by value, because the coroutine runs on after the caller's string is gone.
QCoro::Task<void> QvChatPage::_send(QString text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        co_return;
    QPointer<QvChatPage> self(this);
    // Runs on every way out, early returns and exceptions included, so the composer cannot stay
    // locked. The button follows _hasText, as the user may have emptied or refilled the field
    // during the send.
    const auto sendEnded = qScopeGuard([self] {
        if (self) {
            self->_sending = false;
            self->_sendButton->setEnabled(self->_hasText);
        }
    });
    co_await nextTurn();
    if (!self)
        co_return;
    const std::shared_ptr<SipJoinModel> join = Globals::sipjoinSelected;
    const bool keys = co_await chatApi::haveKeys(join);
    if (!self)
        co_return;
    if (!keys) {
        notSent(true);
        co_return;
    }
    // A send that gets no whole answer in time ends, so that the text can go
    // again: the field keeps it either way.
    const std::optional<std::optional<Json>> answered = co_await withTimeout(
        chatApi::answerOf(join, chatApi::newMessage(pbxRequest::sessionUserName(), _contact.to, trimmed), QString(),
                          QStringLiteral("301: ex= ")),
        common::httpApiTimeout);
    // The outer optional tells whether an answer came in time, the inner one whether it could be
    // read. Both failures count as not sent, but only the outer one selects the message about a
    // silent server.
    const std::optional<Json> decoded = answered ? *answered : std::nullopt;
    bool sent = false;
    try {
        sent = decoded && pbxRequest::statusIs200(*decoded);
    } catch (const std::exception &e) {
        chatApi::printReadFailure(e);
    }
    if (!self)
        co_return;
    _busy = false;
    if (sent) {
        // Taken: the field empties, unless the user typed on meanwhile.
        if (_field->text() == text)
            _field->clear();
        // Starts again from the first page, so older pages loaded by scrolling are dropped and
        // fetched anew when needed.
        _loadMore(0);
    } else {
        notSent(answered.has_value());
    }
    _rebuild();
}

void QvChatPage::notSent(bool answered)
{
    SnackBar::show(this, answered ? tr("Message not sent: it is still in the field, send it again")
                                  : tr("No answer from the server: the message is still in the field"));
}

void QvChatPage::_rebuild()
{
    // deleteLater leaves the old items in the column until the event loop runs, so the count taken
    // below still includes them.
    for (QWidget *item : std::as_const(_items))
        item->deleteLater();
    _items.clear();
    _bubbles.clear();
    // Drawn from the bottom up: the first message of the answer lowest.
    const int first = _column->count() - 1; // after the stretch, before the bottom padding
    // An empty peer address turns the filter off and every message is shown.
    for (const QvMessageModel &message : _messages) {
        // The PBX may answer with all of the user's messages: the page shows
        // the ones of its own conversation.
        if (!_contact.to.isEmpty() && message.from != _contact.to && message.to != _contact.to)
            continue;
        QWidget *item = _buildItem(message);
        // The index stays fixed, so each new item pushes the earlier ones down. With only the
        // stretch in the column, first is 0 and messages A, B, C go in at 1, giving C, B, A from
        // top to bottom. Old items awaiting deletion stay above them.
        _column->insertWidget(first + 1, item);
        _items << item;
    }
}

QWidget *QvChatPage::_buildItem(const QvMessageModel &message)
{
    const bool mine = message.isMine();
    // Made without a parent; inserting it into the column in _rebuild gives it one.
    auto *item = new QWidget();
    item->setObjectName(QStringLiteral("messageItem"));
    auto *stack = new QVBoxLayout(item);
    stack->setContentsMargins(20, 6, 20, 6);
    stack->setSpacing(2);
    auto *time = new QLabel(chatApi::timeText(message.created), item);
    time->setObjectName(QStringLiteral("messageTime"));
    time->setTextFormat(Qt::PlainText);
    time->setFont(ZKFonts::text(12, 400));
    stack->addWidget(time, 0, mine ? Qt::AlignLeft | Qt::AlignTop : Qt::AlignRight | Qt::AlignTop);
    auto *row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    auto *bubble = new MessageBubble(message, _scroll, item);
    // Four fifths of the row, on the side of its time.
    if (mine) {
        row->addWidget(bubble, 4);
        row->addStretch(1);
    } else {
        row->addStretch(1);
        row->addWidget(bubble, 4);
    }
    stack->addLayout(row);
    // Appended in call order, which matches _messages only because _rebuild clears the list and
    // then makes the items in that order.
    _bubbles << bubble;
    return item;
}
