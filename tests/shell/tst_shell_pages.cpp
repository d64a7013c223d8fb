// The shell's layout: which page each menu entry shows with and without a
// join and with the booking section on or off, the menu row, the three web
// views, the logout dialog and the phone status.
#include "app/globals/globals.h"
#include "app/homePage.h"
#include "app/models/QvInboxModel.h"
#include "app/models/qvContactModel.h"
#include "app/models/sessionModel.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/models/sip/sipModel.h"
#include "app/ui/alertDialog.h"
#include "app/ui/components/bottomScrollHintBar.h"
#include "app/widgets/action_button.h"
#include "app/widgets/myPhone/keypadWidget.h"
#include "app/widgets/myPhone/pbxCDRPage.h"
#include "app/widgets/webview/persistentWebView.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/booking_screens.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/tabs/bookings.h"
#include "app/zeph_kit_core/helper/focus_look.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "base/console.h"
#include "base/endpoints.h"
#include "platform/permissions/fake_permissions.h"
#include "platform/webview/fake_web_view.h"
#include "platform/window/fake_window.h"
#include "tests/kit1/kit_test_util.h"
#include "tests/shell/shellTestSupport.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>

#include <functional>

using Page = HomePageWidget::Page;
using namespace std::chrono_literals;

// Each test arranges the static state first (joins, booking switches, homeSubView), then makes a
// shell with makeShell(), moves selectedMenuIndex and calls buildNow(), and reads the result from
// currentPage(), pageWidget() or menuEntries(). Setting an index or a global does not change the
// shown page by itself; only the following build does. The statics outlive a test, so a new one
// has to be set by the test that needs it or put back afterwards.
class TestShellPages final : public QObject {
    Q_OBJECT

    platform::FakeWebViewFactory *_web = nullptr;
    // Owns the shell through Qt's parent link, so resetting the window destroys the shell and its
    // pages as well.
    std::unique_ptr<QWidget> _window;
    // Not owned. It points into _window and must not be used once the window is reset; cleanup()
    // sets it back to null for that reason. It also stays null in a test that makes its own shell.
    HomePageWidget *_shell = nullptr;

    // A shown shell past its start picture; its start step never runs here.
    HomePageWidget *makeShell()
    {
        // The window has no layout, so the shell does not follow its size. Whoever resizes the
        // window must set the shell's geometry too, as showEveryPage() and dialPadFitsTheWindow()
        // do.
        _window = std::make_unique<QWidget>();
        _window->resize(1000, 800);
        _shell = new HomePageWidget(_window.get());
        _shell->setGeometry(0, 0, 1000, 800);
        _window->show();
        // Does by hand what the start step would otherwise lead to, since init() puts that step an
        // hour away. The flag alone redraws nothing, so a build has to follow before the pages and
        // the menu can be read.
        _shell->isLoading = false;
        buildNow();
        return _shell;
    }

    // Asks for a build and runs the event loop until one has happened, so work already queued gets
    // its turn here too. A failed wait returns from this helper only: the test is marked as
    // failed, but the caller goes on with its next line.
    void buildNow()
    {
        // Read before the request, so the wait ends correctly whether the build runs inside
        // rebuild() or later from the event loop.
        const int before = _shell->buildCount();
        _shell->rebuild();
        QTRY_VERIFY(_shell->buildCount() > before);
    }

    // Every main page of a shell at the default window size, with the
    // directory or the dial pad at home, one after the other.
    void showEveryPage(const QString &subView, const std::function<void(const HomePageWidget::MenuEntry &)> &onPage)
    {
        // With booking on and a connected join selected, the menu offers its longest row, so the
        // walk also covers Bookings, Calls, Messages and App.
        Globals::bookingEnabled = true;
        if (!subView.isEmpty())
            HomePageWidget::homeSubView = subView;
        // The join, its home page address and the selection are set before the shell is made,
        // because the App web view keeps the first address it is given.
        auto join = shelltest::addJoin(QStringLiteral("127.0.0.87"), {QStringLiteral("101")});
        join->homepageurl = QStringLiteral("home.example.test/portal");
        shelltest::select(join);
        makeShell();
        _window->resize(1280, 720);
        _shell->setGeometry(0, 0, 1280, 720);
        // Qt reports a focus widget only for an active window. Callers that press Tab or read the
        // focus would get null without this.
        _window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(_window.get()));
        for (const HomePageWidget::MenuEntry &entry : _shell->menuEntries()) {
            // Entries hidden from the row have no page a user could reach from the menu, so they
            // are passed over.
            if (!entry.shown)
                continue;
            _shell->selectedMenuIndex = entry.index;
            buildNow();
            // One more short run of the event loop lets what the build has queued take effect
            // before the callback looks at the page.
            QTest::qWait(1);
            // A QVERIFY that fails inside the callback leaves the callback only. The check after
            // the call is what stops the walk, so one failure is not followed by more from the
            // remaining pages.
            onPage(entry);
            if (QTest::currentTestFailed())
                return;
        }
    }

    // Finds the button by its object name, "menu:" plus the label. It never returns null: QVERIFY
    // cannot be used in a function with a return value, so a missing button ends the whole program
    // with the list of entries that are shown. Do not keep the pointer over a build, because the
    // menu's buttons are replaced.
    QAbstractButton *menuButton(const QString &label)
    {
        auto *b = _shell->findChild<QAbstractButton *>(QStringLiteral("menu:") + label);
        if (!b)
            qFatal("no menu button %s (connected %d) %s", qPrintable(label), int(Globals::sipjoinSelected->connected),
                   qPrintable(shownMenu().join(QLatin1Char(','))));
        return b;
    }

    // Gives the visible labels from left to right as menuEntries() orders them, so tests can
    // compare both the choice of entries and their order in one go.
    QStringList shownMenu() const
    {
        QStringList out;
        for (const auto &e : _shell->menuEntries()) {
            if (e.shown)
                out << e.label;
        }
        return out;
    }

