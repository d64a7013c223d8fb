// The bookings by keys alone, against the simulator's hotel service over
// TLS: Tab reaches the list's cards and a booking's action, Enter and Space
// act, the focus stays on the action through check-in and check-out,
// Escape goes back, and the tab chosen says when it holds nothing.
#include "app/globals/globals.h"
#include "app/ui/components/floatingButton.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/app_theme_button.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/main/booking_detail.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/tabs/bookings.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/tabs/dashboard.h"
#include "app/zeph_kit_core/components/buttons/zk_buttons.h"
#include "app/zeph_kit_core/components/tab_bar/tab_bar.h"
#include "app/zeph_kit_core/extensions/widget_extension/gesture_extension.h"
#include "app/zeph_kit_core/helper/focus_look.h"
#include "app/zeph_kit_core/screens/empty_screens/empty_line.h"
#include "tests/booking/bookingFixture.h"
#include "tests/kit1/kit_test_util.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QApplication>
#include <QVBoxLayout>

using namespace std::chrono_literals;

// Drives a MyBookings page with real key events and checks, after each step, where the focus
// landed, what the simulator received and what was painted. Each test gets a fresh fixture from
// init(), seeds its bookings before showPage() so that the first load finds them, then reaches the
// widgets through _page. Answers arrive asynchronously, so results that depend on them are polled
// with the QTRY macros instead of being compared once.
class TestBookingKeys final : public QObject {
    Q_OBJECT

    std::unique_ptr<bookingtest::BookingFixture> _f;
    // Owned by the Shell it is laid out in, so this pointer is valid only while the shown window's
    // content lives.
    MyBookings *_page = nullptr;

    QString host() const { return _f->pbx->a->host(); }

    // The page as the shell holds it: Tab follows reading order there.
    class Shell final : public QWidget {
    protected:
        // Qt passes a child's Tab up through its parents until one handles it, so this override
        // replaces the default focus chain for everything in the page.
        bool focusNextPrevChild(bool next) override { return ZKFocus::cycleInReadingOrder(this, next); }
    };

    // A failed check in here returns from this helper only; the calling test carries on unless it
    // checks for itself.
    void showPage()
    {
        auto *shell = new Shell();
        auto *column = new QVBoxLayout(shell);
        column->setContentsMargins(0, 0, 0, 0);
        _page = new MyBookings();
        column->addWidget(_page);
        _f->show(shell);
        // QApplication::focusWidget() is null while no window is active, and the tests send their
        // keys to that widget, so the activation has to be complete first.
        _f->window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(_f->window.get()));
        QTRY_VERIFY2(!_page->isBusy(), "the first load answers");
        QTRY_VERIFY2(_page->tabBar()->isVisible(), "the list is built");
    }

    // Read anew for each key, because the key before may have moved the focus. Null when no widget
    // has it.
    static QWidget *focused() { return QApplication::focusWidget(); }

    // Tabs until the focus is on target; the controls passed on the way.
    static QStringList tabTo(const QWidget *target, int most = 12)
    {
        QStringList passed;
        // A target that already has the focus costs no key and gives an empty list. The bound ends
        // the walk when the target is never reached: with 12, at most twelve Tabs are sent and the
        // caller's comparison then fails, printing the path.
        for (int i = 0; i < most && focused() != target; ++i) {
            QTest::keyClick(focused(), Qt::Key_Tab);
            passed << QString::fromLatin1(focused()->metaObject()->className()) + QLatin1Char(' ') +
                          focused()->objectName();
        }
        return passed;
    }

    // Looked up on each call and not kept, because check-in and check-out put another button in
    // its place. Null when no detail is shown or the detail has no action.
    ButtonType1 *action() const
    {
        BookingDetail *detail = _page->detail();
        return detail && detail->actionButton() ? detail->actionButton()->button()->button() : nullptr;
    }

