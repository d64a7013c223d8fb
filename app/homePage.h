#pragma once

#include "app/globals/broadcast_stream.h"
#include "app/globals/coalescedBuild.h"
#include "platform/window/window_manager.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class BottomScrollHintBar;
class CallWindows;
class EmptyPage;
class PersistentWebView;
class QStackedWidget;
class QVBoxLayout;
class SipModel;
class SipJoinModel;
class ZKImage1;

// The home shell: what a signed-in user sees. It starts the telephone side
// (joins, SIP registration, keep-awake), hosts the pages of the app in one
// page stack under a bottom menu, shows the phone status in its app bar, lays
// the floating call windows over everything and answers the actions of the
// home stream.
//
// Every page of the stack is made once, when a build first needs it, and
// kept for the shell's life, so each keeps its own state and subscriptions;
// the menu index and, under Home, the sub-view name choose the page shown.
class HomePageWidget final : public QWidget {
    Q_OBJECT
public:
    // The pages the stack can show; several menu entries may show the same.
    enum class Page {
        grid,
        callRecords,
        chatInbox,
        appWeb,
        bookings,
        // The booking section's second page: EmptyPage when the bookings run
        // in the app, else the booking web page.
        bookingSecond,
        account,
        about,
        search,
        dialpad,
        contacts,
        joins,
        chat,
        aboutWeb,
        empty,
    };

    // The menu indices: what selectedMenuIndex and a menu entry's index hold.
    // Chat (an open conversation), the join map and the AI chat have no entry
    // of their own; Logout opens a dialog, no page.
    struct Menu {
        enum Index : int {
            home = 0,
            calls = 1,
            messages = 2,
            appWeb = 4,
            account = 6,
            help = 8,
            logout = 9,
            chat = 12,
            joinUseMap = 13,
            bookings = 14,
            aiChat = 15,
        };
    };

    // One entry of the bottom menu as built (a hidden entry keeps its gap).
    struct MenuEntry {
        QString label;
        int index = 0;
        bool shown = true;
        bool marked = false;
        QString badge;
        bool operator==(const MenuEntry &) const = default;
    };

    explicit HomePageWidget(QWidget *parent = nullptr);
    ~HomePageWidget() override;

    // The shell's timers; tests shorten them.
    static std::chrono::milliseconds &initDelay;
    static std::chrono::milliseconds &reRegistrationInterval;
    static std::chrono::milliseconds &logoutDelay;
    static std::chrono::milliseconds &reloadBookingsDelay;

    // Process-wide values that only the shell writes: the page under Home
    // ("extensions", "search", "dialpad", "contacts", "joins"; none counts as
    // the grid), the booking page mode (1 after "show_add_booking"), and the
    // extension number last shown by the phone status.
    static std::optional<QString> &homeSubView;
    static int &bookingScreenMode;
    static QString &selectedExtensionNumber;

    bool isLoading = true;
    int selectedMenuIndex = 0;
    int previousMenuIndex = 0;

    // Rebuilds on the next turn; several calls in one turn make one build.
    void rebuild();

    // ---- what a build chose (for the pages' owners and for tests) ----
    [[nodiscard]] bool joinSelected() const;
    // The page the menu index and the sub-view choose now.
    [[nodiscard]] Page pageToShow() const;
    [[nodiscard]] static Page pageFor(int menuIndex, bool withJoin);
    [[nodiscard]] QWidget *pageWidget(Page page) const;
    [[nodiscard]] QWidget *currentPage() const;
    [[nodiscard]] bool splashShown() const;
    [[nodiscard]] QList<MenuEntry> menuEntries() const { return _menu; }
    [[nodiscard]] PersistentWebView *appWebView() const;
    [[nodiscard]] PersistentWebView *aboutWebView() const;
    [[nodiscard]] PersistentWebView *bookingWebView() const;
    [[nodiscard]] BottomScrollHintBar *bottomBar() const { return _bottomBar; }
    [[nodiscard]] QWidget *phoneStatus() const { return _phoneStatus; }
    [[nodiscard]] int buildCount() const { return _builds; }
    [[nodiscard]] int reRegistrationTimers() const { return int(_reRegistrationTimers.size()); }
    [[nodiscard]] CallWindows *callWindows() const { return _callWindows.get(); }

