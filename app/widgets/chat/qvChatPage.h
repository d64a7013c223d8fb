#pragma once

#include "app/globals/broadcast_stream.h"
#include "app/models/QvInboxModel.h"
#include "app/models/qvContactModel.h"
#include "app/models/qvMessageModel.h"
#include "platform/window/window_manager.h"

#include <QList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <vector>

class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class MessageBubble;

// The conversation with one chat peer: the messages of the selected join's
// PBX ("MESSAGES_MORE"), the newest at the bottom, older pages loaded as the
// user scrolls up, and a composer that sends ("NEW_MESSAGE"). The peer is
// taken once, when the page is made: another peer needs another page.
class QvChatPage final : public QWidget {
    Q_OBJECT
public:
    QvChatPage(QvInboxModel inbox, QvContactModel contact, QWidget *parent = nullptr);
    ~QvChatPage() override;

    // As the opener gave them; the page talks to _contact, its copy of contact.
    const QvInboxModel inbox;
    const QvContactModel contact;

    [[nodiscard]] const std::vector<QvMessageModel> &messages() const { return _messages; }
    [[nodiscard]] bool isBusy() const { return _busy; }
    [[nodiscard]] qint64 skip() const { return _skip; }
    [[nodiscard]] bool hasText() const { return _hasText; }
    [[nodiscard]] QLineEdit *field() const { return _field; }
    [[nodiscard]] QToolButton *sendButton() const { return _sendButton; }
    [[nodiscard]] QScrollArea *messageList() const { return _scroll; }
    // One bubble per message of this conversation (from or to the peer), in
    // the order of messages().
    [[nodiscard]] QList<MessageBubble *> bubbles() const { return _bubbles; }

    [[nodiscard]] QWidget *backButton() const { return _back; }
    [[nodiscard]] bool isSending() const { return _sending; }

    void didChangeAppLifecycleState(platform::AppLifecycleState state);
    // Back to the inbox: the back arrow, Escape and the mouse's back button.
    void goBack();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // The PBX did not take the message (or gave no answer in time): the user
    // is told, the text stays.
    void notSent(bool answered);
    void _onMainMessage(const QString &text);
    void _loadMore(qint64 skip, const QString &tag = {});
    [[nodiscard]] QCoro::Task<void> _load(qint64 skip, bool endOfPage);
    void _handleSubmitted(const QString &text);
    [[nodiscard]] QCoro::Task<void> _send(QString text);
    void _rebuild();
    QWidget *_buildItem(const QvMessageModel &message);
    QWidget *_buildAppBar();
    QWidget *_buildComposer();
    void _onScrolled(int value);

    QvContactModel _contact;
    std::vector<QvMessageModel> _messages;
    bool _busy = true;
    bool _hasText = false;
    bool _sending = false;
    bool _focusGiven = false;
    qint64 _skip = 0;
    // A page asked for by scrolling runs: the list reports no further end until it is done.
    bool _pageLoading = false;
    // Where the view stands, counted from the bottom, so that older messages
    // added at the top leave the visible ones in place.
    int _fromBottom = 0;
    platform::AppLifecycleState _lastState = platform::AppLifecycleState::resumed;
    BroadcastStream::Subscription _mainSubscription;
    QMetaObject::Connection _lifecycleConnection;

    QScrollArea *_scroll = nullptr;
    QVBoxLayout *_column = nullptr;
    QList<QWidget *> _items;
    QList<MessageBubble *> _bubbles;
    QLineEdit *_field = nullptr;
    QToolButton *_sendButton = nullptr;
    QWidget *_back = nullptr;
};