private Q_SLOTS:
    void initTestCase() { ZKFocusLook::install(); }

    // A failed check in init() keeps the test function from running, so the tests can count on a
    // started fixture.
    void init()
    {
        _f = std::make_unique<bookingtest::BookingFixture>();
        QVERIFY(_f->start());
    }

    void cleanup()
    {
        // Read before the reset below, while the fixture still holds them.
        QVERIFY2(_f->problems().isEmpty(), qPrintable(_f->problems().join(' ')));
        _page = nullptr;
        _f.reset();
    }

    void checkInAndOutByKeys()
    {
        // With status 2 the booking sits in the first tab and its detail offers "Check in".
        _f->addBooking(QStringLiteral("b1"), 2, host());
        showPage();
        // Starting from the bar makes the card the very next Tab stop, which the comparison below
        // relies on.
        _page->tabBar()->bar()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(focused(), Qt::Key_Tab);
        QCOMPARE(focused()->objectName(), QStringLiteral("bookingCard"));
        QStringList nameless = kittest::namelessControls(_page);
        QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(QLatin1Char('\n'))));

        QTest::keyClick(focused(), Qt::Key_Return);
        QTRY_VERIFY2(action() && action()->isVisible(), "the detail shows its action");
        // Checked before tabTo(), which sends its keys to the focused widget and so needs one.
        QVERIFY2(focused() && _page->isAncestorOf(focused()), "the focus stays in the page");
        const QStringList passed = tabTo(action());
        QVERIFY2(focused() == action(), qPrintable(passed.join(QLatin1Char('\n'))));
        QCOMPARE(action()->title(), QStringLiteral("Check in"));
        QCOMPARE(ZKFocusLook::ringedWidget(), action());
        nameless = kittest::namelessControls(_page);
        QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(QLatin1Char('\n'))));

        // Enter is used for check-in and Space for check-out, so both keys are tried on the
        // action.
        QTest::keyClick(focused(), Qt::Key_Return);
        // The request reaching the simulator and the button changing its title are separate
        // events, so each gets its own wait of up to ten seconds.
        QTRY_COMPARE_WITH_TIMEOUT(_f->requests(QStringLiteral("CHECKIN")).size(), std::size_t(1), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(action() && action()->title() == QLatin1String("Check out"), 10000);
        // The focus is on the action that took the place of the one used.
        QTRY_COMPARE(focused(), action());
        QCOMPARE(ZKFocusLook::ringedWidget(), action());
        const QImage checkedIn = _f->grab(QStringLiteral("booking_keys_checked_in"));
        QCOMPARE(checkedIn.size(), QSize(1280, 720));

        QTest::keyClick(focused(), Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(_f->requests(QStringLiteral("CHECKOUT")).size(), std::size_t(1), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(action() && action()->title() == QLatin1String("Rate"), 10000);
        QTRY_COMPARE(focused(), action());

        // Escape leaves the detail for the list, the focus on its tabs.
        QTest::keyClick(focused(), Qt::Key_Escape);
        QTRY_COMPARE(_page->shownScreen()->objectName(), QStringLiteral("bookingsList"));
        // While this name stays set to the detail, the page would not count as being back at the
        // list.
        QCOMPARE(Globals::currentBookingScreen, QString());
        QTRY_COMPARE(focused(), _page->tabBar()->bar());
        // The list is read again: the booking checked out left Upcoming.
        const auto cardsShown = [this] {
            int shown = 0;
            // findChildren also returns cards that are hidden, so only those not hidden within the
            // page are counted.
            for (const QWidget *w : _page->findChildren<QWidget *>(QStringLiteral("bookingCard")))
                shown += w->isVisibleTo(_page) ? 1 : 0;
            return shown;
        };
        QTRY_COMPARE_WITH_TIMEOUT(cardsShown(), 0, 10000);
        // Compared a second time because the reload has removed a card since, and that must not
        // move the focus.
        QTRY_COMPARE(focused(), _page->tabBar()->bar());
    }

    // The tab chosen by the arrows shows its list or says it holds nothing,
    // painted; the tab it left shows nothing.
    void aTabChosenByKeysPaintsWhatItHolds_data()
    {
        QTest::addColumn<bool>("completed");
        QTest::newRow("nothing completed") << false;
        QTest::newRow("one completed") << true;
    }
    void aTabChosenByKeysPaintsWhatItHolds()
    {
        QFETCH(bool, completed);
        // Seeded in both rows, so a card from the first tab would show up as a wrong count in the
        // completed one: 0 cards are expected with b1 alone, 1 once b2 with status 4 is added.
        _f->addBooking(QStringLiteral("b1"), 2, host());
        if (completed)
            _f->addBooking(QStringLiteral("b2"), 4, host());
        showPage();
        ZKTextTabBar *bar = _page->tabBar()->bar();
        bar->setFocus(Qt::TabFocusReason);
        QTest::keyClick(bar, Qt::Key_Right);
        // The filter is the tab's index plus one, so moving from tab 0 to tab 1 gives 2. It is
        // awaited before the busy check, which could otherwise pass before the key has taken
        // effect.
        QTRY_COMPARE(Globals::bookingsTabFilter, 2);
        QTRY_VERIFY(!_page->isBusy());
        QTRY_COMPARE(_page->tabPages()->page(), 1);
        // The painted checks below need the page at rest in its final place.
        QTRY_VERIFY(!_page->tabPages()->isAnimating());
        // The focus is still on the tabs, after their load: Left goes back.
        QTRY_COMPARE(focused(), bar);
        QCOMPARE(ZKFocusLook::ringedWidget(), bar);
        QTRY_COMPARE(_page->cardsOfTab(1).size(), completed ? 1 : 0);
        QWidget *shown = _page->tabPages()->pageWidget(1);
        QVERIFY(shown);
        auto *empty = shown->findChild<ZKEmptyLine *>(QStringLiteral("bookingsEmpty"));
        // A missing line and a hidden one both count as not shown.
        QCOMPARE(empty != nullptr && empty->isVisible(), !completed);
        QCOMPARE(_f->grab(QStringLiteral("booking_keys_completed")).size(), QSize(1280, 720));
        if (completed) {
            QWidget *card = _page->cardsOfTab(1).first();
            QVERIFY2(kittest::countPaintedBy(_f->window.get(), card, QStringLiteral("booking_keys_card")) > 500,
                     "the completed tab paints no card");
        } else {
            QCOMPARE(empty->text(), QStringLiteral("No bookings"));
            QVERIFY(kittest::countPaintedBy(_f->window.get(), empty, QStringLiteral("booking_keys_empty")) > 50);
        }
    }

    // The dashboard opened by keys has a way back: Escape, and an arrow
    // that Tab reaches. "Search Hotels" is reached by Tab.
    void dashboardByKeys()
    {
        showPage();
        QVERIFY(_page->addButton());
        _page->addButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(focused(), Qt::Key_Space);
        // The cast proves the type, which the static_cast on the next line depends on.
        QTRY_VERIFY(qobject_cast<DashboardScreen *>(_page->shownScreen()));
        auto *dashboard = static_cast<DashboardScreen *>(_page->shownScreen());
        QTRY_VERIFY2(dashboard->findChild<ButtonType1 *>(), "the dashboard's hotels arrive");
        QVERIFY2(focused() && _page->isAncestorOf(focused()), "the focus stays in the page");
        QVERIFY(_page->backButton()->isVisible());
        QStringList nameless = kittest::namelessControls(_page);
        QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(QLatin1Char('\n'))));
        ButtonType1 *search = nullptr;
        // Picked by title, since the dashboard holds several buttons of this type; null without a
        // match, which stops the test before tabTo().
        for (ButtonType1 *b : dashboard->findChildren<ButtonType1 *>()) {
            if (b->title() == QLatin1String("Search Hotels"))
                search = b;
        }
        QVERIFY(search);
        const QStringList passed = tabTo(search, 10);
        QVERIFY2(focused() == search, qPrintable(passed.join(QLatin1Char('\n'))));

        QTest::keyClick(focused(), Qt::Key_Escape);
        QTRY_COMPARE(_page->shownScreen()->objectName(), QStringLiteral("bookingsList"));
        QVERIFY(!_page->backButton()->isVisible());
        // Any widget in the page will do here, unlike the return from the detail, where the tab
        // bar must have the focus.
        QTRY_VERIFY(focused() && _page->isAncestorOf(focused()));
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in a source file.
QUORVEL_TEST_MAIN(TestBookingKeys)
#include "tst_booking_keys.moc"
