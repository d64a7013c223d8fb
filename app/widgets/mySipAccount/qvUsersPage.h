#pragma once

#include "app/globals/broadcast_stream.h"
#include "app/globals/coalescedBuild.h"
#include "app/models/myPhone/qvUserModel.h"
#include "platform/window/window_manager.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

class DraggableButtonColumn;
class QVBoxLayout;
class SipJoinModel;
class SipModel;

// The users of one PBX join with their extension numbers, the way into
// their administration: a row's info button opens the user's detail, "+"
// the add form. It shows Globals::more_users, which each load refills.
class QvUsersPage final : public QWidget {
    Q_OBJECT
public:
    // sip is handed over by the opener and not used here.
    QvUsersPage(std::shared_ptr<SipJoinModel> join, std::shared_ptr<SipModel> sip, QWidget *parent = nullptr);
    ~QvUsersPage() override;

    void rebuild();
    void didChangeAppLifecycleState(platform::AppLifecycleState state);

    // A row's title: "Me" for the signed-in user, else the full name or "Unknown".
    [[nodiscard]] static QString titleOf(const QvUserModel &user);
    // A row's subtitle: each number and a blank, cut at 30 characters and "...".
    [[nodiscard]] static QString extensionsLine(const QvUserModel &user);

    // One card per shown user, in order; its "username" property names the user.
    [[nodiscard]] QList<QWidget *> rowCards() const { return _cards; }
    [[nodiscard]] DraggableButtonColumn *floatingButtons() const { return _buttons; }
    // The card that says the list could not be loaded, with "Try again"; null while none is shown.
    [[nodiscard]] QWidget *loadFailedCard() const { return _failedCard; }
    [[nodiscard]] platform::AppLifecycleState lastLifecycleState() const { return _lastState; }

    // How long a page for a join without a host name waits before it loads (1 s).
    static std::chrono::milliseconds &joinsPageDelay;

private:
    void _loadMoreHttp();
    [[nodiscard]] QCoro::Task<void> _load(QString host);
    void _showJoinsPage();
    void _attachStreamListener();
    void _onMessage(const QString &text);
    void _buildFloatingActionButtons();
    void _buildListView();
    QWidget *_buildRow(const QvUserModel &user);
    [[nodiscard]] QCoro::Task<void> _showDetail(QvUserModel user);

    std::shared_ptr<SipJoinModel> _sipj;
    platform::AppLifecycleState _lastState = platform::AppLifecycleState::resumed;
    QMetaObject::Connection _lifecycleConnection;
    BroadcastStream::Subscription _mainSubscription;
    CoalescedBuild _rebuild{this, [this] { _buildListView(); }};

    QVBoxLayout *_list = nullptr;
    QList<QWidget *> _cards;
    QWidget *_failedCard = nullptr;
    // The last load got no list (the PBX did not answer, or its answer did not read).
    bool _loadFailed = false;
    DraggableButtonColumn *_buttons = nullptr;
};
