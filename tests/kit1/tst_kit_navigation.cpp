/*
 * Drives the navigation service and its navigator through pages, full-screen dialogs and bottom
 * sheets, and checks the route stack, visibility, geometry and focus. The service is a single
 * shared instance that acts on whichever navigator is bound, so init binds a fresh one and cleanup
 * unbinds it before destroying it. Route 0 is the home page and is never removed, which makes 1
 * the smallest depth. Tests push routes through the service and read the outcome from the
 * navigator. The Escape test replaces the prepared navigator with its own inside a kittest page,
 * because it needs a focused window and screenshots.
 */
#include "app/zeph_kit_core/components/country_picker/country_picker.h"
#include "app/zeph_kit_core/extensions/widget_extension/generic_widget_extension.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "base/console.h"
#include "tests/kit1/kit_test_util.h"
#include "tests/support/test_main.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <memory>

class TestKitNavigation final : public QObject {
    Q_OBJECT

    std::unique_ptr<ZKNavigator> _nav;
    // A QPointer becomes null by itself when the widget is destroyed, so it never dangles after
    // the navigator has gone.
    QPointer<QWidget> _home;

    NavigationService &service() { return NavigationService::instance(); }

private Q_SLOTS:
    void init()
    {
        _home = new QLabel(QStringLiteral("home"));
        _nav = std::make_unique<ZKNavigator>(_home);
        // The sheet tests rely on this size: their panel heights, tap points and pixel positions
        // are worked out from 390 x 800.
        _nav->resize(390, 800);
        _nav->show();
        service().bind(_nav.get());
    }
    void cleanup()
    {
        // The service outlives each test, so it must let go of the navigator before that is
        // deleted.
        service().bind(nullptr);
        _nav.reset();
        // The factory is static and may hold a lambda that refers to a local variable of the
        // finished test; clearing it stops a later call from using that variable.
        NavigationExtension::setFilterScreenFactory({});
    }

    void goBackOnFirstPageStays()
    {
        QCOMPARE(_nav->depth(), 1);
        // Going back twice shows that the call can be repeated on the home page without emptying
        // the stack.
        service().goBack();
        service().goBack();
        QCOMPARE(_nav->depth(), 1);
        QCOMPARE(_nav->topRoute(), _home.data());
        QVERIFY(_home->isVisible());
        QCOMPARE(service().currentContext(), _home.data());
    }

    void navigateAboveDialogThenBack()
    {
        auto *dialog = new QLabel(QStringLiteral("dialog"));
        service().fullscreenDialog(dialog);
        QCOMPARE(_nav->kindAt(1), ZKNavigator::RouteKind::fullscreenDialog);
        auto *page = new QLabel(QStringLiteral("page"));
        service().navigate(page);
        QCOMPARE(_nav->depth(), 3);
        QCOMPARE(_nav->topRoute(), page);
        QVERIFY(page->isVisible());
        // A page hides whatever lies below it, including a full-screen dialog, unlike a sheet,
        // which leaves the page under it visible.
        QVERIFY(!dialog->isVisible());
        QVERIFY(!_home->isVisible());
        QCOMPARE(page->geometry(), _nav->rect());

        const QPointer<QWidget> gone(page);
        service().goBack();
        QCOMPARE(_nav->depth(), 2);
        QCOMPARE(_nav->topRoute(), dialog);
        QVERIFY(dialog->isVisible());
        // A popped route is destroyed, possibly only when the event loop runs, hence the waiting
        // check. Callers must not use the widget after goBack.
        QTRY_VERIFY(!gone);
        service().goBack();
        // This second call arrives on the home page and must change nothing.
        service().goBack();
        QCOMPARE(_nav->depth(), 1);
        QVERIFY(_home->isVisible());
    }

    void withoutNavigatorNothingHappens()
    {
        service().bind(nullptr);
        // The capture has to exist before the calls whose message it is to catch.
        console::Capture capture;
        auto *page = new QLabel;
        const QPointer<QWidget> watched(page);
        service().navigate(page);
        service().goBack();
        QVERIFY(capture.contains(QStringLiteral("no navigator is bound")));
        // navigate takes over the widget even when no navigator is bound, so a page that cannot be
        // shown is still deleted and does not leak.
        QTRY_VERIFY(!watched);
    }

