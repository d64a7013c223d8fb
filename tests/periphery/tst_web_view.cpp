// The persistent web view over a fake web view layer: which hosts get their
// permissions, the booking page's back button, detaching, new windows and
// the missing-runtime view.
#include "app/globals/broadcast_stream.h"
#include "app/globals/globals.h"
#include "app/ui/components/floatingButton.h"
#include "app/ui/snackBar.h"
#include "app/widgets/webview/persistentWebView.h"
#include "app/zeph_kit_core/components/loader/busy_cover.h"
#include "platform/launcher/fake_url_launcher.h"
#include "platform/webview/fake_web_view.h"
#include "tests/kit1/kit_test_util.h"
#include "tests/support/test_main.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

// Plays the web engine around a PersistentWebView: init() installs a new fake view factory and
// launcher, show() builds the page in a visible window, and view() hands out the fake behind it,
// through which a test asks for permissions, reports addresses and ends loads. What the page does
// in return is read from the fakes' records, from _snacks and from _home. The fakes have to be
// installed before a page is built, and cleanup() deletes the window before it takes them away.
class TestWebView final : public QObject {
    Q_OBJECT

private:
    // Borrowed, like _launcher: the platform layer takes ownership in init(), so the pointer is
    // good only until cleanup() installs null.
    platform::FakeWebViewFactory *_factory = nullptr;
    platform::FakeUrlLauncher *_launcher = nullptr;
    // Owns the page under test as its child, so replacing or resetting the window deletes the page
    // too.
    std::unique_ptr<QWidget> _window;
    QStringList _snacks;
    QStringList _home;
    // Keeps the listener that fills _home; init() makes one for each test and cleanup() drops it.
    BroadcastStream::Subscription _homeSubscription;

    // Returns null when the window is not exposed in time, so callers check the result before they
    // use it. It does not wait for the runtime; a test that depends on Runtime::ready waits for
    // that itself.
    PersistentWebView *show(const QString &url)
    {
        _window = std::make_unique<QWidget>();
        _window->resize(1280, 720);
        // There is no layout in the window, so the page gets its size by hand.
        auto *page = new PersistentWebView(url, _window.get());
        page->resize(1280, 720);
        _window->show();
        if (!QTest::qWaitForWindowExposed(_window.get()))
            return nullptr;
        return page;
    }
    platform::FakeWebView *view(PersistentWebView *page)
    {
        // The cast gives null for a view of another class; the tests use the result unchecked and
        // so depend on the fake factory from init().
        return qobject_cast<platform::FakeWebView *>(page->webView());
    }
    static FloatingButton *button(PersistentWebView *page, const QString &tooltip)
    {
        // Null is a valid answer here: the booking test uses it to tell that a button was not
        // made.
        for (auto *b : page->findChildren<FloatingButton *>()) {
            if (b->toolTip() == tooltip)
                return b;
        }
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Connected once for the whole run, since the snack bar is a single shared object. In
        // init() the connections would pile up: by the third test one text would be recorded three
        // times, and the counts of _snacks would fail.
        connect(&SnackBar::instance(), &SnackBar::shown, this, [this](const QString &text) { _snacks << text; });
    }

    void init()
    {
        auto factory = std::make_unique<platform::FakeWebViewFactory>();
        // The raw pointer is taken before the move, which leaves the unique_ptr empty.
        _factory = factory.get();
        platform::setWebViewFactory(std::move(factory));
        auto launcher = std::make_unique<platform::FakeUrlLauncher>();
        _launcher = launcher.get();
        platform::setUrlLauncher(std::move(launcher));
        _snacks.clear();
        _home.clear();
        _homeSubscription = Globals::app().homeStreamController.listen([this](const QString &t) { _home << t; });
        // Set for each test, because cleanup() and the test of the default hosts unset it.
        qputenv("QUORVEL_TRUSTED_WEB_HOSTS", "hotels.test,www.hotels.test,accounts.signin.test");
    }

    void cleanup()
    {
        // The window goes first, so that the page and its view are destroyed while the factory and
        // launcher are still installed.
        _window.reset();
        _homeSubscription = {};
        platform::setWebViewFactory(nullptr);
        platform::setUrlLauncher(nullptr);
        qunsetenv("QUORVEL_TRUSTED_WEB_HOSTS");
    }

