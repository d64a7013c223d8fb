// The central API client, the app-start call, sign-in, restore and logout,
// and the incoming-call acknowledgement, against the simulator over real TLS.
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/common.h"
#include "app/globals/globals.h"
#include "app/globals/logger.h"
#include "app/handlers/notification_handler.h"
#include "app/main.h"
#include "app/models/deviceModel.h"
#include "app/models/loginModel.h"
#include "app/models/sessionModel.h"
#include "app/myHomePage.h"
#include "base/console.h"
#include "base/endpoints.h"
#include "platform/callbridge/fake_call_bridge.h"
#include "platform/network/fake_network.h"
#include "platform/prefs/fake_preferences.h"
#include "platform/push/fake_push.h"
#include "sim/central/accounts.h"
#include "sim/core/simulator.h"
#include "tests/session/session_support.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

using namespace std::chrono_literals;
using sessiontest::indexOf;
using View = MyHomePage::View;

namespace {

// The keys come in the order they stand in the JSON, not sorted: callers expect "statusCode"
// before "data". The argument has to be an object, because the elements of a list have no keys.
QStringList keysOf(const Json &obj)
{
    QStringList keys;
    for (auto it = obj.begin(); it != obj.end(); ++it)
        keys << qs(it.key());
    return keys;
}

// A handle on the device's stores, which outlive one start of the app: each
// start registers its own handle on the same stores.
class StoreHandle final : public platform::Preferences {
public:
    // setPreferences() takes sole ownership of what it is given, so the store itself cannot be
    // handed over more than once. The handle is what gets replaced at the next start, while the
    // shared pointer keeps the store alive.
    explicit StoreHandle(std::shared_ptr<platform::Preferences> store) : _store(std::move(store)) {}
    std::optional<QString> getString(const QString &key) const override { return _store->getString(key); }
    void setString(const QString &key, const QString &value) override { _store->setString(key, value); }
    void remove(const QString &key) override { _store->remove(key); }
    QStringList keys() const override { return _store->keys(); }
    // Hands back the store's own task instead of awaiting it here, so the handle adds no step
    // between the caller and the store. The same goes for the other secret calls.
    QCoro::Task<std::optional<QString>> readSecret(QString key) override { return _store->readSecret(std::move(key)); }
    QCoro::Task<bool> writeSecret(QString key, QString value) override
    {
        return _store->writeSecret(std::move(key), std::move(value));
    }
    QCoro::Task<void> removeSecret(QString key) override { return _store->removeSecret(std::move(key)); }
    QCoro::Task<void> clear() override { return _store->clear(); }

private:
    std::shared_ptr<platform::Preferences> _store;
};

} // namespace

// Each test has a simulator of its own, and the client under test reaches it through real
// requests. A test therefore has two places to look: Globals for what the client kept, and the
// simulator's request log and account state for what the server saw.
class TestSessionSim final : public QObject {
    Q_OBJECT
private:
    // Receives the client configuration that init() writes. The directory is deleted with this
    // object, so the next test begins with an empty one.
    std::unique_ptr<QTemporaryDir> _state;
    std::unique_ptr<sim::Simulator> _sim;
    platform::FakePushClient *_push = nullptr;
    platform::FakeCallBridge *_bridge = nullptr;
    platform::FakeConnectivity *_net = nullptr;
    // Points at the in-memory store from installFakes(). Once a test has put a StoreHandle in its
    // place, the store in use is reached through Globals::prefs.
    platform::FakePreferences *_prefs = nullptr;

    // A reference to the simulator's live state, used both to prepare accounts and to see what a
    // request changed. It is good until cleanup() destroys the simulator.
    sim::CentralAccounts &accounts() { return _sim->state<sim::CentralAccounts>(); }

    void installFakes()
    {
        const auto fakes = sessiontest::FakePlatform::install();
        _push = fakes.push;
        _bridge = fakes.bridge;
        _net = fakes.net;
        _prefs = fakes.prefs;
    }

    // The next start of the app on this device: a fresh process state, and
    // the platform registered again, with the same push token, over the same
    // stores.
    void nextStart(const std::shared_ptr<platform::Preferences> &store)
    {
        // Copied first, because installFakes() points _push at a new client that knows nothing of
        // the old token.
        const std::optional<QString> token = _push->token;
        Globals::resetForTests();
        installFakes();
        _push->token = token;
        // Has to follow installFakes(), which registers an in-memory store of its own and would
        // otherwise take the place of this one.
        platform::setPreferences(std::make_unique<StoreHandle>(store));
    }
    // Sign-in, restore and logout share one path and differ only in the "action" of the body. A
    // body without an action counts as the empty text, so it matches none of them and does not
    // throw.
    std::vector<sim::Request> accountRequests(const char *action)
    {
        std::vector<sim::Request> out;
        for (const sim::Request &r : _sim->log().matching(sim::servers::api, QStringLiteral("/api/account"), "POST")) {
            if (r.json().value("action", std::string()) == action)
                out.push_back(r);
        }
        return out;
    }