    void bottomSheetGeometry()
    {
        auto *content = new QLabel(QStringLiteral("sheet"));
        service().showBottomSheet(_home, content, ZKSizes::sheetHeightFraction);
        QCOMPARE(_nav->depth(), 2);
        QCOMPARE(_nav->kindAt(1), ZKNavigator::RouteKind::bottomSheet);
        QCOMPARE(_nav->topRoute(), content);
        // The page below stays visible under the barrier.
        QVERIFY(_home->isVisible());
        ZKClipRect *panel = _nav->sheetPanelAt(1);
        QVERIFY(panel);
        // The sheet takes 0.7 of the 800 high navigator, which is 560, and sits at the bottom, so
        // its top edge is at 240.
        QCOMPARE(panel->height(), 560);
        QCOMPARE(panel->width(), 390);
        QCOMPARE(panel->y(), 800 - 560);
        QVERIFY(panel->height() > _nav->height() / 2);
        QVERIFY(panel->topOnly());
        QCOMPARE(panel->radius(), 20.0);

        const QImage shot = kittest::grab(_nav.get(), QStringLiteral("navigation-sheet"));
        // Barrier above the sheet, white sheet, rounded top corners, square bottom ones.
        QCOMPARE(shot.pixelColor(200, 100), QColor(0, 0, 0, 0x8A));
        QCOMPARE(shot.pixelColor(200, 700), ZKPalette::white);
        // The point (1, 241) lies in the corner square but outside the arc: with radius 20 the
        // arc's centre is (20, 260), about 26 away from this pixel. The bottom corners are square,
        // so the same distance from the edge is white there.
        QVERIFY(shot.pixelColor(1, 241) != ZKPalette::white);
        QCOMPARE(shot.pixelColor(1, 798), ZKPalette::white);
        QCOMPARE(shot.pixelColor(388, 798), ZKPalette::white);
    }

    void barrierTapClosesSheet()
    {
        auto *content = new QLabel(QStringLiteral("sheet"));
        service().showBottomSheet(_home, content, 0.7);
        ZKClipRect *panel = _nav->sheetPanelAt(1);
        // A tap on the sheet keeps it; a tap on the barrier closes it.
        kittest::tap(panel);
        QCOMPARE(_nav->depth(), 2);
        // The panel's parent receives the barrier tap. The point at y = 50 is well above the
        // sheet's top edge at 240.
        kittest::tap(panel->parentWidget(), QPoint(200, 50));
        QCOMPARE(_nav->depth(), 1);
    }

    void closePopupClosesItsOwnRoute()
    {
        auto *content = new QWidget;
        auto *row = new QLabel(QStringLiteral("row"), content);
        service().showBottomSheet(_home, content, 0.7);
        // A page pushed while the sheet is open stays; the sheet goes.
        auto *page = new QLabel(QStringLiteral("page"));
        service().navigate(page);
        // The argument is a widget inside the sheet, not the sheet's content itself, so the
        // service has to find the route that contains it. That route is taken out from under the
        // page on top, and the depth falls from 3 to 2.
        service().closePopup(row);
        QCOMPARE(_nav->depth(), 2);
        QCOMPARE(_nav->topRoute(), page);
        // The home page is never closed.
        service().closePopup(_home);
        QCOMPARE(_nav->depth(), 2);
    }

