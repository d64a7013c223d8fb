// The Google and Apple sign-ins against the simulator's relays over TLS,
// with the fake URL launcher playing the browser and the in-app web view.
#include "app/widgets/login/loginPage2.h"
#include "platform/launcher/fake_url_launcher.h"
#include "sim/central/accounts.h"
#include "sim/core/simulator.h"
#include "sim/relays/sign_in_relays.h"
#include "tests/signin/signin_fixture.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QUrlQuery>

using namespace std::chrono_literals;

using signintest::Fixture;

namespace {

// Counts lines, not occurrences: a line that holds the fragment twice adds one.
int countLines(const QStringList &lines, const QString &fragment)
{
    int n = 0;
    for (const QString &line : lines)
        n += line.contains(fragment) ? 1 : 0;
    return n;
}

} // namespace

// Presses the Google and Apple buttons and lets the client talk to the simulated relays, then
// judges the run by the launcher, the relays' request log, the snack bars and the printed lines.
// Scripted answers are queued before the click, because the click sets off the requests that use
// them up. The fixture is started and stopped around each case, while its list of secrets grows
// over the run and is scanned for once at the end.
class TestSigninRelays final : public QObject {
    Q_OBJECT
private:
    Fixture f;

    sim::SignInRelays &relays() { return f.sim().state<sim::SignInRelays>(); }
    // The relays poll under different paths, so the path alone picks the server: "/token" is
    // Apple's and any other path is looked up in Google's log. The cast is there because f.sim()
    // is not callable on a const fixture; the log is just read.
    int polls(const char *path) const
    {
        const QString server =
            QString::fromLatin1(path) == QLatin1String("/token") ? sim::servers::appleRelay : sim::servers::googleRelay;
        return const_cast<Fixture &>(f).sim().log().count(server, QString::fromLatin1(path));
    }
    bool loggedIn() const { return f.mainMessages.contains(QStringLiteral("action=main_loggedin")); }

private Q_SLOTS:
    void init()
    {
        f.start();
        // Noted before the case runs, so the passwords are in the list even if the case stops at
        // its first check.
        f.secrets << relays().google.password << relays().apple.password;
    }
    // The values are read out of the simulator, so f.stop() comes last. Qt Test calls this after a
    // failed case too.
    void cleanup()
    {
        // Every relay state handed out in this test is a secret of the run.
        f.secrets << relays().googleStates.keys() << relays().appleStates.keys();
        f.secrets << f.sim().state<sim::CentralAccounts>().sessions.keys();
        for (const sim::CentralAccounts::Account &a : f.sim().state<sim::CentralAccounts>().accounts)
            f.secrets << a.logintoken;
        // Taken from the raw queries as well, which would cover a state that reached the
        // authorisation page without an entry in appleStates.
        for (const QByteArray &query : relays().appleQueries)
            f.secrets << QUrlQuery(QString::fromUtf8(query)).queryItemValue(QStringLiteral("state"));
        f.stop();
    }
    void cleanupTestCase()
    {
        // One scan after the last case, so that a secret of one case is also looked for in what
        // the other cases left behind. The text names what was found, and empty means nothing.
        const QString found = f.scan();
        QVERIFY2(found.isEmpty(), qPrintable(found));
    }

    void googleSignsIn()
    {
        // With this set the fake launcher also loads the page it opens, which lets the relay
        // finish the sign-in. appleNotFoundEveryTime() leaves it off and gets 404 to the end.
        f.launcher()->loadPages = true;
        f.click("googleButton");
        QTRY_VERIFY(loggedIn());
        QCOMPARE(f.launcher()->opened.size(), 1);
        QCOMPARE(f.launcher()->opened[0].where, platform::FakeUrlLauncher::Where::browser);
        QCOMPARE(f.launcher()->opened[0].url.scheme(), QStringLiteral("https"));
        QCOMPARE(f.edit("loginUsername")->text(), relays().google.username);
        QCOMPARE(f.edit("loginPassword")->text(), relays().google.password);
        // The relay's account goes on through the ordinary sign-in, so the first authenticate
        // request must carry the relay's password unchanged.
        const Json user = f.accountRequests(QStringLiteral("authenticate")).front()["data"]["user"];
        QCOMPARE(qs(user["password"].get<std::string>()), relays().google.password);
        // The state holds "&", "+", "/", "=" and "#": only its percent-encoded form reached the relay whole.
        const auto tokenPolls = f.sim().log().matching(sim::servers::googleRelay, QStringLiteral("/get_token"));
        QVERIFY(!tokenPolls.empty());
        // %26 is an encoded "&". A bare one would end the parameter there, and the relay would
        // look for a shortened state.
        QVERIFY(tokenPolls.back().query.contains("%26"));
        QVERIFY(f.snacks.isEmpty());
    }

