#pragma once

#include "app/globals/broadcast_stream.h"
#include "app/globals/coalescedBuild.h"
#include "app/models/myPhone/extensionModel.h"
#include "platform/window/window_manager.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <memory>

class BusMessage;
enum class DialOutcome;
class DraggableButtonColumn;
class ExtensionTileGrid;
class QScrollArea;
class QStackedLayout;
class SipJoinModel;
class SipModel;

// The extension directory: the first page under Home. It shows the fixed
// entries ("911", "Support") and the extensions of the selected join as
// tiles with live presence; a tap on a reachable extension calls it. It also
// hands the shell's "dial" requests to the core (Globals::dialRequest) and
// shows the emergency sheet for 911, makes the default join for a
// user without joins, and moves to another approved join when the selected
// PBX cannot be reached. Opened as a page of its own (from the call records)
// it behaves the same and closes without a result.
class ExtensionsGridView final : public QWidget {
    Q_OBJECT
public:
    explicit ExtensionsGridView(QWidget *parent = nullptr);
    ~ExtensionsGridView() override;

    // Shows the shared state again, once per turn however often it is asked.
    void rebuild();
    // The application's lifecycle (platform::appLifecycle()): a return to
    // the foreground reloads the directory.
    void didChangeAppLifecycleState(platform::AppLifecycleState state);

    // A tile's action (Globals::dialExtension).
    void onDialExtension(const ExtensionModel &extension);

    // The first of: the user's picture on the uploads server, the record's
    // photo, the extension's picture on the selected join, the stand-in.
    [[nodiscard]] QString pictureAddressOf(const ExtensionModel &e) const;

    [[nodiscard]] ExtensionTileGrid *grid() const { return _grid; }
    [[nodiscard]] QWidget *noJoinCard() const { return _noJoinCard; }
    [[nodiscard]] DraggableButtonColumn *floatingButtons() const { return _buttons; }
    // True while the grids show (a join is selected), false for the card.
    [[nodiscard]] bool showsDirectory() const;
    [[nodiscard]] platform::AppLifecycleState lastLifecycleState() const { return _lastState; }
    // The emergency sheet while it is open.
    [[nodiscard]] QWidget *emergencySheet() const { return _sheet; }

    // How long the start without a join waits before it acts (1 s); tests shorten it.
    static std::chrono::milliseconds &joinsPageDelay;

    static inline const QString supportNumber = QStringLiteral("100");

protected:
    void showEvent(QShowEvent *event) override;

private:
    void _init();
    void _buildBody();
    void _buildBodyNoJoin();
    // Joins again the joins that failed (the card's "Try again", the refresh).
    void _retryFailedJoins();
    void _buildFloatingActionButtons();

    void _handleDisplayJoins();
    void _handleDisplayContacts();
    void _handleDisplayDialpad();

    void _BSM911();
    void _onDial911();
    [[nodiscard]] QCoro::Task<void> _http911Notifiy();
    void _launchEmergencyNumber();

    void _loadMoreMyContactExtensionsHttp();
    [[nodiscard]] QCoro::Task<void> _load(std::uint64_t generation, std::shared_ptr<SipJoinModel> join);
    [[nodiscard]] QCoro::Task<void> _moveToAnotherJoin(std::shared_ptr<SipJoinModel> unreachable);

    void _showJoinsPage();
    [[nodiscard]] QCoro::Task<void> _startWithoutJoin();
    [[nodiscard]] QCoro::Task<void> _assignDefaultExtensionIfNeeded();
    [[nodiscard]] QCoro::Task<void> _sipJoinsReload();

    void _attachStreamListener();
    void _attachStreamListener2();
    void _onMessage(const QString &text, bool extensionsStream);
    // Shows the emergency sheet when the dial came to the emergency number.
    [[nodiscard]] QCoro::Task<void> _dialed(QCoro::Task<DialOutcome> dial);

    [[nodiscard]] std::shared_ptr<SipModel> _sip() const;

    platform::AppLifecycleState _lastState = platform::AppLifecycleState::resumed;
    QMetaObject::Connection _lifecycleConnection;
    BroadcastStream::Subscription _mainSubscription;
    BroadcastStream::Subscription _extensionsSubscription;
    // A failed join or joins list shows on the card without a refresh.
    BroadcastStream::Subscription _joinStateSubscription;
    // Loads may overlap: only the newest one fills the directory.
    std::uint64_t _loadGeneration = 0;
    CoalescedBuild _rebuild{this, [this] { _buildBody(); }};
    bool _retrying = false;

    QStackedLayout *_stack = nullptr;
    QScrollArea *_scroll = nullptr;
    ExtensionTileGrid *_grid = nullptr;
    QWidget *_noJoinCard = nullptr;
    DraggableButtonColumn *_buttons = nullptr;
    int _buttonsFor = -1; // which set the column holds: 1 with a join, 0 without
    QPointer<QWidget> _sheet;
};