    void dragDownClosesSheet()
    {
        service().showBottomSheet(_home, new QLabel(QStringLiteral("sheet")), 0.7);
        ZKClipRect *panel = _nav->sheetPanelAt(1);
        // A drag of 50 pixels is too short: on release the panel returns to its resting place at
        // 240.
        QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(200, 10));
        QTest::mouseMove(panel, QPoint(200, 60));
        QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(200, 60));
        QCOMPARE(_nav->depth(), 2);
        QCOMPARE(panel->y(), 240);
        QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(200, 10));
        // A drag of 290 pixels closes the sheet, judged from the release position alone, as no
        // move event is sent. The limit therefore lies somewhere between 50 and 290, and this test
        // does not fix it more closely.
        QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(200, 300));
        QCOMPARE(_nav->depth(), 1);
    }

    // Escape is the back action: it closes the top sheet as a tap on its
    // barrier does (the country picker then chooses nothing) and pops the top
    // page or dialog, wherever the focus is; on the first page it does nothing.
    void escapeClosesTheTopRoute_data()
    {
        QTest::addColumn<QString>("below");
        QTest::addColumn<QString>("top");
        QTest::addColumn<bool>("focusInSheetField");
        QTest::newRow("country picker over home") << ""
                                                  << "picker" << false;
        QTest::newRow("country picker, typing in its search") << ""
                                                              << "picker" << true;
        QTest::newRow("sheet over a page") << "page"
                                           << "sheet" << false;
        QTest::newRow("full-screen dialog") << ""
                                            << "dialog" << false;
        QTest::newRow("page over a dialog") << "dialog"
                                            << "page" << false;
        QTest::newRow("nothing above home") << ""
                                            << "" << false;
    }
    void escapeClosesTheTopRoute()
    {
        QFETCH(QString, below);
        QFETCH(QString, top);
        QFETCH(bool, focusInSheetField);
        // The navigator from init is unbound and dropped first, so only the one built below can
        // react. cleanup copes with this, as resetting an empty pointer does nothing.
        service().bind(nullptr);
        _nav.reset();

        kittest::Page page;
        auto *home = new QWidget;
        // Something on the home page holds the focus, as a user leaves it.
        auto *homeField = new QPushButton(QStringLiteral("home"), home);
        auto *nav = new ZKNavigator(home);
        page.fill(nav);
        page.show();
        service().bind(nav);
        homeField->setFocus();

        auto label = [](const QString &text) {
            auto *view = new QLabel(text);
            view->setAlignment(Qt::AlignCenter);
            view->setAutoFillBackground(true);
            return view;
        };
        // An empty kind matches no branch and opens nothing, which is how the rows without a lower
        // or upper route work.
        auto open = [&](const QString &kind) {
            if (kind == QLatin1String("page"))
                service().navigate(label(QStringLiteral("a page")));
            else if (kind == QLatin1String("dialog"))
                service().fullscreenDialog(label(QStringLiteral("a dialog")));
            else if (kind == QLatin1String("sheet"))
                service().showBottomSheet(nav->topRoute(), label(QStringLiteral("a sheet")), 0.7);
        };
        open(below);
        // Taken after the lower route is open and before the top one, so it is the depth that
        // Escape must restore: 1 over home, 2 over a page or dialog.
        const int depth = nav->depth();
        const QImage before = page.grab(QStringLiteral("escape-before"));

        QStringList chosen;
        if (top == QLatin1String("picker"))
            showZKCountyPicker(nav->topRoute(), [&chosen](const Country &c) { chosen << c.name; });
        else
            open(top);
        QCOMPARE(nav->depth(), top.isEmpty() ? depth : depth + 1);
        if (focusInSheetField) {
            // Only the picker has a search field, so focusInSheetField can be true only in rows
            // that open it.
            auto *search = nav->topRoute()->findChild<QLineEdit *>();
            QVERIFY(search);
            search->setFocus();
            QCOMPARE(nav->window()->focusWidget(), search);
        }
        // Guards the comparison after Escape: if opening the route changed no pixel, finding the
        // old picture again would prove nothing.
        QVERIFY(kittest::countDiffering(page.grab(QStringLiteral("escape-open")), before) > 0 || top.isEmpty());

        kittest::typeKey(nav, Qt::Key_Escape);
        QCOMPARE(nav->depth(), depth);
        QVERIFY(chosen.isEmpty());
        QCOMPARE(kittest::countDiffering(page.grab(QStringLiteral("escape-after")), before), 0);
        // The focus is back in the route that is now on top, so a second
        // Escape goes on back.
        QVERIFY(nav->window()->focusWidget() && nav->isAncestorOf(nav->window()->focusWidget()));
        // Only rows with a lower route have something left to close, and the second Escape takes
        // them from depth 2 to 1.
        if (depth > 1) {
            kittest::typeKey(nav, Qt::Key_Escape);
            QCOMPARE(nav->depth(), depth - 1);
        }
        // The navigator lives in the local page, so it is unbound before that goes out of scope.
        // If a check above fails and returns early, cleanup does this instead.
        service().bind(nullptr);
    }

    void extensionsNavigate()
    {
        int made = 0;
        // The factory makes a new widget per call and counts it, so two taps must give two
        // separate screens and not one reused.
        NavigationExtension::setFilterScreenFactory([&made] {
            ++made;
            return new QLabel(QStringLiteral("filter"));
        });
        auto *host = new QWidget;
        ZKTapTarget *filter = NavigationExtension::openFullScreenPopup(new QLabel(QStringLiteral("Filter"), host));
        filter->setParent(host);
        ZKTapTarget *sort = NavigationExtension::openBottomSheet(new QLabel(QStringLiteral("Sort")), host,
                                                                 [] { return new QLabel(QStringLiteral("sheet")); });
        sort->setParent(host);
        service().navigate(host);
        // The tap targets are in no layout, so they need a size before they can be tapped.
        filter->resize(60, 20);
        sort->resize(60, 20);
        kittest::tap(filter);
        kittest::tap(filter);
        QCOMPARE(made, 2);
        // The four routes are home, host and the two filter screens.
        QCOMPARE(_nav->depth(), 4);
        QCOMPARE(_nav->kindAt(3), ZKNavigator::RouteKind::fullscreenDialog);

        // The filter screen's close icon goes back through goBack.
        ZKTapTarget *close = NavigationExtension::goBack(new QLabel(QStringLiteral("x")));
        // The close icon sits in the upper filter screen, so its tap closes the route it belongs
        // to, leaving depth 3; the goBack below removes the other filter screen.
        close->setParent(_nav->topRoute());
        close->resize(20, 20);
        kittest::tap(close);
        QCOMPARE(_nav->depth(), 3);
        service().goBack();

        kittest::tap(sort);
        // Back at home and host, the sort tap adds the sheet as route 2, which makes the depth 3
        // again.
        QCOMPARE(_nav->depth(), 3);
        QCOMPARE(_nav->kindAt(2), ZKNavigator::RouteKind::bottomSheet);
    }
};

QUORVEL_TEST_MAIN(TestKitNavigation)
#include "tst_kit_navigation.moc"
