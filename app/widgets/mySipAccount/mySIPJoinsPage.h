#pragma once

#include "app/globals/broadcast_stream.h"
#include "app/globals/coalescedBuild.h"
#include "platform/window/window_manager.h"

#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

class QAbstractButton;
class QStackedLayout;
class QVBoxLayout;
class SipJoinModel;

// The PBX joins of the user: the approved ones under "CONNECTED", all others
// under "DISCONNECTED". A tap on a row selects and registers that join; its
// menu connects, disconnects or removes it; "+" asks the service to attach
// the user to another PBX by its host name. Without joins at start it adds
// the default join of the sign-in.
class MySIPJoinsPage final : public QWidget {
    Q_OBJECT
public:
    explicit MySIPJoinsPage(QWidget *parent = nullptr);
    ~MySIPJoinsPage() override;

    // Shows the shared state again, once per turn however often it is asked.
    void rebuild();
    void didChangeAppLifecycleState(platform::AppLifecycleState state);

    // The join-request form's check of a host name: "" when it passes, else
    // the message the form shows under the field.
    [[nodiscard]] static QString validateHostname(const QString &text);

    [[nodiscard]] bool isLoading() const { return _loading; }
    [[nodiscard]] platform::AppLifecycleState lastLifecycleState() const { return _lastState; }
    // One card per listed join, in the order shown; the host name is the
    // card's "hostname" property.
    [[nodiscard]] QList<QWidget *> rowCards() const { return _cards; }
    [[nodiscard]] QAbstractButton *addButton() const { return _add; }
    [[nodiscard]] QAbstractButton *backButton() const { return _back; }
    // The open sheets, null while closed.
    [[nodiscard]] QWidget *requestSheet() const { return _requestSheet; }
    [[nodiscard]] QWidget *menuSheet() const { return _menuSheet; }
    // The host-name field of the open join-request sheet, null while closed.
    [[nodiscard]] QLineEdit *hostnameField() const { return _hostname; }
    [[nodiscard]] QString hostnameText() const { return _hostnameText; }

    // How long "+" waits before the join-request sheet opens (1 s).
    static std::chrono::milliseconds &requestSheetDelay;

private:
    void _reload();
    [[nodiscard]] QCoro::Task<void> _reloadLater();
    [[nodiscard]] QCoro::Task<void> _assignDefaultExtensionIfNeeded();
    void _attachStreamListener();
    void _attachStreamListener2();
    void _onMessage(const QString &text);

    void _build();
    void _buildFloatingActionButtons();
    void _showListView();
    QWidget *_buildRow(const std::shared_ptr<SipJoinModel> &join);

    void _BSMAddWithTextInput();
    void _openRequestSheet();
    void _submitJoinRequest();
    [[nodiscard]] QCoro::Task<void> _requestToJoin();

    [[nodiscard]] QCoro::Task<void> _onTapShowExtensions(std::shared_ptr<SipJoinModel> join);
    [[nodiscard]] QCoro::Task<void> _onTapShowMoreMenu(std::shared_ptr<SipJoinModel> join);
    void _openMenu(const std::shared_ptr<SipJoinModel> &join, bool reachable);
    [[nodiscard]] QCoro::Task<bool> _retryJoin(std::shared_ptr<SipJoinModel> join);
    [[nodiscard]] QCoro::Task<void> _connect(std::shared_ptr<SipJoinModel> join);
    [[nodiscard]] QCoro::Task<void> _remove(std::shared_ptr<SipJoinModel> join, bool disconnectFirst);
    [[nodiscard]] QCoro::Task<void> _disconnect(std::shared_ptr<SipJoinModel> join);
    // Administrators of the selected join: the PBX users pages.
    [[nodiscard]] QCoro::Task<void> _showUsers();
    void _closeMenu();
    void _showSnackBar(const QString &text);

    bool _loading = false;
    CoalescedBuild _rebuild{this, [this] { _build(); }};
    platform::AppLifecycleState _lastState = platform::AppLifecycleState::resumed;
    QMetaObject::Connection _lifecycleConnection;
    BroadcastStream::Subscription _joinsSubscription;
    BroadcastStream::Subscription _mainSubscription;

    QStackedLayout *_stack = nullptr;
    QWidget *_loader = nullptr;
    QWidget *_body = nullptr;
    QVBoxLayout *_list = nullptr;
    QWidget *_listHolder = nullptr;
    QWidget *_emptyLine = nullptr;
    QList<QWidget *> _cards;
    QWidget *_buttons = nullptr;
    QAbstractButton *_add = nullptr;
    QAbstractButton *_back = nullptr;
    // The join-request text lives as long as the page, so the sheet shows
    // the last text typed.
    QString _hostnameText;
    QPointer<QLineEdit> _hostname;
    QPointer<QWidget> _requestSheet;
    QPointer<QLabel> _requestError;
    QPointer<QWidget> _menuSheet;
};