    // What the sign-in page does with a successful answer.
    void signIn(const QString &user, const QString &password)
    {
        const Json result = testsupport::await(Globals::authenticate(user, password, user), "the sign-in");
        // In a helper, a failed QCOMPARE marks the test as failed but returns only from the
        // helper; the calling test carries on.
        QCOMPARE(common::statusOf(result), 200);
        const Json &data = result["data"];
        auto s = SessionModel::fromJson(data);
        // Stored first and made current afterwards, so the running app does not hold a session
        // that a restart would not find.
        testsupport::await(s->save(), "saving the session");
        Globals::session = s;
        Globals::login.username = user;
        Globals::login.password = password;
        Globals::login.loggedIn = true;
        const QString token = qs(data.value("logintoken", std::string()));
        // The login is written only when the server hands out a different token. After a fresh
        // start the token in memory is the empty one or the one restored from the store.
        if (token != Globals::login.logintoken) {
            Globals::login.logintoken = token;
            testsupport::await(Globals::login.saveToPreferences(), "saving the login");
        }
        // Comes last: the page picks the shell only if loggedIn and the session id are both set
        // when it handles this message.
        Globals::app().mainStreamController.post(busMessage(BusAction::main_loggedin));
    }

private Q_SLOTS:
    // The simulator runs and the client is configured for it before the globals are reset and the
    // fakes installed. A failed QVERIFY in init() makes Qt Test skip the test function, so no test
    // runs without its server.
    void init()
    {
        _state = std::make_unique<QTemporaryDir>();
        _sim = std::make_unique<sim::Simulator>();
        QVERIFY(_sim->start());
        QVERIFY(_sim->configureClient(_state->path()));
        Globals::resetForTests();
        installFakes();
    }

    // Qt Test calls this after a failed test too, so a simulator with unused prepared answers does
    // not reach the next one.
    void cleanup() { _sim.reset(); }

