// Redirects of the API requests, against the simulator: one to another
// scheme, host or port is never followed (what the request carried stays
// with the server that was asked), one on the same server is.
#include "app/globals/common.h"
#include "app/globals/globals.h"
#include "app/main.h"
#include "base/console.h"
#include "base/endpoints.h"
#include "sim/core/simulator.h"
#include "tests/session/session_support.h"
#include "tests/support/loopback.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QTemporaryDir>

#include <memory>

namespace {

// The name under which the second server is added and later looked up in the request log; both
// uses must agree, or a count of zero would prove nothing.
const QString elsewhere = QStringLiteral("elsewhere");

} // namespace

class TestRedirects final : public QObject {
    Q_OBJECT
private:
    // Declared before the simulator, so it is destroyed after it if both are still held at the
    // end.
    std::unique_ptr<QTemporaryDir> _state;
    std::unique_ptr<sim::Simulator> _sim;

    // A server the redirects point to: another port of the API's address,
    // or another loopback address.
    sim::HttpsServer *startElsewhere(bool otherHost)
    {
        // Adding a server can give null, so it is tried up to 20 times, with a newly drawn address
        // each time when another host is wanted. The caller must check for null, the result when
        // every try failed.
        for (int attempt = 0; attempt < 20; ++attempt) {
            const QHostAddress address(otherHost ? testsupport::randomLoopbackAddress()
                                                 : QUrl(_sim->api().url()).host());
            if (sim::HttpsServer *server = _sim->addServer(elsewhere, address))
                return server;
        }
        return nullptr;
    }

private Q_SLOTS:
    // The simulator has to be started before the client is configured for it. A failed QVERIFY
    // here ends init, and Qt Test then does not run the test function.
    void init()
    {
        _state = std::make_unique<QTemporaryDir>();
        _sim = std::make_unique<sim::Simulator>();
        QVERIFY(_sim->start());
        QVERIFY(_sim->configureClient(_state->path()));
        Globals::resetForTests();
        sessiontest::FakePlatform::install();
    }
    void cleanup() { _sim.reset(); }

    // Statuses 307 and 308 make a client repeat the same method and body, so a followed sign-in
    // would carry the password to the other server. The app start is a GET and is tried with 302.
    void crossOriginIsNotFollowed_data()
    {
        QTest::addColumn<QString>("request"); // signIn, appStart, joins
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("otherHost");
        QTest::newRow("sign-in 307, other port") << "signIn" << 307 << false;
        QTest::newRow("sign-in 308, other host") << "signIn" << 308 << true;
        QTest::newRow("sign-in 307, other host") << "signIn" << 307 << true;
        QTest::newRow("app start 302, other port") << "appStart" << 302 << false;
        QTest::newRow("app start 302, other host") << "appStart" << 302 << true;
        QTest::newRow("joins list 302, other host") << "joins" << 302 << true;
        QTest::newRow("joins list 307, other port") << "joins" << 307 << false;
    }
    void crossOriginIsNotFollowed()
    {
        QFETCH(QString, request);
        QFETCH(int, status);
        QFETCH(bool, otherHost);
        sim::HttpsServer *other = startElsewhere(otherHost);
        QVERIFY(other);
        // The other server would answer everything as a success.
        for (const char *method : {"GET", "POST"})
            other->answerAlways(method, QStringLiteral("/api/*"),
                                sim::Response::json({{"intro_title", "taken"}, {"sessionId", "taken"}}));
        // Method and path must match what the client really sends, since the redirect is set up
        // for exactly this pair.
        const QByteArray method = request == QLatin1String("appStart") ? "GET" : "POST";
        const QString path = request == QLatin1String("signIn")     ? QStringLiteral("/api/account")
                             : request == QLatin1String("appStart") ? QStringLiteral("/api/appstart")
                                                                    : QStringLiteral("/api/myphone");
        _sim->api().answerAlways(method, path,
                                 sim::Response::empty(status).withHeader("Location", (other->url() + path).toLatin1()));
        // A marker value: had the redirect been followed, the other server's "taken" could replace
        // it.
        Globals::introTitle = QStringLiteral("kept");

        console::Capture capture;
        // A refused redirect shows differently by layer: sign-in returns a result with status 500
        // and no data, app start finishes and leaves the title alone, and the plain API call
        // throws TransportError.
        if (request == QLatin1String("signIn")) {
            const Json result = testsupport::await(
                Globals::authenticate(QStringLiteral("demo"), QStringLiteral("pw-not-sent"), QStringLiteral("demo")),
                "the redirected sign-in");
            QCOMPARE(common::statusOf(result), 500);
            QVERIFY(!result.contains("data"));
        } else if (request == QLatin1String("appStart")) {
            testsupport::await(_loadAppInit(), "the redirected app start data");
            QCOMPARE(Globals::introTitle, QStringLiteral("kept"));
        } else {
            QVERIFY_THROWS_EXCEPTION(
                common::TransportError,
                testsupport::await(common::httpApi(QStringLiteral("myphone"), Json{{"action", "GET_MYSIP_JOINS"}}),
                                   "the redirected joins list"));
        }
        // Zero requests at the other server is the central check. Exactly one at the API shows
        // that the request was really sent and that the refusal caused no retry.
        QCOMPARE(_sim->log().count(elsewhere), 0);
        QCOMPARE(_sim->log().count(sim::servers::api, path), 1);
        // The joins call reports its failure by throwing, so the logged notice is looked for only
        // in the other two cases.
        if (request != QLatin1String("joins")) {
            const QString word = QStringLiteral("redirected to another server (") + QUrl(other->url()).toString() +
                                 QStringLiteral("), not followed");
            QVERIFY2(capture.contains(word), qPrintable(capture.text()));
        }
        QVERIFY(!capture.text().contains(QStringLiteral("pw-not-sent")));
    }

    // A redirect on the same server is still taken, the body sent again.
    void sameOriginIsFollowed()
    {
        // The first answer redirects with 307 and the second serves the new path, each a single
        // time. The location has the API's own scheme, host and port and differs only in its path.
        _sim->api().answerOnce(
            "POST", QStringLiteral("/api/myphone"),
            sim::Response::empty(307).withHeader("Location", (_sim->api().url() + "/api/moved").toLatin1()));
        _sim->api().answerOnce("POST", QStringLiteral("/api/moved"), sim::Response::json({{"moved", true}}));
        const Json result = testsupport::await(
            common::httpApi(QStringLiteral("myphone"), Json{{"action", "GET_MYSIP_JOINS"}}), "the moved request");
        QCOMPARE(common::statusOf(result), 200);
        QCOMPARE(result["data"].value("moved", false), true);
        const auto moved = _sim->log().matching(sim::servers::api, QStringLiteral("/api/moved"), "POST");
        QCOMPARE(int(moved.size()), 1);
        // Finding the action in the second request proves that the body was sent again, not just
        // the address followed. The size check above returns on a mismatch, so front() is not
        // reached on an empty list.
        QCOMPARE(moved.front().json().value("action", std::string()), std::string("GET_MYSIP_JOINS"));
    }
};

QUORVEL_TEST_MAIN(TestRedirects)
#include "tst_redirects.moc"