    // A host passes if it equals a listed name or ends in a dot and that name: m.eu.hotels.test
    // ends in ".hotels.test", while evilhotels.test ends in "hotels.test" without the dot. The
    // scheme counts as well, so http is refused for the same host.
    void trustedHosts_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<bool>("granted");
        QTest::newRow("equal") << "https://hotels.test" << true;
        QTest::newRow("www name in the set") << "https://www.hotels.test" << true;
        QTest::newRow("dot suffix") << "https://m.eu.hotels.test" << true;
        QTest::newRow("letter case") << "https://Accounts.SignIn.test" << true;
        QTest::newRow("suffix without a dot") << "https://evilhotels.test" << false;
        QTest::newRow("name inside another") << "https://hotels.test.example" << false;
        QTest::newRow("http origin of a trusted host") << "http://hotels.test" << false;
        QTest::newRow("other host") << "https://example.test" << false;
        // With three slashes the host is empty and hotels.test is merely the path.
        QTest::newRow("file") << "file:///hotels.test" << false;
    }
    void trustedHosts()
    {
        QFETCH(QString, origin);
        QFETCH(bool, granted);
        // The page itself is at a listed host, so the refused rows show that the asking origin
        // decides, not the address of the page.
        PersistentWebView *page = show(QStringLiteral("https://hotels.test/"));
        QVERIFY(page);
        // Asked by the page through the view, as the engine asks.
        QCOMPARE(view(page)->askPermission(QUrl(origin)), granted);
    }

    // A page that takes its time shows the kit's busy dots over the view,
    // painted, and stays usable; its end, or a failure, takes them away. A
    // new window loaded in the view shows them again.
    void aSlowPageShowsTheBusyDots()
    {
        PersistentWebView *page = show(QStringLiteral("https://hotels.test/"));
        QVERIFY(page);
        QTRY_COMPARE(page->runtime(), PersistentWebView::Runtime::ready);
        QWidget *web = page->webView();
        QTRY_VERIFY2(ZKBusyCover::of(web) && ZKBusyCover::of(web)->isVisible(), "no busy dots over the page");
        QVERIFY(web->isEnabled());
        // isVisible() is only widget state; this checks that the cover really reached the window's
        // pixels.
        QVERIFY2(kittest::countPaintedBy(_window.get(), ZKBusyCover::of(web), QStringLiteral("web_loading")) > 200,
                 "the busy cover is not painted");
        view(page)->endLoad(true);
        // Checked without a retry: the cover has to be gone by the time endLoad() returns.
        QVERIFY(!ZKBusyCover::of(web));
        QVERIFY(view(page)->askNewWindow(QUrl(QStringLiteral("https://hotels.test/rooms"))));
        QTRY_VERIFY(ZKBusyCover::of(web));
        // The other way a load can end, sent as the engine's own signal.
        Q_EMIT view(page)->loadFailed(QStringLiteral("net"), QStringLiteral("refused"));
        QVERIFY(!ZKBusyCover::of(web));
    }

    // The view comes up with its busy dots already painted over it: no frame
    // of the loading page is blank.
    void theBusyDotsShowFromTheFirstFrame()
    {
        PersistentWebView *page = show(QStringLiteral("https://hotels.test/"));
        QVERIFY(page);
        QTRY_COMPARE(page->runtime(), PersistentWebView::Runtime::ready);
        QWidget *web = page->webView();
        QVERIFY(web->isVisible());
        // No retry here, unlike in the test above: a cover that came a moment after the view was
        // ready would pass a QTRY check.
        QVERIFY2(ZKBusyCover::of(web) && ZKBusyCover::of(web)->isVisible(), "the view shows without its busy dots");
        QVERIFY2(kittest::countPaintedBy(_window.get(), ZKBusyCover::of(web), QStringLiteral("web_first_frame")) > 200,
                 "the busy cover is not painted");
    }

    void theDefaultHostsAreEight()
    {
        // Without the variable the built-in list applies. The list has to follow the environment
        // at the call, or the three names from init() would give 3.
        qunsetenv("QUORVEL_TRUSTED_WEB_HOSTS");
        QCOMPARE(PersistentWebView::trustedHosts().size(), 8);
        QVERIFY(PersistentWebView::_trustedHost(PersistentWebView::trustedHosts().first()));
    }

    void backToBookingsOnTheBookingPageOnly_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("shown");
        // The longer address begins with the booking address, so the second row tells an exact
        // comparison from a prefix match.
        QTest::newRow("booking address") << "" << true;
        QTest::newRow("longer address") << "/rooms" << false;
    }
    void backToBookingsOnTheBookingPageOnly()
    {
        QFETCH(QString, suffix);
        QFETCH(bool, shown);
        PersistentWebView *page = show(Globals::bookingUrl + suffix);
        QVERIFY(page);
        FloatingButton *back = button(page, QStringLiteral("Back to Bookings"));
        FloatingButton *detach = button(page, QStringLiteral("Detach"));
        QVERIFY(detach);
        QCOMPARE(back != nullptr, shown);
        // The buttons are drawn at the bottom right, the back button first.
        const QImage painted = _window->grab().toImage();
        // Equal sizes mean one pixel per logical unit, so widget coordinates can be used on the
        // image below.
        QCOMPARE(painted.size(), QSize(1280, 720));
        // geometry() is relative to the button's parent; adding the parent's position gives window
        // coordinates as long as that parent lies directly in the page, which stands at 0,0.
        const QRect detachArea = detach->geometry().translated(detach->parentWidget()->pos());
        // The edges may reach x = 1272 and y = 708 at most.
        QVERIFY(detachArea.right() <= 1280 - 8 && detachArea.bottom() <= 720 - 12);
        // A colour other than the one near the top left corner shows that something is drawn at
        // the button's place.
        QVERIFY(painted.pixelColor(detachArea.center()) != painted.pixelColor(QPoint(10, 10)));
        if (back) {
            QVERIFY(back->geometry().right() < detach->geometry().left());
            QTest::mouseClick(back, Qt::LeftButton);
            QTRY_COMPARE(_home, QStringList{QStringLiteral("action=show_booking")});
        }
    }

    void detachOpensTheLastWebAddressOnly()
    {
        PersistentWebView *page = show(QStringLiteral("https://hotels.test/start"));
        QVERIFY(page);
        platform::FakeWebView *v = view(page);
        QCOMPARE(v->url(), QUrl(QStringLiteral("https://hotels.test/start")));

        // Before the view reported anything: the page's own address.
        page->_detachToExternalBrowser();
        // After a followed link: the last address reported.
        v->report(QUrl(QStringLiteral("https://hotels.test/room/7")));
        page->_detachToExternalBrowser();
        QCOMPARE(_launcher->opened.size(), 2);
        QCOMPARE(_launcher->opened.at(0).url, QUrl(QStringLiteral("https://hotels.test/start")));
        QCOMPARE(_launcher->opened.at(1).url, QUrl(QStringLiteral("https://hotels.test/room/7")));
        QVERIFY(_snacks.isEmpty());

        // A page that went to a file is not handed to the desktop.
        v->report(QUrl(QStringLiteral("file:///etc/passwd")));
        // Goes through the button rather than the method, so its click connection is tested too.
        // The launcher's count stays at 2.
        QTest::mouseClick(button(page, QStringLiteral("Detach")), Qt::LeftButton);
        QCOMPARE(_launcher->opened.size(), 2);
        QCOMPARE(_snacks, QStringList{QStringLiteral("Could not open in external browser")});

        // A browser that does not take it.
        v->report(QUrl(QStringLiteral("https://hotels.test/room/8")));
        _launcher->opens = false;
        page->_detachToExternalBrowser();
        QCOMPARE(_snacks.size(), 2);
    }

    void aNewWindowLoadsInPlace()
    {
        PersistentWebView *page = show(QStringLiteral("https://hotels.test/start"));
        QVERIFY(page);
        platform::FakeWebView *v = view(page);
        // Loads are counted from here, because the page's own address may have been loaded
        // already.
        const int loads = v->loads;
        QVERIFY(!v->askNewWindow(QUrl()));
        QVERIFY(v->askNewWindow(QUrl(QStringLiteral("https://hotels.test/popup"))));
        // Exactly one more, so the refused empty address started no load.
        QTRY_COMPARE(v->loads, loads + 1);
        QCOMPARE(v->url(), QUrl(QStringLiteral("https://hotels.test/popup")));
        // Still a single view: the popup took over the existing one.
        QCOMPARE(_factory->made.size(), 1);
    }

    void theRuntimeIsAskedForWhenShownAndRetried()
    {
        _factory->runtime.reset();
        // Built by hand instead of with show(), because the page must first exist without being
        // visible.
        _window = std::make_unique<QWidget>();
        auto *page = new PersistentWebView(QStringLiteral("https://hotels.test/"), _window.get());
        QCoreApplication::processEvents();
        // Events have been processed and the runtime was still not asked for, so building the page
        // alone does not trigger the question.
        QCOMPARE(_factory->runtimeQuestions, 0);
        _window->resize(1280, 720);
        page->resize(1280, 720);
        _window->show();
        QTRY_COMPARE(page->runtime(), PersistentWebView::Runtime::missing);
        auto *missing = page->findChild<QWidget *>(QStringLiteral("webViewMissing"));
        QVERIFY(missing->isVisible());
        QVERIFY(!page->webView()->isVisible());
        QVERIFY(missing->findChild<QLabel *>()->text() ==
                QStringLiteral("Microsoft Edge WebView2 Runtime is not installed."));

        _factory->runtime = QStringLiteral("120.0");
        missing->findChild<QPushButton *>(QStringLiteral("retry"))->click();
        QTRY_COMPARE(page->runtime(), PersistentWebView::Runtime::ready);
        QVERIFY(page->webView()->isVisible());
        // One question from the first showing and one from the retry. Only the second found a
        // runtime, hence the single environment below.
        QCOMPARE(_factory->runtimeQuestions, 2);
        QCOMPARE(_factory->environments.size(), 1);
        QVERIFY(_factory->environments.first().endsWith(QStringLiteral("/WebView2")));

        // An environment that cannot be set up counts as a missing runtime.
        _factory->environmentWorks = false;
        // The runtime is still reported as 120.0, so the missing state can come only from the
        // environment.
        page->retry();
        QTRY_COMPARE(page->runtime(), PersistentWebView::Runtime::missing);
    }
};

// The class with Q_OBJECT stands in a .cpp file, so the moc output is included below; QTest finds
// the test slots through it.
QUORVEL_TEST_MAIN(TestWebView)
#include "tst_web_view.moc"