    void httpApiAnswers_data()
    {
        // The last two columns are independent. failedLine follows the status alone, and
        // decodeLine says whether the body could not be read as JSON. A 500 with a proper object
        // sets only the first, and a 200 with bare text only the second.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("failedLine");
        QTest::addColumn<bool>("decodeLine");
        QTest::newRow("200 object") << 200 << QByteArray(R"({"a":1})") << QByteArray(R"({"a":1})") << false << false;
        // A 304 carries no body on the wire; it is still no failure.
        QTest::newRow("304 is no failure") << 304 << QByteArray() << QByteArray("{}") << false << true;
        QTest::newRow("500 object") << 500 << QByteArray(R"({"message":"x"})") << QByteArray(R"({"message":"x"})")
                                    << true << false;
        QTest::newRow("list") << 200 << QByteArray(R"([1,"b"])") << QByteArray(R"([1,"b"])") << false << false;
        QTest::newRow("bare text is not JSON") << 200 << QByteArray("OK") << QByteArray("{}") << false << true;
        // The error page of a gateway is not JSON, so both lines appear, yet the caller still gets
        // the true status and an empty object.
        QTest::newRow("html on 502") << 502 << QByteArray("<html>bad gateway</html>") << QByteArray("{}") << true
                                     << true;
        QTest::newRow("empty body") << 404 << QByteArray() << QByteArray("{}") << true << true;
        // null is valid JSON. It is passed on as null and not turned into an empty object, so a
        // caller cannot take "data" to be an object just because the status is 200.
        QTest::newRow("JSON null") << 200 << QByteArray("null") << QByteArray("null") << false << false;
        // Correct by the grammar, but nested far too deep to be walked by recursion. It has to end
        // like unreadable text, with empty data and the status kept.
        QTest::newRow("nested a million deep")
            << 200 << QByteArray(R"({"a":)") + QByteArray(1000000, '[') + QByteArray(1000000, ']') + "}"
            << QByteArray("{}") << false << true;
    }
    void httpApiAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, data);
        QFETCH(bool, failedLine);
        QFETCH(bool, decodeLine);
        // The prepared answer is used up by one request, so it has to be set before the call
        // below.
        _sim->api().answerOnce("POST", QStringLiteral("/api/myphone"),
                               sim::Response::bytes(body, "application/json", status));
        console::Capture capture;
        const Json result = testsupport::await(common::httpApi(QStringLiteral("myphone"), Json{{"action", "X"}}),
                                               "the API call's answer");
        QCOMPARE(common::statusOf(result), status);
        // Compared as text, so the expected column must be written in the compact form that
        // dumpJson() gives, without spaces.
        QCOMPARE(dumpJson(result["data"]), data);
        // Whatever the body was, the result has exactly these two keys, so callers can read both
        // without asking whether they exist.
        QCOMPARE(keysOf(result), (QStringList{"statusCode", "data"}));
        QCOMPARE(capture.contains(QStringLiteral("55: Failed httpApi()")), failedLine);
        QCOMPARE(capture.contains(QStringLiteral("54: Exception: ")), decodeLine);
        QCOMPARE(capture.lines().first(), QStringLiteral("commonn.httpApi(service: myphone"));
        // The closing line is printed on failures as well and carries the status the caller gets.
        QCOMPARE(capture.lines().last(), QStringLiteral("34: httpApi() ret = ") + QString::number(status));
    }

    // The body is the caller's map as JSON, and nothing of it is printed.
    void httpApiRequest()
    {
        // A marker that appears nowhere else, so that finding it on the console can only mean the
        // body was printed.
        Globals::session->sessionId = QStringLiteral("sid-not-printed");
        console::Capture capture;
        Json body = Json::object();
        body["action"] = "LOGOUT";
        body["session"] = Globals::session->toJson();
        testsupport::await(common::httpApi(QStringLiteral("account"), body), "the logout call");
        const auto requests = _sim->log().matching(sim::servers::api, QStringLiteral("/api/account"), "POST");
        QCOMPARE(int(requests.size()), 1);
        const sim::Request &r = requests.front();
        // The two keys arrive in the order they were put in, with nothing added by the client.
        QCOMPARE(keysOf(r.json()), (QStringList{"action", "session"}));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json; charset=UTF-8"));
        // The session travels inside the body, so the request needs no cookie.
        QVERIFY(!r.hasHeader("Cookie"));
        QVERIFY(!capture.text().contains(QStringLiteral("sid-not-printed")));
    }

    void httpApiTimeout()
    {
        // The client gives up at 300 ms and the answer comes at 700 ms. Returning in under 650 ms
        // therefore proves that the call did not wait for the server.
        common::httpApiTimeout = 300ms;
        _sim->api().answerOnce("POST", QStringLiteral("/api/myphone"),
                               sim::Response::json({{"late", true}}).after(700ms));
        QStringList home;
        auto sub = Globals::app().homeStreamController.listen([&](const QString &t) { home << t; });
        console::Capture capture;
        QElapsedTimer clock;
        clock.start();
        const Json result = testsupport::await(common::httpApi(QStringLiteral("myphone"), Json{{"action", "X"}}),
                                               "the API call that times out");
        QVERIFY(clock.elapsed() < 650);
        // A time-out is returned as a value, with status 500 and empty data. It is not thrown,
        // unlike a connection that fails.
        QCOMPARE(dumpJson(result), QByteArray(R"({"statusCode":500,"data":{}})"));
        QVERIFY(capture.contains(QStringLiteral("❌ common.httpApi error: timeout")));
        QVERIFY(capture.contains(QStringLiteral("55: Failed httpApi()")));
        // Roughly 300 ms have passed, so 800 more reach well beyond the 700 ms mark at which the
        // late answer is due.
        testsupport::expectQuietFor(800ms); // the late answer changes nothing
        // One time-out gives one message on the home stream; the late answer must not add a
        // second.
        QCOMPARE(home.size(), 1);
        const BusMessage m = BusMessage::parse(home.first());
        QCOMPARE(m.action(), QStringLiteral("http_timeout"));
        QCOMPARE(m.value(QStringLiteral("address")), Endpoints::api(QStringLiteral("/api/myphone")).toString());
        QCOMPARE(m.value(QStringLiteral("func")), QStringLiteral("httpAPi()"));
    }

    // No answer at all is an error for the caller, and the callers catch it.
    void httpApiTransportFailure()
    {
        // Closes only the API server, so the client has a valid address at which nothing accepts a
        // connection.
        _sim->api().close();
        QVERIFY_THROWS_EXCEPTION(common::TransportError,
                                 testsupport::await(common::httpApi(QStringLiteral("myphone"), Json{{"action", "X"}}),
                                                    "the API call to a closed server"));

        // No page has started in this test, so nothing has filled in the connectivity. Without a
        // connection authenticate() stops before sending, as the last part of this test shows, and
        // the failure would not be reached.
        Globals::connectivityResult = platform::ConnectivityResult::wifi;
        Globals::session->sessionId = QStringLiteral("sid");
        console::Capture capture;
        testsupport::await(Globals::httpLogout(), "the logout on a closed server");
        QVERIFY(capture.contains(QStringLiteral("httpLogout() error: ")));
        // The local session is dropped even though the server was never told.
        QCOMPARE(Globals::session->sessionId, QString());

        const Json result =
            testsupport::await(Globals::authenticate(QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("u")),
                               "the sign-in on a closed server");
        QCOMPARE(common::statusOf(result), 500);
        QVERIFY(result.contains("error"));
        // A sign-in that could not reach the server has "error" and no "data", so the status has
        // to be checked before "data" is read.
        QVERIFY(!result.contains("data"));
        QVERIFY(capture.contains(QStringLiteral("authenticate() error: ")));

        // Offline gives a third form, the status alone with neither "error" nor "data", because no
        // request is tried at all.
        Globals::connectivityResult = platform::ConnectivityResult::none;
        QCOMPARE(dumpJson(testsupport::await(
                     Globals::authenticate(QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("u")),
                     "the sign-in while offline")),
                 QByteArray(R"({"statusCode":500})"));
        QVERIFY(capture.contains(QStringLiteral("authenticate(). No connectivity!")));
    }

    // The placeholder servers are names under "invalid": a request to one
    // fails at once as a host not found, and no name lookup leaves the machine.
    void reservedNamesAreNeverLookedUp_data()
    {
        QTest::addColumn<QByteArray>("base");
        QTest::addColumn<QString>("host");
        // An empty base means that the variable is taken away, which leaves the client with its
        // built-in address.
        QTest::newRow("the placeholder") << QByteArray() << QStringLiteral("api.quorvel.invalid");
        // The message shows the host as the URL class holds it: lower case, with the final dot
        // kept and the port left out.
        QTest::newRow("upper case, final dot")
            << QByteArray("https://API.Example.INVALID.:8443") << QStringLiteral("api.example.invalid.");
    }
    void reservedNamesAreNeverLookedUp()
    {
        QFETCH(QByteArray, base);
        QFETCH(QString, host);
        const QByteArray kept = qgetenv("QUORVEL_API_URL");
        // The guard runs on every way out, including the early return of a failed check, so that
        // the address set for this test process is not lost to later tests.
        const auto restore = qScopeGuard([&] { qputenv("QUORVEL_API_URL", kept); });
        if (base.isEmpty())
            qunsetenv("QUORVEL_API_URL");
        else
            qputenv("QUORVEL_API_URL", base);
        // Caught by hand because the text of the exception matters here, not just its type. An
        // ordinary refused connection would throw the same type.
        try {
            testsupport::await(common::httpApi(QStringLiteral("myphone"), Json{{"action", "X"}}),
                               "the API call to a reserved name");
            QFAIL("the call to a reserved name succeeded");
        } catch (const common::TransportError &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Host %1 not found").arg(host));
        }
    }

    void authenticateAnswers_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        // 0 leaves the decision to the password. Any other value is the status the simulator
        // answers with, even though the password is right.
        QTest::addColumn<int>("refuse");
        QTest::addColumn<int>("status");
        QTest::newRow("signed in") << "ann"
                                   << "pw" << 0 << 200;
        QTest::newRow("by e-mail") << "ann@example.invalid"
                                   << "pw" << 0 << 200;
        // A wrong password comes back as 501, and 401 is kept for an address that still has to be
        // verified. Code that reads the status cannot take 401 to mean a bad password.
        QTest::newRow("wrong password") << "ann"
                                        << "nope" << 0 << 501;
        QTest::newRow("e-mail to verify") << "ann"
                                          << "pw" << 401 << 401;
        QTest::newRow("inactive") << "ann"
                                  << "pw" << 402 << 402;
    }
    void authenticateAnswers()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(int, refuse);
        QFETCH(int, status);
        // addAccount() returns a reference to the stored account, so the refusal is set on the one
        // the simulator will look up.
        accounts()
            .addAccount(QStringLiteral("ann"), QStringLiteral("pw"), QStringLiteral("ann@example.invalid"))
            .refuseWith = refuse;
        const Json result = testsupport::await(Globals::authenticate(user, password, user), "the refused sign-in");
        QCOMPARE(common::statusOf(result), status);
        // A refusal from the server still brings a "data" object, in contrast to a server that
        // could not be reached.
        QVERIFY(result["data"].is_object());
        const Json sent = accountRequests("authenticate").front().json();
        QCOMPARE(keysOf(sent), (QStringList{"action", "data"}));
        QCOMPARE(keysOf(sent["data"]), (QStringList{"user", "device", "qrjoins"}));
        // The token is promised only on success, so signIn() reads it with an empty default.
        if (status == 200)
            QVERIFY(result["data"].contains("logintoken"));
    }

    void authenticateEmptyBody()
    {
        // A 204 has no body to read. The sign-in passes the status on with an empty object and
        // does not treat it as an error.
        _sim->api().answerOnce("POST", QStringLiteral("/api/account"), sim::Response::empty(204));
        QCOMPARE(dumpJson(testsupport::await(
                     Globals::authenticate(QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("u")),
                     "the sign-in with an empty answer")),
                 QByteArray(R"({"statusCode":204,"data":{}})"));
    }

    void appStart_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("useApp");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("title");
        // Empty means that no particular console line is expected, and the check is skipped.
        QTest::addColumn<QString>("line");
        // The same two values appStart() puts into Globals before the call. A row that expects
        // them says that the answer left the field alone.
        const QString url0 = QStringLiteral("https://start.invalid/b");
        const QString title0 = QStringLiteral("before");
        QTest::newRow("all applied") << dumpJson(Json{{"booking_enabled", true},
                                                      {"booking_useweb", false},
                                                      {"booking_url", "https:"
                                                                      "//book.invalid/x"},
                                                      {"intro_title", "Hi"}})
                                     << true << true << "https://book.invalid/x"
                                     << "Hi"
                                     << "";
        // When "booking_useweb" is present it decides, and useApp becomes its opposite: "true"
        // gives false here although "booking_useapp" says true.
        QTest::newRow("useweb decides") << QByteArray(R"({"booking_useweb":"true","booking_useapp":true})") << false
                                        << false << url0 << title0 << "";
        QTest::newRow("useapp alone") << QByteArray(R"({"booking_useapp":1})") << false << true << url0 << title0 << "";
        // A null counts as absent, so "booking_useapp" is consulted just as if it stood alone.
        QTest::newRow("useapp beside null useweb") << QByteArray(R"({"booking_useweb":null,"booking_useapp":"true"})")
                                                   << false << true << url0 << title0 << "";
        // The accepted forms of yes are true, the number 1 and the text "true" in exactly this
        // spelling. The texts "1", "TRUE" and "yes" all count as no.
        QTest::newRow("enabled 1") << QByteArray(R"({"booking_enabled":1})") << true << false << url0 << title0 << "";
        QTest::newRow("enabled text true")
            << QByteArray(R"({"booking_enabled":"true"})") << true << false << url0 << title0 << "";
        QTest::newRow("enabled text 1") << QByteArray(R"({"booking_enabled":"1"})") << false << false << url0 << title0
                                        << "";
        QTest::newRow("enabled TRUE") << QByteArray(R"({"booking_enabled":"TRUE"})") << false << false << url0 << title0
                                      << "";
        QTest::newRow("enabled yes") << QByteArray(R"({"booking_enabled":"yes"})") << false << false << url0 << title0
                                     << "";
        QTest::newRow("enabled 0") << QByteArray(R"({"booking_enabled":0})") << false << false << url0 << title0 << "";
        // Readable JSON of the wrong shape gets a line of its own, apart from the one for text
        // that cannot be parsed.
        QTest::newRow("a list changes nothing")
            << QByteArray(R"([1,2])") << false << false << url0 << title0 << "AppInit unexpected JSON root: array";
        // The fields are applied one after another, and nothing is undone when one of them throws.
        // "booking_enabled" was already taken over when the number in "booking_url" stopped the
        // run, and "intro_title" behind it was not reached.
        QTest::newRow("url a number")
            << QByteArray(R"({"booking_enabled":true,"booking_useweb":true,"booking_url":5,"intro_title":"T"})") << true
            << false << url0 << title0 << "AppInit error: ";
        // An address that is refused is left out by itself, without an exception, so the title
        // after it is still applied.
        QTest::newRow("url not https") << dumpJson(Json{{"booking_url", "http:"
                                                                        "//book.invalid/x"},
                                                        {"intro_title", "T"}})
                                       << false << false << url0 << "T"
                                       << "AppInit booking_url ignored";
        QTest::newRow("url a script") << QByteArray(R"j({"booking_url":"javascript:alert(1)"})j") << false << false
                                      << url0 << title0 << "AppInit booking_url ignored";
        QTest::newRow("not JSON") << QByteArray("<html>") << false << false << url0 << title0 << "AppInit error: ";
    }
    void appStart()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, enabled);
        QFETCH(bool, useApp);
        QFETCH(QString, url);
        QFETCH(QString, title);
        QFETCH(QString, line);
        // Set to known values so that "unchanged" can be told from "applied".
        Globals::bookingEnabled = false;
        Globals::bookingUseApp = false;
        Globals::bookingUrl = QStringLiteral("https://start.invalid/b");
        Globals::introTitle = QStringLiteral("before");
        _sim->api().answerOnce("GET", QStringLiteral("/api/appstart"),
                               sim::Response::bytes(answer, "application/json"));
        console::Capture capture;
        testsupport::await(_loadAppInit(), "the app start data");
        QCOMPARE(Globals::bookingEnabled, enabled);
        QCOMPARE(Globals::bookingUseApp, useApp);
        QCOMPARE(Globals::bookingUrl, url);
        QCOMPARE(Globals::introTitle, title);
        if (!line.isEmpty())
            QVERIFY2(capture.contains(line), qPrintable(capture.text()));
        // The log belongs to this test's own simulator, so its first entry is the call made above.
        const sim::Request r = _sim->log().matching(sim::servers::api, QStringLiteral("/api/appstart")).front();
        QCOMPARE(r.header("Accept"), QByteArray("application/json"));
        QCOMPARE(r.header("User-Agent"), QByteArray("Quorvel/1.0 (Qt)"));
    }

    void appStartFailures()
    {
        Globals::introTitle = QStringLiteral("kept");
        console::Capture capture;
        // The body is valid and names a new title. The title must stay as it was, which shows that
        // the status is checked before the body is used.
        _sim->api().answerOnce("GET", QStringLiteral("/api/appstart"),
                               sim::Response::json({{"intro_title", "x"}}, 404));
        testsupport::await(_loadAppInit(), "the app start data's 404");
        QVERIFY2(capture.contains(QStringLiteral("AppStart non-200: 404 Not Found")), qPrintable(capture.text()));

        appStartTimeout = 300ms;
        // The server takes the request and never answers, so only the client's own limit can end
        // the wait. The bound of 2000 ms below leaves a slow machine plenty of room over the 300.
        _sim->api().answerOnce("GET", QStringLiteral("/api/appstart"), sim::Response::stall());
        QElapsedTimer clock;
        clock.start();
        testsupport::await(_loadAppInit(), "the stalled app start data");
        QVERIFY(clock.elapsed() < 2000);
        QVERIFY(capture.contains(QStringLiteral("AppInit timed out")));
        // Checked once at the end, so it covers both the 404 and the time-out.
        QCOMPARE(Globals::introTitle, QStringLiteral("kept"));
    }

    // A server that never answers the account calls cannot hold the start
    // or the sign-in: the calls give up, the stored session stays.
    void accountCallsGiveUp()
    {
        // The account calls have a limit of their own, separate from the one for httpApi().
        common::accountTimeout = 300ms;
        // Set for every request and not for one: the restore at the start and the sign-in further
        // down must both run into the silence.
        _sim->api().answerAlways("POST", QStringLiteral("/api/account"), sim::Response::stall());
        _prefs->secrets.insert(QStringLiteral("login"), QStringLiteral("tok"));
        _prefs->secrets.insert(
            QStringLiteral("session"),
            QStringLiteral(R"({"sessionId":"sid-held","expire":1,"user":{"username":"u"},"device":{"id":"d"}})"));
        console::Capture capture;
        MyHomePage page;
        // Ten times the limit of one call, and shorter than the default wait of QTRY_VERIFY, so a
        // start that hangs is noticed.
        QTRY_VERIFY_WITH_TIMEOUT(!page.starting, 3000);
        QVERIFY(capture.contains(QStringLiteral("exception: no answer within the time-out")));
        QCOMPARE(Globals::session->sessionId, QStringLiteral("sid-held"));
        Globals::app().mainStreamController.post(busMessage(BusAction::show_login));
        QTRY_COMPARE(page.currentView(), View::login);

        const Json result =
            testsupport::await(Globals::authenticate(QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("u")),
                               "the sign-in from the page");
        // For the account calls a time-out takes the error path of authenticate(), which is why it
        // shows up as that method's error line.
        QCOMPARE(common::statusOf(result), 500);
        QVERIFY(capture.contains(QStringLiteral("authenticate() error: no answer within the time-out")));
    }

    // A whole sign-in, restore and logout run: what each step must print,
    // store and show, and not one secret on the console, in the log or the
    // plain file.
    void signInRestoreLogout()
    {
        // The platform's real store instead of the fake, because this test reads the plain file on
        // disk. It is held here for the whole test, and each start gets a new handle on it.
        const std::shared_ptr<platform::Preferences> store = platform::createSystemPreferences();
        platform::setPreferences(std::make_unique<StoreHandle>(store));
        accounts().addAccount(QStringLiteral("ann"), QStringLiteral("pw-ann-5ecret"),
                              QStringLiteral("ann@example.invalid"));
        // Two numbers that look different in hexadecimal: the restore prints them as 0xa and 0xff,
        // and Globals keeps them as 10 and 255.
        accounts().bleScans = {10, 255};
        _push->token = QStringLiteral("push-token-5ecret");
        console::Capture capture;

        // The plain preferences file as it is on disk at each step.
        QByteArrayList plainTexts;
        // Opens the preferences file under the same names as the app and syncs it before reading
        // the raw bytes. A file that does not exist yet gives an empty text. The snapshots are
        // taken along the way, since a secret written early could be gone again by the end.
        const auto plainFile = [] {
            QSettings plain(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quorvel"),
                            QStringLiteral("preferences"));
            plain.sync();
            QFile file(plain.fileName());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };

        // First run: nothing stored; sign in.
        auto page = std::make_unique<MyHomePage>();
        QTRY_VERIFY(!page->starting);
        QCOMPARE(page->currentView(), View::welcome);
        signIn(QStringLiteral("ann"), QStringLiteral("pw-ann-5ecret"));
        QTRY_COMPARE(page->currentView(), View::shell);
        // Kept for two later checks: the restore must replace this id, and it must not turn up in
        // any output.
        const QString firstSession = Globals::session->sessionId;
        QVERIFY(firstSession.startsWith(QStringLiteral("s-")));
        plainTexts << plainFile();

        // Second run: the stored session is renewed and saved, the page still welcomes.
        page.reset();
        nextStart(store);
        // The capture covers all the runs, and the first start printed some of the same lines.
        // Only what comes after this point may count for the second.
        const int runStart = capture.lines().size();
        page = std::make_unique<MyHomePage>();
        QTRY_VERIFY(!page->starting);
        const QStringList lines = capture.lines().mid(runStart);
        int at = -1;
        for (const char *step :
             {"854.1: Globals.initApp() done...", "854.2: PushNotificationService().registerNotification() done...",
              "854.3: PushNotificationService().checkForInitialMessage() done...",
              "+++++321 Do authenticateWithSavedSession...", "Login success!", "Hex list: [0xa, 0xff]",
              "854.4: _loadSessionIfNeeded() done..."}) {
            // Searches from behind the last match, so each step has to come after the one before
            // it. A missing step gives -1, which is never above `at`.
            const int next = indexOf(lines, QString::fromLatin1(step), at + 1);
            QVERIFY2(next > at, step);
            at = next;
        }
        // Counts over the whole log: the first run had nothing stored and so made no such call.
        QCOMPARE(int(accountRequests("AUTH_WITH_SAVED_SESSION").size()), 1);
        const QString renewed = Globals::session->sessionId;
        QVERIFY(renewed != firstSession && renewed.startsWith(QStringLiteral("s-")));
        QCOMPARE(Globals::session->device, Globals::device);
        QVERIFY(!Globals::session->loaded);
        QCOMPARE(Globals::ble_scans, (std::vector<int>{10, 255}));
        // Looks into the store and not into memory, since the next run can only restore what was
        // written.
        QVERIFY(testsupport::await(Globals::prefs->readSecret(QStringLiteral("session")),
                                   "the renewed session in the store")
                    ->contains(renewed));
        QCOMPARE(page->currentView(), View::welcome);
        plainTexts << plainFile();
        // Shows that the snapshot really holds the app's settings. With an empty text, the search
        // for secrets at the end would prove nothing.
        QVERIFY(plainTexts.last().contains("device_uuid"));

        // Third run: the server refuses; the old session stays.
        page.reset();
        nextStart(store);
        // Spent on the restore call of this start, so the sign-in that follows is judged by the
        // account again.
        _sim->api().answerOnce("POST", QStringLiteral("/api/account"), sim::Response::json({{"message", "no"}}, 401));
        page = std::make_unique<MyHomePage>();
        QTRY_VERIFY(!page->starting);
        QVERIFY(capture.contains(QStringLiteral("329: AUTH_WITH_SAVED_SESSION result Login failed!")));
        QVERIFY(capture.contains(QStringLiteral("exception: 818: Login failed!")));
        // A refusal does not delete the stored session; the renewed id from the second run is
        // loaded and kept.
        QCOMPARE(Globals::session->sessionId, renewed);

        // Sign in again and log out: the user name stays, nothing else does.
        signIn(QStringLiteral("ann"), QStringLiteral("pw-ann-5ecret"));
        QTRY_COMPARE(page->currentView(), View::shell);
        // Read before the logout, which clears it, and needed to check what the server was told.
        const QString lastSession = Globals::session->sessionId;
        Globals::app().mainStreamController.post(busMessage(BusAction::main_logout));
        QTRY_COMPARE(page->currentView(), View::welcome);
        QTRY_COMPARE(Globals::login.username, QStringLiteral("ann"));
        const auto logouts = accountRequests("LOGOUT");
        QCOMPARE(int(logouts.size()), 1);
        QCOMPARE(qs(logouts.front().json()["session"]["sessionId"].get<std::string>()), lastSession);
        // The session is gone on the server too, not just on the device.
        QVERIFY(!accounts().sessions.contains(lastSession));
        QCOMPARE(Globals::session->sessionId, QString());
        QVERIFY(!Globals::login.loggedIn);
        QCOMPARE(Globals::login.password, QString());
        // The entry is still there with an empty text. The dereference relies on that, as a
        // removed entry would give no value.
        QCOMPARE(
            *testsupport::await(Globals::prefs->readSecret(QStringLiteral("login")), "the cleared login in the store"),
            QString());

        // The secrets of the run.
        QStringList secrets{QStringLiteral("pw-ann-5ecret"), QStringLiteral("push-token-5ecret"), firstSession, renewed,
                            lastSession};
        // The login tokens are taken from the server's side, because the client has already
        // cleared its own.
        for (const auto &a : accounts().accounts)
            secrets << a.logintoken;
        plainTexts << plainFile();
        // The line break between the snapshots keeps the end of one and the start of the next from
        // forming a false match.
        const QByteArray plainText = plainTexts.join('\n');
        QString logText;
        for (const LogsModel &entry : Logger::logs)
            logText += entry.message + QLatin1Char('\n');
        // Each secret is searched for in the three places where text is left behind: the console,
        // the plain file and the app's own log. The name of the failing secret is printed, which
        // is harmless as these values exist only in the test.
        for (const QString &secret : secrets) {
            QVERIFY2(!capture.text().contains(secret), qPrintable(secret));
            QVERIFY2(!plainText.contains(secret.toUtf8()), qPrintable(secret));
            QVERIFY2(!logText.contains(secret), qPrintable(secret));
        }
        page.reset();
    }

    // An incoming-call push shows the call, brings the window forward,
    // reports it as acknowledged one second later and ends the bridge's call.
    void incomingCallAcknowledged()
    {
        notification_handler::ackDelay = 1000ms;
        // No page starts in this test, so the store that the start would normally set is put in
        // place by hand.
        Globals::prefs = platform::preferences();
        Globals::session->sessionId = QStringLiteral("sid-call");
        // Started before the message is handled, so the measured time cannot come out shorter than
        // the delay itself.
        QElapsedTimer clock;
        clock.start();
        notification_handler::commonMessageHandler(platform::PushMessage{Json{{"service", "myphone"},
                                                                              {"action", "INCOMING_CALL"},
                                                                              {"uuid", "call-7"},
                                                                              {"fromNumber", "205"},
                                                                              {"fromName", "Bob"}}});
        QTRY_COMPARE(_bridge->calls.size(), 3);
        // Looked at as soon as the first three bridge calls are in, well inside the one-second
        // delay, so nothing may have been reported yet.
        QVERIFY(_sim->state<sim::CallKeepReports>().reports.empty());
        QTRY_COMPARE_WITH_TIMEOUT(_bridge->calls.size(), 4, 5000);
        QVERIFY(clock.elapsed() >= 1000);
        QCOMPARE(_bridge->calls.last(), QStringLiteral("end call-7"));
        const auto &reports = _sim->state<sim::CallKeepReports>().reports;
        // The report is already there when the fourth bridge call is seen, so the server hears of
        // the call before the bridge ends it.
        QCOMPARE(int(reports.size()), 1);
        QCOMPARE(dumpJson(reports.front()), QByteArray(R"({"uuid":"call-7","callkeep_acked":1,"callkeep_reject":0})"));
        const sim::Request r = _sim->log().matching(sim::servers::api, QStringLiteral("/api/myphone")).front();
        // The handler puts the current session into the request, and that is how the server can
        // tell who acknowledged.
        QVERIFY(r.json()["session"]["sessionId"] == "sid-call");
    }
};

QUORVEL_TEST_MAIN(TestSessionSim)
#include "tst_session_sim.moc"