    // The App tab's label: the join's own, cut to 9 characters, or "App".
    [[nodiscard]] static QString appTabLabel(const QString &homepagetablabel);
    // The App tab's address: "https://" put in front of an address without
    // a scheme; the web site's unavailable page when there is none.
    [[nodiscard]] static QString appWebAddress(const QString &homepageurl);

    // ---- the menu and the page switches ----
    void _onMenuTapped(int index);
    void _showLogoutAlertDialog();
    void _showJoinsPage();
    void _showChatPage();
    void _showJoinUseMapPage();

    // ---- the home stream ----
    void _attachStreamListener();
    void handleHomeMessage(const QString &text);

    // ---- phone status and join selection ----
    void _onTapSelectExtension(std::vector<std::shared_ptr<SipModel>> accounts);
    void _setSipJoinSelectedWithSipSelectedIfNeeded(std::shared_ptr<SipModel> account);
    [[nodiscard]] QCoro::Task<void> _updateSelectedExtensionIfNeeded(QString hostname, QString extenNum);
    void _handleNotifyCheckoutExtension(QString hostname);
    // The accounts the extension sheet offers: those of other joins.
    [[nodiscard]] static std::vector<std::shared_ptr<SipModel>> otherAccounts();

    // ---- lifecycle ----
    void didChangeAppLifecycleState(platform::AppLifecycleState state);

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Tab follows what the eye reads (a page's controls, then the menu),
    // although pages are made, and lists filled, as the user opens them.
    bool focusNextPrevChild(bool next) override;

private:
    // start
    void startShell();
    [[nodiscard]] QCoro::Task<bool> checkPermissions();
    [[nodiscard]] QCoro::Task<void> _init();
    void startReRegistrationTimer();

    // build
    void build();
    void focusOpenedPage();
    void buildSplash();
    void buildMainScreen();
    void checkSelection();
    void buildPageStack(bool withJoin);
    QWidget *ensurePage(Page page);
    void buildMenu();
    QWidget *makeMenuButton(const MenuEntry &entry);
    void placeBody();

    // phone status
    void buildPhoneStatus();
    QWidget *makePhoneStatusCard();
    void showSnack(const QString &text);

    // dispatcher helpers
    void showCallWindowForIncoming(const QString &uuid);
    [[nodiscard]] QCoro::Task<void> confirmIncomingCall(QString uuid);

    std::unique_ptr<CallWindows> _callWindows;
    BroadcastStream::Subscription _homeSubscription;
    QMetaObject::Connection _lifecycleConnection;
    std::vector<std::unique_ptr<QTimer>> _reRegistrationTimers;
    // Runs the start again while the joins list does not load.
    QTimer _startRetry;
    // A start found the joins list failed; the next that gets through tells the directory.
    bool _startFailed = false;
    bool _retryingStart = false;

    QStackedWidget *_screens = nullptr;
    QWidget *_splash = nullptr;
    QWidget *_main = nullptr;
    QWidget *_appBar = nullptr;
    QVBoxLayout *_appBarLayout = nullptr;
    QWidget *_phoneStatus = nullptr;
    QWidget *_body = nullptr;
    QStackedWidget *_stack = nullptr;
    BottomScrollHintBar *_bottomBar = nullptr;

    std::vector<std::pair<Page, QPointer<QWidget>>> _pages;
    QPointer<PersistentWebView> _appWebView;
    QPointer<PersistentWebView> _aboutWebView;
    QPointer<PersistentWebView> _bookingWebView;
    QString _chatPeer;
    QList<MenuEntry> _menu;

    quint64 _avatarGeneration = 0;
    CoalescedBuild _rebuild{this, [this] { build(); }};
    bool _phoneStatusRebuildPending = false;
    int _builds = 0;
    // A page was chosen on the menu: the next build gives it the focus.
    bool _focusOpenedPage = false;
    bool _openedByKeys = false;
};
