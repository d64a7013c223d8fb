// The sign-in page's helpers on their own: answer decoding, Apple's
// authorisation address and state, the snack bar, page results, and the
// system URL launcher's refusals.
#include "app/globals/common.h"
#include "app/globals/globals.h"
#include "app/ui/pageResult.h"
#include "app/ui/snackBar.h"
#include "app/widgets/login/signinRelays.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "base/async.h"
#include "base/endpoints.h"
#include "platform/launcher/url_launcher.h"
#include "tests/support/test_main.h"

#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QUrlQuery>

#include <QCoro/QCoroTask>

#include <set>

// Calls the helpers under the sign-in page directly, without the simulator, and compares what
// comes back. Two slots are driven by tables of rows, and the others are single runs. The snack
// bar and page result slots use real widgets and need the event loop, because a bar goes away and
// an opener resumes some time after the call that caused it. init() resets the globals before each
// row.
class TestSigninParts final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { Globals::resetForTests(); }

    void bodyText_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        const QString eAcute = QString(QChar(0xE9));
        // C3 A9 is é in UTF-8. This row and the next two share that body and differ just in the
        // header: charset named, charset left out, no content type at all. They must decode alike.
        QTest::newRow("UTF-8") << QByteArray("application/json; charset=utf-8") << QByteArray("\"\xC3\xA9\"")
                               << QStringLiteral("\"") + eAcute + QStringLiteral("\"");
        QTest::newRow("UTF-8 by default") << QByteArray("application/json") << QByteArray("\"\xC3\xA9\"")
                                          << QStringLiteral("\"") + eAcute + QStringLiteral("\"");
        QTest::newRow("no content type") << QByteArray() << QByteArray("\"\xC3\xA9\"")
                                         << QStringLiteral("\"") + eAcute + QStringLiteral("\"");
        // E9 is é in Latin-1 but no complete character in UTF-8, so this row fails if the charset
        // is ignored. No blank follows the semicolon here; the next row has a blank and puts the
        // name in quotes.
        QTest::newRow("Latin-1") << QByteArray("application/json;charset=ISO-8859-1") << QByteArray("\"\xE9\"")
                                 << QStringLiteral("\"") + eAcute + QStringLiteral("\"");
        QTest::newRow("quoted charset") << QByteArray("text/plain; charset=\"latin1\"") << QByteArray("\xE9") << eAcute;
        // E9 lies above 7F, outside ASCII, so it must become U+FFFD while the "a" before it is
        // kept. A bad byte costs one character, not the text.
        QTest::newRow("ASCII") << QByteArray("text/plain; charset=us-ascii") << QByteArray("a\xE9")
                               << QStringLiteral("a") + QChar(QChar::ReplacementCharacter);
    }
    void bodyText()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        common::HttpAnswer answer;
        answer.status = 200;
        answer.body = body;
        answer.contentType = contentType;
        QCOMPARE(common::bodyText(answer), text);
    }

    void appleAddress()
    {
        // The address ends in a slash, yet the path checked below is "/auth/authorize", so the
        // joining must not double it. The relay address has a port, which must survive into
        // redirect_uri.
        qputenv("QUORVEL_APPLE_AUTH_URL", "https://auth.example.invalid/");
        qputenv("QUORVEL_APPLE_RELAY_URL", "https://relay.example.invalid:8443");
        const QUrl url = signinRelays::appleAuthorizationUrl(QStringLiteral("12345678901234567890"));
        QCOMPARE(url.scheme(), QStringLiteral("https"));
        QCOMPARE(url.host(), QStringLiteral("auth.example.invalid"));
        QCOMPARE(url.path(), QStringLiteral("/auth/authorize"));
        // Compared as one encoded string, since looking items up one by one would miss their order
        // and escaping. The relay's colons and slashes become %3A and %2F, and the blank in the
        // scope becomes %20, not a plus sign.
        QCOMPARE(url.query(QUrl::FullyEncoded),
                 QStringLiteral("response_type=code&response_mode=form_post&client_id=com.lindqar.serviceid"
                                "&redirect_uri=https%3A%2F%2Frelay.example.invalid%3A8443%2Fcallback"
                                "&scope=name%20email&state=12345678901234567890"));
        qunsetenv("QUORVEL_APPLE_AUTH_URL");
        qunsetenv("QUORVEL_APPLE_RELAY_URL");
    }

    void appleState()
    {
        // One digit from 1 to 9 and at least 18 more: 19 digits or longer, without a leading zero.
        const QRegularExpression digits(QStringLiteral("^[1-9][0-9]{18,}$"));
        std::set<QString> seen;
        for (int i = 0; i < 200; ++i) {
            const QString state = signinRelays::generateStateToken();
            QVERIFY2(digits.match(state).hasMatch(), qPrintable(state));
            seen.insert(state);
        }
        // The set holds equal strings once, so 200 entries mean that none of the 200 states
        // repeated.
        QCOMPARE(seen.size(), std::size_t(200));
    }

    void snackBar()
    {
        QWidget window;
        window.resize(400, 600);
        window.show();
        QSignalSpy shown(&SnackBar::instance(), &SnackBar::shown);
        QCOMPARE(SnackBar::duration, std::chrono::milliseconds(4000));
        SnackBar::show(&window, QStringLiteral("<b>first</b>"));
        SnackBar::show(&window, QStringLiteral("<b>second</b>"));
        QCOMPARE(shown.count(), 2);
        // One at a time; outside text stays text.
        const auto bars = window.findChildren<QLabel *>(QStringLiteral("SnackBar"));
        QCOMPARE(SnackBar::currentText(), QStringLiteral("<b>second</b>"));
        QLabel *bar = nullptr;
        // The window may still hold the replaced bar for a while, so the one on screen is picked
        // by its visibility rather than by its place in the list.
        for (QLabel *l : bars) {
            if (l->isVisible())
                bar = l;
        }
        QVERIFY(bar);
        QCOMPARE(bar->textFormat(), Qt::PlainText);
        // In a window 600 high the bar's bottom edge must lie from 501 to 599: inside the window
        // and close to its lower edge.
        QVERIFY(bar->geometry().bottom() < window.height() && bar->geometry().bottom() > window.height() - 100);
        // dismiss() reports whether there was a bar to take away, which goBack() in pageResults()
        // depends on in effect: true once, then false.
        QVERIFY(SnackBar::dismiss());
        QVERIFY(!SnackBar::dismiss());
        // It goes by itself after its time.
        SnackBar::duration = std::chrono::milliseconds(30);
        SnackBar::show(&window, QStringLiteral("short"));
        QTRY_COMPARE(SnackBar::currentText(), QString());
    }

    void pageResults()
    {
        auto *navigator = new ZKNavigator(new QWidget()); // owns its home page
        NavigationService::instance().bind(navigator);
        std::optional<QString> result = QStringLiteral("unset");
        bool done = false;
        // The coroutine reads its captures through this lambda object after it resumes, so the
        // lambda has a name and outlives each run. The waits on done keep the slot's locals alive
        // until the result is stored.
        auto run = [&](QWidget *page) -> QCoro::Task<void> {
            result = co_await pageResult::open(page);
            done = true;
        };
        auto *page = new QWidget();
        // The coroutine runs up to its co_await before detach() returns, so the depth can be read
        // at once: the home page and this page make 2.
        detach(run(page));
        QCOMPARE(navigator->depth(), 2);
        pageResult::close(page, QStringLiteral("reload"));
        QVERIFY(!done); // never inside the page's destruction
        QTRY_VERIFY(done);
        QCOMPARE(result, std::optional<QString>(QStringLiteral("reload")));

        done = false;
        // No pointer to this page is kept. It ends by going back, without close(), and so the
        // opener gets no value.
        detach(run(new QWidget()));
        // Going back closes a snack bar first, then the page.
        SnackBar::show(navigator, QStringLiteral("note"));
        NavigationService::instance().goBack();
        QCOMPARE(SnackBar::currentText(), QString());
        // The first step back was spent on the snack bar, so the page is still there.
        QCOMPARE(navigator->depth(), 2);
        NavigationService::instance().goBack();
        QTRY_VERIFY(done);
        QCOMPARE(result, std::nullopt);
        // Unbound before the delete, so that the service keeps no pointer to a dead navigator and
        // the last case finds none.
        NavigationService::instance().bind(nullptr);
        delete navigator;

        // No navigator: the page is dropped and the opener still hears of it.
        done = false;
        // The previous run left nullopt here. Without this line the last comparison would hold
        // even if nothing had been assigned.
        result = QStringLiteral("unset");
        detach(run(new QWidget()));
        QTRY_VERIFY(done);
        QCOMPARE(result, std::nullopt);
    }

    void systemLauncherRefuses_data()
    {
        QTest::addColumn<QString>("url");
        // The browser column is the answer expected from canLaunch(); the webView column tells
        // whether the in-app view may take the address. "tel" is the row where the two differ.
        QTest::addColumn<bool>("browser");
        QTest::addColumn<bool>("webView");
        QTest::newRow("https") << QStringLiteral("https://example.invalid/a") << true << true;
        QTest::newRow("tel") << QStringLiteral("tel:+15551234") << true << false;
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false << false;
        QTest::newRow("another program's scheme") << QStringLiteral("helper-app://run") << false << false;
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false << false;
    }
    void systemLauncherRefuses()
    {
        QFETCH(QString, url);
        QFETCH(bool, browser);
        QFETCH(bool, webView);
        auto launcher = platform::createSystemUrlLauncher();
        QCOMPARE(launcher->canLaunch(QUrl(url)), browser);
        // Launches are tried just for addresses that must be refused. An accepted one would open a
        // real program on the machine that runs the test.
        if (!webView)
            QVERIFY(!launcher->launchInWebView(QUrl(url)));
        if (!browser)
            QVERIFY(!launcher->launchInBrowser(QUrl(url)));
    }
};

QUORVEL_TEST_MAIN(TestSigninParts)
#include "tst_signin_parts.moc"