private Q_SLOTS:
    // As the program does: the focus look, and no Tab stop on scroll areas.
    void initTestCase() { ZKFocusLook::install(); }

    // Qt Test calls this before each test and, where a test has a data function, before each of
    // its rows. Every row therefore starts from a fresh session and a fresh fake platform.
    void init()
    {
        shelltest::signedIn();
        // The fake factory keeps a list of the web views it has made, which is how a test can tell
        // a view that is reused from one that is made again.
        _web = shelltest::useFakePlatform().web;
        // Far longer than a test runs, so the start step cannot join, register or change the
        // selection in the middle of one.
        HomePageWidget::initDelay = 1h;
        // Short enough to wait for, yet long enough for logoutDialog() to look 10 ms after the tap
        // and still find nothing sent.
        HomePageWidget::logoutDelay = 50ms;
        // The base of the app's own web pages. The expected addresses of the help page and of the
        // unavailable page in the tables below are built on this same value, so the two must
        // change together.
        qputenv("QUORVEL_WEB_URL", "https://web.example.test");
    }

    // Runs after a failed test too. A check that fails while a dialog is open leaves it open, so
    // dialogs are dismissed first, while the window is still there.
    void cleanup()
    {
        for (AlertDialog *d : AlertDialog::openDialogs())
            d->dismiss();
        _window.reset();
        _shell = nullptr;
    }

    // Makes its shell directly, because makeShell() would clear isLoading at once. While the shell
    // is loading there are no menu entries and no phone status yet, so code that reads them has to
    // cope with an empty list and a null widget.
    void startsOnTheStartPicture()
    {
        _window = std::make_unique<QWidget>();
        auto *shell = new HomePageWidget(_window.get());
        _window->show();
        QVERIFY(shell->isLoading);
        QVERIFY(shell->splashShown());
        QCOMPARE(shell->findChild<QWidget *>(QStringLiteral("PhoneStatus")), nullptr);
        QCOMPARE(shell->menuEntries().size(), 0);
    }

    // One row for each case of the choice of page. The menu column is the number put into
    // selectedMenuIndex, which is not a position in the row: 12, for example, is the conversation
    // and has no menu entry of its own. A number without a page, or one whose page needs a join
    // when there is none, falls back to the directory grid.
    void pageTable_data()
    {
        QTest::addColumn<int>("menu");
        QTest::addColumn<bool>("withJoin");
        QTest::addColumn<QString>("booking"); // "off", "app" or "web"
        QTest::addColumn<QString>("subView");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("page"); // object name, or the web view's address
        const QString web = QStringLiteral("https://web.example.test");
        QTest::newRow("home: grid") << 0 << true << "off"
                                    << "" << 0 << "ExtensionsGridView";
        QTest::newRow("home: extensions") << 0 << true << "off"
                                          << "extensions" << 0 << "ExtensionsGridView";
        QTest::newRow("home: search") << 0 << true << "off"
                                      << "search" << 0 << "ExtensionsSearchPage";
        QTest::newRow("home: dial pad") << 0 << true << "off"
                                        << "dialpad" << 0 << "KeypadWidget";
        QTest::newRow("home: contacts") << 0 << true << "off"
                                        << "contacts" << 0 << "SelectPhoneContactPage";
        QTest::newRow("home: joins") << 0 << true << "off"
                                     << "joins" << 0 << "MySIPJoinsPage";
        // The joins page is the sub view that stays reachable without a join. The search sub view,
        // two rows further down, turns into the grid instead.
        QTest::newRow("no join, home: joins") << 0 << false << "off"
                                              << "joins" << 0 << "MySIPJoinsPage";
        QTest::newRow("no join, home: joins, booking on") << 0 << false << "app"
                                                          << "joins" << 0 << "MySIPJoinsPage";
        QTest::newRow("no join, home: search is the grid") << 0 << false << "off"
                                                           << "search" << 0 << "ExtensionsGridView";
        QTest::newRow("calls") << 1 << true << "off"
                               << "" << 0 << "PBXCDRPage";
        QTest::newRow("no join, calls") << 1 << false << "off"
                                        << "" << 0 << "ExtensionsGridView";
        QTest::newRow("messages") << 2 << true << "off"
                                  << "" << 0 << "QvChatInbox2Page";
        QTest::newRow("no join, messages") << 2 << false << "off"
                                           << "" << 0 << "ExtensionsGridView";
        QTest::newRow("app") << 4 << true << "off"
                             << "" << 0 << "https://home.example.test/portal";
        QTest::newRow("no join, app") << 4 << false << "off"
                                      << "" << 0 << "ExtensionsGridView";
        QTest::newRow("my account") << 6 << true << "off"
                                    << "" << 0 << "MyAccountEditPage";
        QTest::newRow("no join, my account") << 6 << false << "off"
                                             << "" << 0 << "MyAccountEditPage";
        QTest::newRow("help") << 8 << true << "off"
                              << "" << 0 << "AboutPage";
        // Help is the one entry with two different pages: a widget of the app while a join is
        // selected, and a web page without one.
        QTest::newRow("no join, help") << 8 << false << "off"
                                       << "" << 0 << web + "/pages/about.html";
        QTest::newRow("conversation") << 12 << true << "off"
                                      << "" << 0 << "QvChatPage";
        QTest::newRow("no join, conversation") << 12 << false << "off"
                                               << "" << 0 << "ExtensionsGridView";
        QTest::newRow("bookings off") << 14 << true << "off"
                                      << "" << 0 << "ExtensionsGridView";
        QTest::newRow("bookings") << 14 << true << "app"
                                  << "" << 0 << "MyBookings";
        QTest::newRow("bookings, second page in the app") << 14 << true << "app"
                                                          << "" << 1 << "EmptyPage";
        QTest::newRow("bookings, second page on the web") << 14 << true << "web"
                                                          << "" << 1 << "https://booking.example.test/start";
        // Mode 0 is the app's own booking page even when booking is set to "web". The setting
        // matters for mode 1 only, where "app" gives the empty page and "web" the web view.
        QTest::newRow("no join, bookings") << 14 << false << "web"
                                           << "" << 0 << "MyBookings";
        QTest::newRow("no join, second page on the web") << 14 << false << "web"
                                                         << "" << 1 << "https://booking.example.test/start";
        QTest::newRow("map page: grid") << 13 << true << "off"
                                        << "" << 0 << "ExtensionsGridView";
        QTest::newRow("ai chat: grid") << 15 << true << "off"
                                       << "" << 0 << "ExtensionsGridView";
        QTest::newRow("3: grid") << 3 << true << "app"
                                 << "" << 0 << "ExtensionsGridView";
        QTest::newRow("5: grid") << 5 << false << "off"
                                 << "" << 0 << "ExtensionsGridView";
    }
    // Sets up the globals of one row, builds once and identifies the page that is shown. For
    // "bookings, second page on the web" that means booking enabled, bookingUseApp false, mode 1
    // and index 14, and the result must be a web view with the booking address.
    void pageTable()
    {
        QFETCH(int, menu);
        QFETCH(bool, withJoin);
        QFETCH(QString, booking);
        QFETCH(QString, subView);
        QFETCH(int, mode);
        QFETCH(QString, page);
        // Two switches come out of one word: "off" clears both, "app" sets both, and "web" enables
        // booking but leaves bookingUseApp false. Both are written for every row, so nothing is
        // carried over from the row before.
        Globals::bookingEnabled = booking != QLatin1String("off");
        Globals::bookingUseApp = booking == QLatin1String("app");
        // An empty cell means that the row does not choose a sub view, which is different from
        // choosing one with an empty name.
        if (!subView.isEmpty())
            HomePageWidget::homeSubView = subView;
        HomePageWidget::bookingScreenMode = mode;
        if (withJoin) {
            auto join = shelltest::addJoin(QStringLiteral("127.0.0.87"), {QStringLiteral("101")});
            join->homepageurl = QStringLiteral("home.example.test/portal");
            shelltest::select(join);
        }
        makeShell();
        _shell->selectedMenuIndex = menu;
        buildNow();
        QWidget *shown = _shell->currentPage();
        QVERIFY(shown);
        // All web pages are the same class, so their address tells them apart; other pages are
        // known by their object name. The App row also covers the missing scheme: the join holds
        // "home.example.test/portal" and the view must show it with https in front.
        if (auto *webView = qobject_cast<PersistentWebView *>(shown))
            QCOMPARE(webView->url(), page);
        else
            QCOMPARE(shown->objectName(), page);
    }

    // The whole dial pad and its number show in the shell, without scrolling,
    // at the default window size and down to the smallest window of 800 x 600.
    void dialPadFitsTheWindow_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("default 1280 x 720") << QSize(1280, 720);
        QTest::newRow("narrower, 720 high") << QSize(1000, 720);
        QTest::newRow("taller") << QSize(1280, 1000);
        QTest::newRow("smallest 800 x 600") << QSize(800, 600);
    }
    // Checks in three steps, each catching what the one before cannot. The scroll range shows that
    // the content fits, the rectangles show that single controls lie inside the window and the
    // viewport, and the pixels show that no other widget is painted over them.
    void dialPadFitsTheWindow()
    {
        QFETCH(QSize, size);
        auto join = shelltest::addJoin(QStringLiteral("127.0.0.87"), {QStringLiteral("101")});
        shelltest::select(join);
        HomePageWidget::homeSubView = QStringLiteral("dialpad");
        makeShell();
        _window->resize(size);
        _shell->setGeometry(QRect(QPoint(0, 0), size));
        _shell->selectedMenuIndex = 0;
        buildNow();
        auto *pad = qobject_cast<KeypadWidget *>(_shell->currentPage());
        QVERIFY(pad);
        QTRY_VERIFY(pad->isVisible() && pad->height() > 0);
        auto *scroll = pad->findChild<QScrollArea *>();
        QVERIFY(scroll);
        // A maximum of 0 means the content is no taller than the viewport. It is waited for
        // because the layout may still be settling after the resize.
        QTRY_COMPARE(scroll->verticalScrollBar()->maximum(), 0);

        // Taken before the loop below hides and shows keys, so the colour check at the end reads
        // an undisturbed picture.
        const QImage painted = _window->grab().toImage();
        const QRect window(QPoint(0, 0), size);
        // Both rectangles are mapped into window coordinates before they are compared. The
        // viewport has to be tested as well as the window, because a control scrolled out of view
        // can still have a position inside the window.
        const auto shownWhole = [&](QWidget *w) {
            const QRect r(w->mapTo(_window.get(), QPoint(0, 0)), w->size());
            const QRect viewport(scroll->viewport()->mapTo(_window.get(), QPoint(0, 0)), scroll->viewport()->size());
            return window.contains(r) && viewport.contains(r);
        };
        QVERIFY(shownWhole(pad->numberField()));
        for (const QString &key : {QStringLiteral("1"), QStringLiteral("#")})
            QVERIFY2(shownWhole(pad->keyButton(key)->circle()), qPrintable(key));
        QVERIFY(shownWhole(pad->deleteButton()->circle()));
        QWidget *call = pad->callButton()->circle();
        QVERIFY(shownWhole(call));
        // The call and backspace keys paint in their upper and their lower
        // half alike: nothing of them is hidden under the menu.
        for (QWidget *key : {call, pad->deleteButton()->circle()}) {
            const QRect r(key->mapTo(_window.get(), QPoint(0, 0)), key->size());
            // The window is grabbed with the key and again without it, so the pixels that differ
            // inside the key's rectangle are the ones the key really contributes. A key covered by
            // the menu would change nothing there. It is shown again before the next key is
            // measured.
            const QImage with = kittest::grab(_window.get(), QStringLiteral("dialpad_key"));
            key->hide();
            const QImage without = kittest::grab(_window.get(), QStringLiteral("dialpad_key_without"));
            key->show();
            // Splits the key so that a covered lower half cannot hide behind a visible upper one.
            // For a height of 61 the half is 30, and both parts are 31 rows high and share the
            // middle row.
            const int half = r.height() / 2;
            const int upper = kittest::countDiffering(with, without, r.adjusted(0, 0, 0, -half), 16);
            const int lower = kittest::countDiffering(with, without, r.adjusted(0, half, 0, 0), 16);
            QVERIFY2(upper > 20 && lower > 20, qPrintable(QStringLiteral("%1 %2").arg(upper).arg(lower)));
        }
        // The call key is painted green where it stands.
        const QPoint centre = call->mapTo(_window.get(), call->rect().center() - QPoint(0, 3));
        // Widget positions are in logical pixels, the grabbed image in device pixels. At a ratio
        // of 2 the point (100, 50) is read at (200, 100); without the factor the check would read
        // the wrong spot on a high resolution screen.
        const QColor shown = painted.pixelColor(centre * painted.devicePixelRatio());
        QVERIFY2(shown.green() > 150 && shown.red() < 120 && shown.blue() < 120, qPrintable(shown.name()));
    }

    // Every icon-only control of every main page (and of the shell around
    // them) says what it does in a tooltip, at the default window size.
    void everyIconControlHasWords_data()
    {
        QTest::addColumn<QString>("subView");
        QTest::newRow("directory") << "";
        QTest::newRow("dial pad") << "dialpad";
    }
    // Collects the offenders of all pages and reports them together at the end, so one run lists
    // everything there is to mend.
    void everyIconControlHasWords()
    {
        QFETCH(QString, subView);
        QStringList missing;
        // Guards against an empty success: if the walk or the search found no controls, the list
        // of missing words would be empty too and the test would pass for nothing.
        int examined = 0;
        showEveryPage(subView, [&](const HomePageWidget::MenuEntry &entry) {
            QVERIFY2(_shell->currentPage(), qPrintable(entry.label));
            for (const QString &name : shelltest::iconControlsWithoutWords(_shell, &examined))
                missing << entry.label + QStringLiteral(": ") + name;
        });
        // The walk saw the pages' round and floating buttons.
        QVERIFY2(examined > 5, qPrintable(QString::number(examined)));
        // Each name carries the label of its page in front, so this drops repeats within one page
        // but still reports a shell control once for each page it was seen on.
        missing.removeDuplicates();
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));
    }

    // A screen reader can tell every control of every main page (and of the
    // shell around them) apart: each has a name in words and a role.
    void everyControlIsNamed_data() { everyIconControlHasWords_data(); }
    // Uses the same walk as the tooltip test but looks at what accessibility tools are told, for
    // controls in general and not just those with an icon. That is why far more of them, over 20,
    // must have been examined.
    void everyControlIsNamed()
    {
        QFETCH(QString, subView);
        QStringList nameless;
        int examined = 0;
        showEveryPage(subView, [&](const HomePageWidget::MenuEntry &entry) {
            for (const QString &control : kittest::namelessControls(_shell, &examined))
                nameless << entry.label + QStringLiteral(": ") + control;
        });
        QVERIFY2(examined > 20, qPrintable(QString::number(examined)));
        nameless.removeDuplicates();
        QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(QLatin1Char('\n'))));
    }

    // Tab walks every main page as the eye reads it: the page's controls
    // from the top down, then the menu, whatever order the page was made
    // and filled in (pages are made when first opened, after the menu).
    void tabFollowsReadingOrder_data() { everyIconControlHasWords_data(); }
    // Presses Tab for real and does not read the focus chain, so controls that refuse the focus
    // are left out just as they are for a user. The collected walk is then turned to begin with
    // the page and checked from top to bottom.
    void tabFollowsReadingOrder()
    {
        QFETCH(QString, subView);
        // Climbs the parents because the widget with the focus may be a child of the named menu
        // button and not the button itself.
        const auto isMenu = [](const QWidget *w) {
            for (; w; w = w->parentWidget()) {
                if (w->objectName().startsWith(QLatin1String("menu:")))
                    return true;
            }
            return false;
        };
        // Counts the pages that were really walked. Pages whose menu button is gone are skipped
        // without an error, so the check at the end makes sure that enough were left.
        int walked = 0;
        showEveryPage(subView, [&](const HomePageWidget::MenuEntry &entry) {
            // One turn of the chain, from the page's own menu button (the
            // menu may have changed with the page: an entry gone is skipped).
            QWidget *start = _shell->findChild<QAbstractButton *>(QStringLiteral("menu:") + entry.label);
            if (!start || !start->isVisible())
                return;
            ++walked;
            start->setFocus(Qt::TabFocusReason);
            QList<QWidget *> walk;
            // A turn ends at the start button or at any widget already seen, which also covers a
            // loop that never comes back to the start. The limit of 200 stops the test if neither
            // happens.
            for (int i = 0; i < 200; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QWidget *at = QApplication::focusWidget();
                if (at == start || walk.contains(at))
                    break;
                walk << at;
            }
            // Seen from the first control after the menu: the page, then the menu.
            qsizetype firstOfPage = 0;
            // Starting from Calls, the walk may be Messages, App, field, list, Home. The first two
            // belong to the menu, so firstOfPage is 2 and the turn becomes field, list, Home,
            // Messages, App: the page first, then the menu. The start button itself is not in the
            // walk.
            while (firstOfPage < walk.size() && isMenu(walk[firstOfPage]))
                ++firstOfPage;
            const QList<QWidget *> turn = walk.mid(firstOfPage) + walk.mid(0, firstOfPage);
            // Built only for the failure messages: the whole order with each control's height on
            // the page, as one wrong position says little without its neighbours.
            QString order;
            for (QWidget *w : turn)
                order += QStringLiteral("\n  %1 at y %2")
                             .arg(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                            : w->objectName())
                             .arg(w->mapTo(_shell, QPoint(0, 0)).y());
            // Becomes true at the first menu control and stays so. Any page control after that
            // means the menu sits in the middle of the page's Tab order.
            bool inMenu = false;
            int lastTop = -1;
            int lastHeight = 0;
            for (QWidget *w : turn) {
                if (isMenu(w)) {
                    inMenu = true;
                    continue;
                }
                QVERIFY2(!inMenu, qPrintable(entry.label + QStringLiteral(": a control after the menu") + order));
                QVERIFY2(!qobject_cast<QScrollArea *>(w),
                         qPrintable(entry.label + QStringLiteral(": a panel") + order));
                // Measured in the shell's coordinates so that controls with different parents can
                // be compared. After a control at 100 that is 40 high, the next may start at 80 or
                // below that on the screen, but not at 79. The starting values of -1 and 0 let the
                // first control pass at any place inside the shell.
                const int top = w->mapTo(_shell, QPoint(0, 0)).y();
                // A control of the same row may sit a little higher.
                QVERIFY2(top >= lastTop - lastHeight / 2, qPrintable(entry.label + QStringLiteral(": ") + order));
                lastTop = top;
                lastHeight = w->height();
            }
        });
        QVERIFY2(walked >= 4, qPrintable(QString::number(walked)));
    }

    // A page opened from the menu by keys takes the focus on its first
    // field or its main list, with the focus look; never on a floating
    // button or a filler. A page with neither leaves it on the menu.
    void aPageOpenedFromTheMenuTakesTheFocus_data() { everyIconControlHasWords_data(); }
    // Opens each page with Space on its menu button and checks where the focus ends up. Two
    // outcomes are allowed: still on the button of the same name, or on a line edit, list or tab
    // list inside the page that is now shown.
    void aPageOpenedFromTheMenuTakesTheFocus()
    {
        QFETCH(QString, subView);
        QStringList landed;
        showEveryPage(subView, [&](const HomePageWidget::MenuEntry &entry) {
            // Logout opens a dialog and switches to no page, so there would be no new page to
            // examine.
            if (entry.label == QLatin1String("Logout"))
                return;
            // Goes back to Help before each press, so that every other entry really changes the
            // page and does not just press the button of the page already shown.
            _shell->selectedMenuIndex = HomePageWidget::Menu::help;
            buildNow();
            // The menu is made anew by every build.
            auto *button = _shell->findChild<QAbstractButton *>(QStringLiteral("menu:") + entry.label);
            if (!button || !button->isVisible())
                return;
            button->setFocus(Qt::TabFocusReason);
            // Kept as text because the press leads to a build that replaces the button. Afterwards
            // the new button can be recognised only by its name, and the old pointer must not be
            // used.
            const QString name = button->objectName();
            QTest::keyClick(button, Qt::Key_Space);
            // Read after the press, and the wait still expects a further build. This works because
            // the press only asks for a build, which then runs from the event loop and not within
            // the key event.
            const int before = _shell->buildCount();
            QTRY_VERIFY(_shell->buildCount() > before);
            QWidget *at = QApplication::focusWidget();
            QVERIFY2(at, qPrintable(entry.label));
            QWidget *page = _shell->currentPage();
            const bool onMenu = at->objectName() == name;
            // Lists are recognised by their accessible role, since the pages use different classes
            // for them. The interface may be null, which then counts as neither a field nor a
            // list.
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(at);
            const bool fieldOrList =
                qobject_cast<QLineEdit *>(at) ||
                (face && (face->role() == QAccessible::List || face->role() == QAccessible::PageTabList));
            QVERIFY2(onMenu || (page && page->isAncestorOf(at) && fieldOrList),
                     qPrintable(entry.label + QStringLiteral(": ") +
                                QString::fromLatin1(at->metaObject()->className()) + QLatin1Char(' ') +
                                at->objectName()));
            QCOMPARE(ZKFocusLook::ringedWidget(), at);
            // The suffix "=menu" is what the final check looks for. If every page left the focus
            // on the menu, each single check above would pass, yet the feature would not work at
            // all.
            landed << entry.label + QLatin1Char('=') + (onMenu ? QStringLiteral("menu") : at->objectName());
        });
        // The pages with a field or a list took it.
        QVERIFY2(std::any_of(landed.cbegin(), landed.cend(),
                             [](const QString &l) { return !l.endsWith(QLatin1String("=menu")); }),
                 qPrintable(landed.join(QLatin1Char(' '))));
    }

    // A page showing a screen in its list's place (a booking's detail,
    // reopened from the menu) gives the focus to that screen, not the menu.
    void aBookingsDetailOpenedByKeysTakesTheFocus()
    {
        Globals::bookingEnabled = true;
        Globals::bookingUseApp = true;
        // Set before the page is opened, so the bookings page comes up with the detail in place of
        // its list.
        Globals::currentBookingScreen = bookingScreens::bookingDetail;
        // Clears the static screen name on every way out, a failed check included. Otherwise later
        // tests would find the bookings page on the detail.
        auto restore = qScopeGuard([] { Globals::currentBookingScreen.clear(); });
        auto join = shelltest::addJoin(QStringLiteral("127.0.0.87"), {QStringLiteral("101")});
        shelltest::select(join);
        makeShell();
        _window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(_window.get()));
        _shell->selectedMenuIndex = HomePageWidget::Menu::help;
        buildNow();
        QAbstractButton *button = menuButton(QStringLiteral("Bookings"));
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Space);
        auto *page = qobject_cast<MyBookings *>(_shell->pageWidget(Page::bookings));
        QVERIFY(page);
        QTRY_VERIFY2(QApplication::focusWidget() && page->isAncestorOf(QApplication::focusWidget()),
                     qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString()));
        QWidget *at = QApplication::focusWidget();
        QVERIFY(at->isVisible());
        // The back button is accepted separately because it belongs to the page and not to the
        // screen shown within it.
        QVERIFY2(page->shownScreen()->isAncestorOf(at) || at == page->backButton(), qPrintable(at->objectName()));
        QCOMPARE(ZKFocusLook::ringedWidget(), at);
    }

    // Compares widget pointers across page switches: a page that was made again would have lost
    // its scroll position, typed text or loaded content. Losing the join must not replace the grid
    // either.
    void everyPageIsKeptAlive()
    {
        Globals::bookingEnabled = true;
        auto join = shelltest::addJoin(QStringLiteral("127.0.0.87"), {QStringLiteral("101")});
        shelltest::select(join);
        makeShell();
        // The directory's ping of the unreachable PBX ends first, so that the
        // join stays selected through the switches below.
        QVERIFY2(shelltest::settleUnreachableJoin(_shell, join), "the directory does not find its PBX unreachable");
        QWidget *grid = _shell->pageWidget(Page::grid);
        QVERIFY(grid);
        for (Page p :
             {Page::callRecords, Page::chatInbox, Page::appWeb, Page::bookings, Page::bookingSecond, Page::account,
              Page::about, Page::search, Page::dialpad, Page::contacts, Page::joins, Page::chat})
            QVERIFY2(_shell->pageWidget(p), qPrintable(QString::number(int(p))));
        // The about web page belongs to the stack without a join only.
        QVERIFY(!_shell->aboutWebView());
        QWidget *records = _shell->pageWidget(Page::callRecords);
        // Leaves the call records for three other pages and comes back, so the last index shows
        // the same widget after it was hidden in between.
        for (int index : {1, 2, 6, 0, 1}) {
            _shell->selectedMenuIndex = index;
            buildNow();
        }
        QCOMPARE(_shell->pageWidget(Page::grid), grid);
        QCOMPARE(_shell->pageWidget(Page::callRecords), records);
        QCOMPARE(_shell->currentPage(), records);

        // Without a join the same grid, and now the about web page.
        Globals::sipjoinSelected = SipJoinModel::init();
        // The same number showed the app's own about page while a join was selected; with the
        // empty join it now leads to the web page.
        _shell->selectedMenuIndex = 8;
        buildNow();
        QCOMPARE(_shell->pageWidget(Page::grid), grid);
        QVERIFY(_shell->aboutWebView());
        QCOMPARE(_shell->currentPage(), _shell->aboutWebView());
    }

    // Selects the second of two extensions on purpose. With the first one, a page that simply took
    // the join's first account would pass as well.
    void callRecordsGetTheShownExtension()
    {
        auto join = shelltest::addJoin(QStringLiteral("127.0.0.87"), {QStringLiteral("101"), QStringLiteral("102")});
        shelltest::select(join, QStringLiteral("102"));
        makeShell();
        QCOMPARE(HomePageWidget::selectedExtensionNumber, QStringLiteral("102"));
        auto *records = qobject_cast<PBXCDRPage *>(_shell->pageWidget(Page::callRecords));
        QVERIFY(records);
        QCOMPARE(records->extensionNumber, QStringLiteral("102"));
    }

    // The rows fix the order of the rule: an empty value gives the unavailable page, an http or
    // https address stays as it is, and anything else gets https put in front. A "javascript:"
    // value is therefore treated as text after the scheme and is not kept as a scheme of its own.
    void appAddressRules_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty: the unavailable page") << ""
                                                     << "https://web.example.test/pages/unavailable.html";
        QTest::newRow("no scheme") << "portal.example.test/x?a=1"
                                   << "https://portal.example.test/x?a=1";
        QTest::newRow("http kept") << "http://portal.example.test"
                                   << "http://portal.example.test";
        QTest::newRow("https kept") << "https://portal.example.test"
                                    << "https://portal.example.test";
        QTest::newRow("other scheme gets https in front") << "javascript:alert(1)"
                                                          << "https://javascript:alert(1)";
    }
    void appAddressRules()
    {
        QFETCH(QString, given);
        QFETCH(QString, shown);
        QCOMPARE(HomePageWidget::appWebAddress(given), shown);
    }

    // A web view that was made again or given a new address would lose the page the user is on.
    // The test changes the join and builds repeatedly, then compares both the pointers and the
    // number of views the factory has made.
    void webViewsAreMadeOnceAndKeepTheirAddress()
    {
        Globals::bookingEnabled = true;
        auto a = shelltest::addJoin(QStringLiteral("127.0.0.41"), {QStringLiteral("101")});
        a->homepageurl = QStringLiteral("127.0.0.41/home");
        auto b = shelltest::addJoin(QStringLiteral("127.0.0.42"), {QStringLiteral("201")});
        b->homepageurl = QStringLiteral("https://127.0.0.42/home");
        shelltest::select(a);
        makeShell();
        PersistentWebView *app = _shell->appWebView();
        PersistentWebView *booking = _shell->bookingWebView();
        QVERIFY(app && booking);
        QCOMPARE(app->url(), QStringLiteral("https://127.0.0.41/home"));
        QCOMPARE(booking->url(), QStringLiteral("https://booking.example.test/start"));
        // Only the App and booking views exist while a join is selected; the about view is made
        // when it is first needed.
        QCOMPARE(_web->made.size(), 2);
        QCOMPARE(_web->made.at(0)->url(), QUrl(QStringLiteral("https://127.0.0.41/home")));

        // Another join later: the App tab keeps its first address.
        shelltest::select(b);
        // Several builds with the other join selected give each of them a chance to pass on the
        // new address, which must not happen.
        for (int i = 0; i < 3; ++i)
            buildNow();
        QCOMPARE(_shell->appWebView(), app);
        QCOMPARE(app->url(), QStringLiteral("https://127.0.0.41/home"));
        Globals::sipjoinSelected = SipJoinModel::init();
        buildNow();
        buildNow();
        QCOMPARE(_web->made.size(), 3); // the about page, once
        QCOMPARE(_shell->aboutWebView()->url(), QStringLiteral("https://web.example.test/pages/about.html"));
        QCOMPARE(_shell->bookingWebView(), booking);
    }

    // A join that is not connected gives the same row as no join at all: Calls, Messages and App
    // disappear. Bookings depends on the booking switch alone, and My Account, Help and Logout are
    // in every row.
    void menuRow_data()
    {
        QTest::addColumn<bool>("withJoin");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("booking");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("join, booking off")
            << true << true << false << QStringList{"Home", "Calls", "Messages", "App", "My Account", "Help", "Logout"};
        QTest::newRow("join, booking on")
            << true << true << true
            << QStringList{"Home", "Calls", "Messages", "App", "Bookings", "My Account", "Help", "Logout"};
        QTest::newRow("join not connected")
            << true << false << true << QStringList{"Home", "Bookings", "My Account", "Help", "Logout"};
        QTest::newRow("no join") << false << false << false << QStringList{"Home", "My Account", "Help", "Logout"};
        QTest::newRow("no join, booking on")
            << false << false << true << QStringList{"Home", "Bookings", "My Account", "Help", "Logout"};
    }
    void menuRow()
    {
        QFETCH(bool, withJoin);
        QFETCH(bool, connected);
        QFETCH(bool, booking);
        QFETCH(QStringList, labels);
        Globals::bookingEnabled = booking;
        if (withJoin) {
            auto join = shelltest::addJoin(QStringLiteral("127.0.0.87"), {QStringLiteral("101")}, connected);
            shelltest::select(join);
        }
        makeShell();
        // Compares the entire list, so an extra entry, a missing one or a changed order all fail
        // here.
        QCOMPARE(shownMenu(), labels);
        // Hidden entries keep their gap: every entry is one item of the row, gaps between.
        QCOMPARE(_shell->bottomBar()->items().size(), 2 * _shell->menuEntries().size() - 1);
        for (const QString &label : labels)
            QVERIFY2(menuButton(label), qPrintable(label));
    }

    // Covers the limits of the badges: 150 missed calls show as "100+", 7 and 1 as they are, and 0
    // as no badge at all. The ten characters of the tab label are cut to nine.
    void badgesLabelAndMarks()
    {
        auto join = shelltest::addJoin(QStringLiteral("127.0.0.87"), {QStringLiteral("101")});
        join->myQvUser.username = QStringLiteral("ann");
        join->myQvUser.missed = 150;
        join->myQvUser.unreadmessages = 7;
        join->homepagetablabel = QStringLiteral("Portal1234");
        shelltest::select(join);
        makeShell();
        // Keyed by menu number and not by label, because the App entry's label comes from the join
        // and changes with it.
        QMap<QString, HomePageWidget::MenuEntry> byIndex;
        for (const auto &e : _shell->menuEntries())
            byIndex.insert(QString::number(e.index), e);
        QCOMPARE(byIndex.value("1").badge, QStringLiteral("100+"));
        QCOMPARE(byIndex.value("2").badge, QStringLiteral("7"));
        QCOMPARE(byIndex.value("4").label, QStringLiteral("Portal123"));
        QCOMPARE(byIndex.value("0").badge, QString());
        QVERIFY(byIndex.value("0").marked);

        join->myQvUser.missed = 0;
        join->myQvUser.unreadmessages = 1;
        _shell->selectedMenuIndex = 12;
        buildNow();
        // The map holds copies made before the last build, so it has to be filled again to see the
        // new badges and marks.
        byIndex.clear();
        for (const auto &e : _shell->menuEntries())
            byIndex.insert(QString::number(e.index), e);
        QCOMPARE(byIndex.value("1").badge, QString());
        QCOMPARE(byIndex.value("2").badge, QStringLiteral("1"));
        QVERIFY(byIndex.value("2").marked); // Messages is marked on the conversation too
        QVERIFY(!byIndex.value("0").marked);
        for (const auto &e : _shell->menuEntries()) {
            if (e.index == 8 || e.index == 9) {
                _shell->selectedMenuIndex = e.index;
                QVERIFY(!e.marked);
            }
        }
    }

    // The limit lies between nine and ten characters: nine are kept in full, and of "1234567890"
    // the first nine remain. An empty label falls back to "App".
    void appTabLabels_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("label");
        QTest::newRow("empty") << ""
                               << "App";
        QTest::newRow("nine") << "123456789"
                              << "123456789";
        QTest::newRow("ten") << "1234567890"
                             << "123456789";
        QTest::newRow("short") << "Web"
                               << "Web";
    }
    void appTabLabels()
    {
        QFETCH(QString, given);
        QFETCH(QString, label);
        QCOMPARE(HomePageWidget::appTabLabel(given), label);
    }

    // One long sequence on a single shell, in which each tap starts from the state the last one
    // left. Steps cannot be moved or removed without checking the indices that follow.
    void menuTaps()
    {
        auto join = shelltest::addJoin(QStringLiteral("127.0.0.87"), {QStringLiteral("101")});
        join->myQvUser.username = QStringLiteral("ann");
        join->myQvUser.missed = 3;
        shelltest::select(join);
        Globals::app().chatInbox.id = QStringLiteral("room-1");
        Globals::app().chatContact.to = QStringLiteral("bob");
        makeShell();
        // Lets the failing ping finish before the taps begin. Its result would otherwise arrive
        // somewhere in the middle and take the connection, and with it half of the menu, away.
        QVERIFY2(shelltest::settleUnreachableJoin(_shell, join), "the directory does not find its PBX unreachable");
        shelltest::StreamLog log;

        // Both are set to something other than their normal value, so the tap on Home shows what
        // it resets: the directory goes back to the grid, while the chosen sub view stays on the
        // dial pad.
        Globals::currentExtensionsView = QStringLiteral("list");
        HomePageWidget::homeSubView = QStringLiteral("dialpad");
        menuButton(QStringLiteral("Home"))->click();
        QCOMPARE(Globals::currentExtensionsView, QStringLiteral("grid"));
        QCOMPARE(*HomePageWidget::homeSubView, QStringLiteral("dialpad"));

        menuButton(QStringLiteral("Calls"))->click();
        // Cleared by the tap itself, without waiting for the server to confirm it.
        QCOMPARE(join->myQvUser.missed, 0);
        QCOMPARE(_shell->selectedMenuIndex, 1);
        QCOMPARE(_shell->previousMenuIndex, 0);
        // The own record is asked for again on the next turn (its server does not answer here).
        QTRY_VERIFY(!join->connected);
        // Put back by hand, since Calls and Messages are in the menu only while the join is
        // connected and the next steps tap them.
        join->connected = true;

        // The conversation; Calls, then Messages shows it again.
        _shell->_showChatPage();
        QCOMPARE(_shell->selectedMenuIndex, 12);
        QCOMPARE(_shell->previousMenuIndex, 0); // page switches leave it
        buildNow();
        QCOMPARE(_shell->currentPage()->objectName(), QStringLiteral("QvChatPage"));
        menuButton(QStringLiteral("Calls"))->click();
        buildNow();
        menuButton(QStringLiteral("Messages"))->click();
        QCOMPARE(_shell->selectedMenuIndex, 12);
        buildNow();
        QCOMPARE(_shell->currentPage()->objectName(), QStringLiteral("QvChatPage"));
        // Messages while the conversation is shown: the inbox.
        _shell->previousMenuIndex = 0;
        // With 0 stored as the previous page, the same tap on Messages that led to 12 a moment ago
        // now leads to 2. The stored page decides between the conversation and the inbox.
        buildNow();
        menuButton(QStringLiteral("Messages"))->click();
        QCOMPARE(_shell->selectedMenuIndex, 2);
        buildNow();
        QCOMPARE(_shell->currentPage()->objectName(), QStringLiteral("QvChatInbox2Page"));

        // My Account: every build of the stack asks the editor to reload.
        menuButton(QStringLiteral("My Account"))->click();
        // The list expected below has one reload for each of these two builds. The tap asks for a
        // build as well, so its request has to merge with the first one here and not add a third
        // reload.
        buildNow();
        buildNow();
        QTRY_COMPARE(log.on(QStringLiteral("account")), QStringList({"action=reload", "action=reload"}));

        // Without a peer the conversation switch shows the inbox.
        Globals::app().chatContact.to.clear();
        _shell->_showChatPage();
        QCOMPARE(_shell->selectedMenuIndex, 2);
    }

    // The conversation page lives as long as its peer stays the same. A plain build keeps the
    // widget, and a new peer replaces it, so nothing of bob's conversation remains on carol's
    // page.
    void conversationFollowsThePeer()
    {
        auto join = shelltest::addJoin(QStringLiteral("127.0.0.87"), {QStringLiteral("101")});
        shelltest::select(join);
        Globals::app().chatInbox.id = QStringLiteral("room-1");
        Globals::app().chatContact.to = QStringLiteral("bob");
        makeShell();
        // A QPointer turns null when the widget is destroyed, which lets the last check see that
        // the old page is really deleted and not just hidden. The deletion may come later, so it
        // is waited for.
        QPointer<QWidget> first = _shell->pageWidget(Page::chat);
        buildNow();
        QCOMPARE(_shell->pageWidget(Page::chat), first.data());
        Globals::app().chatContact.to = QStringLiteral("carol");
        buildNow();
        QVERIFY(_shell->pageWidget(Page::chat) != first.data());
        QTRY_VERIFY(!first);
    }

    void logoutDialog()
    {
        makeShell();
        shelltest::StreamLog log;
        menuButton(QStringLiteral("Logout"))->click();
        QCOMPARE(AlertDialog::openDialogs().size(), 1);
        AlertDialog *dialog = AlertDialog::openDialogs().first();
        QCOMPARE(dialog->title(), QStringLiteral("Logout"));
        QCOMPARE(qobject_cast<QLabel *>(dialog->content())->text(), QStringLiteral("Confirm logout?"));
        QCOMPARE(dialog->buttons().size(), 2);
        QCOMPARE(dialog->buttons().at(0)->text(), QStringLiteral("OK"));
        QCOMPARE(dialog->buttons().at(1)->text(), QStringLiteral("Cancel"));
        QCOMPARE(_shell->selectedMenuIndex, 0); // Logout is no page

        dialog->button(QStringLiteral("Cancel"))->click();
        QVERIFY(AlertDialog::openDialogs().isEmpty());
        // Twice the logout delay, so a timer started in spite of Cancel would have fired by now.
        testsupport::expectQuietFor(100ms);
        QVERIFY(log.on(QStringLiteral("main")).isEmpty());

        menuButton(QStringLiteral("Logout"))->click();
        AlertDialog::openDialogs().first()->button(QStringLiteral("OK"))->click();
        QVERIFY(AlertDialog::openDialogs().isEmpty());
        // Well inside the 50 ms delay: the dialog is already gone, but the logout message must not
        // be out yet.
        testsupport::expectQuietFor(10ms);
        QVERIFY(log.on(QStringLiteral("main")).isEmpty()); // 1 s (here 50 ms) later
        QTRY_COMPARE(log.on(QStringLiteral("main")), QStringList{"action=main_logout"});
    }

    void phoneStatus()
    {
        auto a = shelltest::addJoin(QStringLiteral("127.0.0.41"), {QStringLiteral("101"), QStringLiteral("102")});
        shelltest::select(a, QStringLiteral("101"));
        a->name = QStringLiteral("Alpha PBX");
        shelltest::account(QStringLiteral("127.0.0.41"), QStringLiteral("101"))->registrationState =
            platform::sip::RegistrationState::registered;
        makeShell();
        QWidget *status = _shell->phoneStatus();
        QVERIFY(status);
        QCOMPARE(status->findChild<QLabel *>(QStringLiteral("PhoneStatusTitle"))->text(),
                 QStringLiteral("Ann Example"));
        QCOMPARE(status->findChild<QLabel *>(QStringLiteral("PhoneStatusExtension"))->text(), QStringLiteral("101"));
        QCOMPARE(status->findChild<QLabel *>(QStringLiteral("PhoneStatusJoin"))->text(), QStringLiteral("Alpha PBX"));
        // The other account is on the same join: nothing to offer.
        QVERIFY(HomePageWidget::otherAccounts().empty());
        QVERIFY(!status->findChild<QWidget *>(QStringLiteral("PhoneStatusExpand")));

        // Another join's account is offered; "Unknown" shows no name.
        shelltest::addJoin(QStringLiteral("127.0.0.42"), {QStringLiteral("201")});
        Globals::session->user.fullName = QStringLiteral("Unknown");
        buildNow();
        // Fetched again because the build may have replaced the widget; the pointer from before
        // must not be used any more.
        status = _shell->phoneStatus();
        QCOMPARE(status->findChild<QLabel *>(QStringLiteral("PhoneStatusTitle"))->text(), QString());
        QVERIFY(status->findChild<QWidget *>(QStringLiteral("PhoneStatusExpand")));
        const auto others = HomePageWidget::otherAccounts();
        QCOMPARE(others.size(), std::size_t(1));
        QCOMPARE(others.front()->auth_user, QStringLiteral("201"));
    }

    void phoneStatusPicksAnAccount()
    {
        // No accounts: nothing shown.
        makeShell();
        QVERIFY(!_shell->phoneStatus());
        // An empty selection: the first usable account is picked, shown on the next build.
        auto a = shelltest::addJoin(QStringLiteral("127.0.0.41"), {QString(), QStringLiteral("101")});
        // Only the join is set here. Choosing the account is left to the build, which has to skip
        // the first one with its empty extension and take 101.
        Globals::sipjoinSelected = a;
        buildNow();
        QCOMPARE(Globals::sipSelected->auth_user, QStringLiteral("101"));
        // The build that picks the account does not show it yet. A further build follows without
        // the test asking for it, so the status is waited for.
        QTRY_VERIFY(_shell->phoneStatus());
        QCOMPARE(HomePageWidget::selectedExtensionNumber, QStringLiteral("101"));
    }

    void avatarAddressIsOneEscapedSegment()
    {
        // Holds every character that could break out of the last path segment: "/" would add
        // segments and let ".." climb out of the images folder, "?" would start a query and "#" a
        // fragment. Escaped they become %2F, %3F and %23, and the space becomes %20; dots stay as
        // they are.
        Globals::session->user.username = QStringLiteral("../a/b?c#d e");
        auto a = shelltest::addJoin(QStringLiteral("127.0.0.41"), {QStringLiteral("101")});
        shelltest::select(a);
        // Has to exist before the shell is made, because the avatar is requested during the build
        // and the line would otherwise be printed unseen.
        console::Capture capture;
        makeShell();
        // The fetch fails (nothing listens) and prints the address it tried.
        const QString expected = QStringLiteral("https://127.0.0.1:1/images/..%2Fa%2Fb%3Fc%23d%20e.png");
        QTRY_VERIFY_WITH_TIMEOUT(capture.contains(QStringLiteral("Suppressed fetch error: ") + expected), 5000);
        // Parses the expected address once more to show that the escaped name really stays within
        // the path, with no query or fragment split off.
        const QUrl url(expected);
        QCOMPARE(url.path(QUrl::FullyEncoded), QStringLiteral("/images/..%2Fa%2Fb%3Fc%23d%20e.png"));
        QVERIFY(!url.hasQuery() && !url.hasFragment());
    }
};

// The include that follows is required because a class with Q_OBJECT is defined in this source
// file; without the generated code the program would not link.
QUORVEL_TEST_MAIN(TestShellPages)
#include "tst_shell_pages.moc"