    void googleFailures_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("snack");
        // The number of /get_token requests the relay must have seen once the snack bar is up.
        QTest::addColumn<int>("polls");
        QTest::newRow("expired in round 3")
            << QStringLiteral("expired3") << QStringLiteral("Login failed: Exception: Authentication expired") << 3;
        // Nothing is scripted for this row and no page is loaded, so the relay's own answer stays
        // unfinished until the client gives up after 30 rounds.
        QTest::newRow("never finished") << QStringLiteral("never")
                                        << QStringLiteral("Login failed: Exception: Login timed out") << 30;
        QTest::newRow("a poll that stalls")
            << QStringLiteral("stall") << QStringLiteral("Login failed: no answer within the time-out") << 1;
        QTest::newRow("a poll answer that is no JSON")
            << QStringLiteral("html") << QStringLiteral("Login failed: not a JSON text") << 1;
        // The empty text means that just the "Login failed: " start is checked, not the whole
        // line. With the relay closed before the click, the sign-in fails ahead of the first poll,
        // hence 0.
        QTest::newRow("the relay is down") << QStringLiteral("down") << QString() << 0;
    }
    void googleFailures()
    {
        QFETCH(QString, script);
        QFETCH(QString, snack);
        QFETCH(int, polls);
        sim::HttpsServer &relay = f.sim().googleRelay();
        const sim::Response pending = sim::Response::json(Json{{"status", "pending"}});
        if (script == QLatin1String("expired3")) {
            // Queued answers are used up in order, one for each request: pending, pending,
            // expired. The third ends the polling, which gives the count of 3.
            relay.answerOnce("GET", QStringLiteral("/get_token"), pending);
            relay.answerOnce("GET", QStringLiteral("/get_token"), pending);
            relay.answerOnce("GET", QStringLiteral("/get_token"), sim::Response::json(Json{{"status", "expired"}}));
        } else if (script == QLatin1String("stall")) {
            relay.answerOnce("GET", QStringLiteral("/get_token"), sim::Response::stall());
        } else if (script == QLatin1String("html")) {
            relay.answerOnce("GET", QStringLiteral("/get_token"),
                             sim::Response::text("<html></html>", 200, QByteArrayLiteral("text/html")));
        } else if (script == QLatin1String("down")) {
            relay.close();
        }
        f.click("googleButton");
        // The 30 rounds of "never" and the time-out of "stall" must both fit into 5 seconds, so
        // the test has to run with short poll gaps and time-outs.
        if (snack.isEmpty())
            QTRY_COMPARE(f.snacks.size(), 1);
        else
            QTRY_COMPARE_WITH_TIMEOUT(f.snacks, QStringList{snack}, 5000);
        QVERIFY(f.snacks.front().startsWith(QStringLiteral("Login failed: ")));
        // The fetched number hides the method of the same name, so the method is reached through
        // this.
        QCOMPARE(this->polls("/get_token"), polls);
        // Nothing touched the form, nothing signed in.
        QVERIFY(f.edit("loginUsername")->text().isEmpty());
        QCOMPARE(f.accountRequests().size(), std::size_t(0));
    }

    void googleOpensOnlyHttps_data()
    {
        QTest::addColumn<QString>("authUrl");
        QTest::newRow("http") << QStringLiteral("http://127.0.0.1:1/provider");
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd");
        QTest::newRow("another scheme") << QStringLiteral("quorvel-helper://run");
        // The scheme is right but the host is empty, so a check of the scheme alone would let this
        // one through.
        QTest::newRow("no host") << QStringLiteral("https:///path");
        // A null string, not just an empty one: the test then leaves authUrl out of the answer.
        QTest::newRow("absent") << QString();
    }
    void googleOpensOnlyHttps()
    {
        QFETCH(QString, authUrl);
        // The state is present in each row, so the address is the one thing that can cause the
        // refusal.
        Json answer = Json{{"state", "s-1"}};
        if (!authUrl.isNull())
            answer["authUrl"] = ss(authUrl);
        f.sim().googleRelay().answerOnce("GET", QStringLiteral("/auth_url"), sim::Response::json(answer));
        f.click("googleButton");
        QTRY_COMPARE(f.snacks, QStringList{QStringLiteral("Login failed: Exception: Could not launch browser")});
        QVERIFY(f.launcher()->opened.isEmpty());
        // The refusal ends the sign-in before the first poll, not after a round of waiting.
        QCOMPARE(polls("/get_token"), 0);
    }

    void googleOkWithoutAccountEndsQuietly()
    {
        // The status says ok but there is a name and no password. The client must take this as the
        // end, without another poll, a message or a half-filled form.
        f.sim().googleRelay().answerOnce("GET", QStringLiteral("/get_token"),
                                         sim::Response::json(Json{{"status", "ok"}, {"username", "only-a-name"}}));
        f.click("googleButton");
        QTRY_COMPARE(polls("/get_token"), 1);
        // The poll is counted when the relay sees it, before the client has dealt with the answer.
        // The quiet time lets a wrong snack bar or request appear before its absence is checked.
        testsupport::expectQuietFor(100ms);
        QVERIFY(f.snacks.isEmpty());
        QVERIFY(f.edit("loginUsername")->text().isEmpty());
        QCOMPARE(f.accountRequests().size(), std::size_t(0));
    }

    void appleSignsIn()
    {
        f.launcher()->loadPages = true;
        // The first poll comes before the provider's page is done.
        f.sim().appleRelay().answerOnce("GET", QStringLiteral("/token"), sim::Response::json(Json::object(), 404));
        f.click("appleButton");
        QTRY_VERIFY(loggedIn());
        QVERIFY(f.printed().contains(QStringLiteral("Running on macOS")));
        QCOMPARE(f.launcher()->opened.size(), 1);
        // Apple's page goes to the in-app web view, while Google's goes to the browser.
        QCOMPARE(f.launcher()->opened[0].where, platform::FakeUrlLauncher::Where::webView);
        // The simulated authorisation page checked the query, its order included.
        QCOMPARE(relays().appleQueryError, QString());
        QCOMPARE(relays().appleQueries.size(), 1);
        const QString state =
            QUrlQuery(QString::fromUtf8(relays().appleQueries[0])).queryItemValue(QStringLiteral("state"));
        // The state is the one part taken from the query under test, so its form is checked
        // separately in the next line. The relay's address is passed in because redirect_uri
        // contains it.
        QCOMPARE(relays().appleQueries[0], sim::expectedAppleQuery(f.sim().appleRelay().url(), state));
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9]{19,}$")).match(state).hasMatch());
        QCOMPARE(f.edit("loginUsername")->text(), relays().apple.username);
        QCOMPARE(f.edit("loginPassword")->text(), relays().apple.password);
        const QStringList lines = f.printed();
        // The fragment stops before the number. The first poll is scripted to find nothing, and
        // how many more follow depends on when the page is done.
        QVERIFY(countLines(lines, QStringLiteral("76: Desktop login OK! attempts ")) == 1);
        // The "json=" line shows the account without its password.
        QStringList json = lines.filter(QStringLiteral("✅ json= "));
        QCOMPARE(json.size(), 1);
        // The username proves that this line really shows the account. Then even the word
        // "password" must be absent, not just its value.
        QVERIFY(json[0].contains(relays().apple.username));
        QVERIFY(!json[0].contains(QStringLiteral("password")));
    }

    void appleAnswerPrintsNoSecret()
    {
        // The answer has a username, a password and a token but no e-mail address, so it is not
        // accepted, and the polling goes on until the attempts run out.
        const QString token = QStringLiteral("relay-token-SECRET-77");
        // Listed before the click, so the final scan looks for the token in the rest of the output
        // too.
        f.secrets << token;
        f.sim().appleRelay().answerAlways(
            "GET", QStringLiteral("/token"),
            sim::Response::json(
                Json{{"username", "x"}, {"password", ss(relays().apple.password)}, {"token", ss(token)}}));
        f.click("appleButton");
        QTRY_COMPARE_WITH_TIMEOUT(f.snacks, QStringList{QStringLiteral("500: Login timed out or failed.")}, 5000);
        const QStringList json = f.printed().filter(QStringLiteral("✅ json= "));
        // Without this check, a run that printed no such line would pass the next one.
        QVERIFY(!json.isEmpty());
        QVERIFY(!json.join(QLatin1Char('\n')).contains(token));
    }

    void appleStateIsNewEachTime()
    {
        f.launcher()->opens = true;
        // An error to each poll keeps both sign-ins from finishing well, so each runs out of
        // attempts and leaves its own snack bar.
        f.sim().appleRelay().answerAlways("GET", QStringLiteral("/token"),
                                          sim::Response::json(Json{{"status", "nope"}}, 500));
        // Pressed twice without waiting, so two sign-ins overlap, and the second must not reuse
        // the first one's state.
        f.click("appleButton");
        f.click("appleButton");
        QTRY_COMPARE(f.launcher()->opened.size(), 2);
        QStringList states;
        for (const auto &opened : f.launcher()->opened)
            states << QUrlQuery(opened.url).queryItemValue(QStringLiteral("state"));
        // No page is loaded here, so the relay may not know these states and cleanup() could not
        // collect them.
        f.secrets << states;
        QVERIFY(states[0] != states[1]);
        for (const QString &s : states)
            QVERIFY(QRegularExpression(QStringLiteral("^[0-9]{19,}$")).match(s).hasMatch());
        // Waits for both sign-ins to end, so that no polling runs on into cleanup().
        QTRY_COMPARE_WITH_TIMEOUT(f.snacks.size(), 2, 5000);
    }

    void appleNotFoundEveryTime()
    {
        f.click("appleButton");
        QTRY_COMPARE_WITH_TIMEOUT(f.snacks, QStringList{QStringLiteral("500: Login timed out or failed.")}, 5000);
        QCOMPARE(polls("/token"), 15);
        const QStringList lines = f.printed();
        QCOMPARE(countLines(lines, QStringLiteral("🔴 1763: response.statusCode != 200!!! attempts ")), 15);
        // The attempts are counted from 0, so the fifteenth and last poll prints 14.
        QVERIFY(lines.contains(QStringLiteral("🔴 1763: response.statusCode != 200!!! attempts 14")));
        QCOMPARE(countLines(lines, QStringLiteral("✅ 1732: response.statusCode [404]")), 15);
    }

    void appleWithoutEmailKeepsPolling()
    {
        // Status 200 with a field missing counts as "not yet", the same as a 404: the client polls
        // all 15 times and does not sign in with the incomplete account.
        f.sim().appleRelay().answerAlways(
            "GET", QStringLiteral("/token"),
            sim::Response::json(Json{{"username", "x"}, {"password", ss(relays().apple.password)}}));
        f.click("appleButton");
        QTRY_COMPARE_WITH_TIMEOUT(f.snacks, QStringList{QStringLiteral("500: Login timed out or failed.")}, 5000);
        QCOMPARE(polls("/token"), 15);
        QCOMPARE(countLines(f.printed(), QStringLiteral("⏳ Waiting for token... [200] attempts ")), 15);
        QCOMPARE(f.accountRequests().size(), std::size_t(0));
    }

    void applePollingError_data()
    {
        QTest::addColumn<QString>("script");
        QTest::newRow("no JSON") << QStringLiteral("html");
        // This parses as JSON but is the array [1, 2], so it has no fields to look up and needs a
        // check of its own.
        QTest::newRow("not a map") << QStringLiteral("list");
        QTest::newRow("stall") << QStringLiteral("stall");
    }
    void applePollingError()
    {
        QFETCH(QString, script);
        sim::HttpsServer &relay = f.sim().appleRelay();
        // A 404 is ordinary waiting. It puts the bad answer in the second poll, whose attempt
        // number is 1, and shows that polling was under way before the error.
        relay.answerOnce("GET", QStringLiteral("/token"), sim::Response::json(Json::object(), 404));
        if (script == QLatin1String("html"))
            relay.answerOnce("GET", QStringLiteral("/token"), sim::Response::text("<html>", 200, "text/html"));
        else if (script == QLatin1String("list"))
            relay.answerOnce("GET", QStringLiteral("/token"), sim::Response::json(Json::array({1, 2})));
        else
            relay.answerOnce("GET", QStringLiteral("/token"), sim::Response::stall());
        f.click("appleButton");
        QTRY_COMPARE_WITH_TIMEOUT(f.snacks, QStringList{QStringLiteral("500: Polling error")}, 5000);
        // A broken answer ends the polling at once: 2 requests, where a 404 each time would lead
        // to 15.
        QCOMPARE(polls("/token"), 2);
        QVERIFY(
            f.printed().filter(QStringLiteral("🔴 Polling error: ")).first().endsWith(QStringLiteral(" attempts 1")));
    }

    void appleCannotOpen()
    {
        f.launcher()->canOpen = false;
        f.click("appleButton");
        // The page asks whether the address can be opened before it opens it. This entry marks the
        // moment after which nothing more may happen.
        QTRY_COMPARE(f.launcher()->asked.size(), 1);
        testsupport::expectQuietFor(100ms);
        QVERIFY(f.launcher()->opened.isEmpty());
        QCOMPARE(polls("/token"), 0);
        // The refusal is silent here, unlike Google's, which shows "Could not launch browser".
        QVERIFY(f.snacks.isEmpty());
    }
};

QUORVEL_TEST_MAIN(TestSigninRelays)
#include "tst_signin_relays.moc"
