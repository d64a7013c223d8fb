// The web view on the real browser engine, against the simulated web site
// over TLS. Each engine start costs a browser process: the cases share one.
#include "app/widgets/webview/persistentWebView.h"
#include "base/console.h"
#include "base/tls.h"
#include "platform/launcher/url_launcher.h"
#include "platform/webview/web_view.h"
#include "sim/core/simulator.h"
#include "sim/web/web_site.h"
#include "tests/signin/signin_fixture.h"
#include "tests/support/test_main.h"

#include <QHostAddress>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <unistd.h>

class TestWebEngine final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<sim::Simulator> _sim;
    QTemporaryDir _state;
    std::unique_ptr<console::Capture> _console;

    QString page(const QString &path) const { return _sim->web().url() + path; }

    // A shown page of the address, once its first load ended.
    std::unique_ptr<QWidget> open(const QString &url, PersistentWebView **made)
    {
        auto window = std::make_unique<QWidget>();
        window->resize(1280, 720);
        auto *view = new PersistentWebView(url, window.get());
        view->resize(1280, 720);
        window->show();
        *made = view;
        return window;
    }

    static int darkPixels(const QImage &image)
    {
        int count = 0;
        for (int y = 0; y < image.height(); y += 2) {
            for (int x = 0; x < image.width(); x += 2) {
                if (qGray(image.pixel(x, y)) < 80)
                    ++count;
            }
        }
        return count;
    }

private Q_SLOTS:
    void initTestCase()
    {
        _console = std::make_unique<console::Capture>();
        _sim = std::make_unique<sim::Simulator>();
        QVERIFY(_sim->start());
        QVERIFY(_sim->configureClient(_state.path()));
        platform::setWebViewFactory(platform::createSystemWebViewFactory());
    }

    void cleanupTestCase() { _sim.reset(); }

    void theAboutPageIsPainted()
    {
        PersistentWebView *view = nullptr;
        auto window = open(page(QStringLiteral("/pages/about.html")), &view);
        QTRY_COMPARE_WITH_TIMEOUT(view->runtime(), PersistentWebView::Runtime::ready, 20000);
        QSignalSpy ended(view->webView(), &platform::WebView::loadEnded);
        QVERIFY(ended.wait(30000));
        QCOMPARE(ended.first().first().toBool(), true);
        // The heading's letters, drawn by the engine, in the grab of the whole page.
        QTRY_VERIFY_WITH_TIMEOUT(darkPixels(window->grab().toImage()) > 200, 15000);
        QCOMPARE(_sim->log().count(sim::servers::web, QStringLiteral("/pages/about.html")), 1);
        if (geteuid() == 0) {
            QCOMPARE(_console->lines().filter(QStringLiteral("sandbox is off")).size(), 1);
        }
    }

    void aPermissionGoesToTrustedHostsOnly_data()
    {
        QTest::addColumn<QByteArray>("trusted");
        QTest::addColumn<QString>("title");
        QTest::newRow("trusted host") << QByteArray("127.0.0.1") << "permission granted";
        QTest::newRow("other host") << QByteArray("hotels.test") << "permission denied";
    }
    void aPermissionGoesToTrustedHostsOnly()
    {
        QFETCH(QByteArray, trusted);
        QFETCH(QString, title);
        qputenv("QUORVEL_TRUSTED_WEB_HOSTS", trusted);
        PersistentWebView *view = nullptr;
        // A fresh query each row, so that the engine asks again.
        auto window = open(page(QStringLiteral("/pages/permission.html?") + QString::fromLatin1(trusted)), &view);
        QString last;
        connect(view->webView(), &platform::WebView::titleChanged, this, [&last](const QString &t) { last = t; });
        QTRY_COMPARE_WITH_TIMEOUT(last, title, 30000);
        qunsetenv("QUORVEL_TRUSTED_WEB_HOSTS");
    }

    // The engine takes a certificate only when it verifies against the CA of
    // QUORVEL_CA_FILE: one of another CA is refused, and so is one of a CA
    // the app trusts while the setting is unset. Each server on an address
    // of its own, so that no earlier decision of the engine counts.
    void onlyTheConfiguredCaIsTaken_data()
    {
        QTest::addColumn<bool>("trustedByApp");
        QTest::addColumn<bool>("settingSet");
        QTest::newRow("another CA") << false << true;
        QTest::newRow("the app's CA without the setting") << true << false;
    }
    void onlyTheConfiguredCaIsTaken()
    {
        QFETCH(bool, trustedByApp);
        QFETCH(bool, settingSet);
        static int next = 10;
        const QString address = QStringLiteral("127.0.%1.%2").arg(getpid() % 200 + 20).arg(next++);
        sim::Simulator other;
        QVERIFY(other.start(QHostAddress(address)));
        const QByteArray configured = qgetenv("QUORVEL_CA_FILE");
        QTemporaryDir otherState;
        if (trustedByApp)
            QVERIFY(other.writeStateDir(otherState.path()) &&
                    tls::installCaFile(otherState.filePath(QStringLiteral("ca.pem"))));
        if (!settingSet)
            qunsetenv("QUORVEL_CA_FILE");
        const auto restore = qScopeGuard([&configured] { qputenv("QUORVEL_CA_FILE", configured); });

        PersistentWebView *view = nullptr;
        auto window = open(other.web().url() + QStringLiteral("/pages/about.html"), &view);
        QTRY_COMPARE_WITH_TIMEOUT(view->runtime(), PersistentWebView::Runtime::ready, 20000);
        QSignalSpy failed(view->webView(), &platform::WebView::loadFailed);
        QVERIFY(failed.wait(30000));
        QCOMPARE(failed.first().first().toString(), QStringLiteral("certificate"));
        QCOMPARE(other.log().count(sim::servers::web, QStringLiteral("/pages/about.html")), 0);
    }

    void windowOpenLoadsInPlace()
    {
        PersistentWebView *view = nullptr;
        auto window = open(page(QStringLiteral("/pages/window.html")), &view);
        QTRY_COMPARE_WITH_TIMEOUT(view->currentUrl().path(), QStringLiteral("/pages/opened.html"), 30000);
        QCOMPARE(view->webView()->url().path(), QStringLiteral("/pages/opened.html"));
        const QWidgetList windows = QApplication::topLevelWidgets();
        QCOMPARE(std::count_if(windows.begin(), windows.end(), [](QWidget *w) { return w->isVisible(); }), 1);
    }

    // Last: the sign-in fixture brings its own simulator and settings.
    void theAppleRelayPageSignsInFromTheInAppView()
    {
        signintest::Fixture f;
        f.start();
        // The fixture starts from a fresh process state: the system's own layers again.
        platform::setWebViewFactory(platform::createSystemWebViewFactory());
        platform::setUrlLauncher(platform::createSystemUrlLauncher());
        f.click("appleButton");
        QTRY_VERIFY_WITH_TIMEOUT(f.mainMessages.contains(QStringLiteral("action=main_loggedin")), 30000);
        // The engine's own visit, not a request of the app.
        QVERIFY(f.sim().log().count(sim::servers::appleRelay) > 0);
        QCOMPARE(f.scan(), QString());
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->findChild<platform::WebView *>())
                w->close();
        }
    }
};

// As in the program, the application is made without asking Qt to share
// OpenGL contexts: the web view makes the shared context before the engine
// is loaded.
QUORVEL_TEST_SUITE([](int argc, char *argv[]) {
    QApplication app(argc, argv);
    TestWebEngine tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return testsupport::runTests(tc, argc, argv);
})
#include "tst_web_engine.moc"
