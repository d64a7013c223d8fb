#pragma once

#include "app/globals/broadcast_stream.h"
#include "app/models/QvInboxModel.h"
#include "app/models/qvContactModel.h"
#include "platform/window/window_manager.h"

#include <QList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class QWidget;
class FloatingButton;
class ZKEmptyLine;

// The messages page of the shell: the user's conversations on the selected
// join's PBX ("INBOX_MORE"), one card a conversation. A tap asks the shell for
// that conversation; the pencil picks a new peer (the compose page) and opens
// a conversation with it. Cards are made a screenful ahead of what is shown:
// the first ones with the list, more as it scrolls towards its end, so that
// an inbox of thousands shows at once and holds cards only for what the user
// has seen.
class QvChatInbox2Page final : public QWidget {
    Q_OBJECT
public:
    explicit QvChatInbox2Page(QWidget *parent = nullptr);
    ~QvChatInbox2Page() override;

    [[nodiscard]] const std::vector<QvInboxModel> &rows() const { return _rows; }
    [[nodiscard]] bool isBusy() const { return _busy; }
    // The cards made so far, one per row from the first, in order.
    [[nodiscard]] QList<QWidget *> rowCards() const { return _cards; }
    // Cards made at a time: the first ones, then each time the list scrolls
    // near the end of what it holds.
    static constexpr int cardsAtATime = 40;
    // The line that says the inbox holds no conversation; hidden otherwise.
    [[nodiscard]] ZKEmptyLine *emptyLine() const { return _empty; }
    [[nodiscard]] FloatingButton *composeButton() const { return _compose; }

    // The row's peer: its receiver when the row's last message is the user's own, else its sender.
    static QvContactModel peerOf(const QvInboxModel &row);

    // The compose page, awaited until it closes with the peer picked (none:
    // left without one). Tests put a stand-in here.
    using ComposePage = std::function<QCoro::Task<std::optional<QvContactModel>>()>;
    static inline ComposePage composePage;
    // Opens the conversation with a new peer; the full page by default.
    using ChatPageOpener = std::function<void(QvInboxModel, QvContactModel)>;
    static inline ChatPageOpener openChatPage;

    void didChangeAppLifecycleState(platform::AppLifecycleState state);
    [[nodiscard]] platform::AppLifecycleState lastLifecycleState() const { return _lastState; }

private:
    void _onMainMessage(const QString &text);
    [[nodiscard]] QCoro::Task<void> _loadMore();
    void _openConversation(const QvInboxModel &row);
    [[nodiscard]] QCoro::Task<void> _doCompose();
    void _rebuild();
    // Makes the cards of the next rows, up to cardsAtATime.
    void _addCards();
    // More cards when the list is scrolled within a screenful of its end.
    void _onScrolled();
    QWidget *_buildRow(const QvInboxModel &row);

    std::vector<QvInboxModel> _rows;
    bool _busy = true;
    platform::AppLifecycleState _lastState = platform::AppLifecycleState::resumed;
    BroadcastStream::Subscription _mainSubscription;
    QMetaObject::Connection _lifecycleConnection;

    QStackedLayout *_views = nullptr;
    QVBoxLayout *_list = nullptr;
    QScrollArea *_scroll = nullptr;
    QList<QWidget *> _cards;
    // The blocks the cards were made in, one per go, in order.
    QList<QWidget *> _blocks;
    bool _addPending = false;
    ZKEmptyLine *_empty = nullptr;
    FloatingButton *_compose = nullptr;
};
