// Joining PBX servers against two simulated PBX servers and the central API, over real TLS.
#include "app/globals/bus_message.h"
#include "app/globals/common.h"
#include "app/globals/globals.h"
#include "app/globals/logger.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/models/sip/sipModel.h"
#include "base/console.h"
#include "platform/prefs/fake_preferences.h"
#include "sim/central/myphone_joins.h"
#include "tests/joins/joinTestSupport.h"
#include "tests/joins/pbxFixture.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QCoro/QCoroTask>

using namespace std::chrono_literals;

namespace {

// The returned pointer and the entry in Globals::sip_joins share one object, so a test can see on
// it what code that looks the join up by host has changed.
std::shared_ptr<SipJoinModel> addJoin(const QString &host, const QString &status = QStringLiteral("APPROVED"))
{
    auto join = std::make_shared<SipJoinModel>(host, status);
    Globals::sip_joins.insert(host, join);
    return join;
}

} // namespace

// Every test function and data row gets its own fixture with the simulated PBX servers a and b and
// the central API. A test sets up the server's answer, awaits a call of the app, then checks the
// join, the global accounts, the console and the log of requests.
class TestJoinFlow final : public QObject {
    Q_OBJECT

    std::unique_ptr<jointest::PbxFixture> _f;

    // The state belongs to the fixture's simulator, so the reference must not be kept beyond
    // cleanup().
    sim::MyPhoneJoins &central() { return _f->sim->state<sim::MyPhoneJoins>(); }

private Q_SLOTS:
    void init()
    {
        _f = std::make_unique<jointest::PbxFixture>();
        QVERIFY(_f->start());
    }

    void cleanup()
    {
        // The problems are read while the fixture still exists, and the fixture is destroyed
        // before the check, because a failing QVERIFY2 returns at once and would leave the old
        // servers alive while init() builds the next fixture.
        const QString problems = _f->problems();
        _f.reset();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    // What went over the wire is the known enciphered text, and the server reads it back.
    void envelopeOnTheWire()
    {
        // The known-answer texts of the cipher's own test (20 characters: the first 16 count).
        _f->a->kivKey = QStringLiteral("0123456789abcdefWXYZ");
        _f->a->kivIv = QStringLiteral("fedcba9876543210");
        auto join = addJoin(_f->a->host());
        // This test does not call join(), so the keys are put on the join by hand. They must equal
        // the server's, or it could not read the request.
        join->kiv_key = _f->a->kivKey;
        join->kiv_iv = _f->a->kivIv;
        _f->a->extensions = {{{"number", "101"}, {"name", "Front desk"}, {"status", "Reachable"}}};

        const auto exten = testsupport::await(join->getExten(QStringLiteral("101")), "the extension 101");
        QVERIFY(exten);
        QCOMPARE(exten->name, QStringLiteral("Front desk"));
        QVERIFY(exten->isReachable());

        const auto sent = _f->sim->log().matching(_f->a->host(), QStringLiteral("/api"), "POST");
        QCOMPARE(sent.size(), 1u);
        // The comparison is byte for byte, so the order and spacing of the JSON inside the
        // envelope count as well: the text is that of {"type":"GET_EXTENSION","exten":"101"}.
        QCOMPARE(sent[0].body,
                 QByteArray(R"({"data":"DnUqCddueedX88S/JzPf7HB5fktWWNOzmfiaMiw3So1EZl5tBIxV3ZaHaEMkhyba"})"));
        QCOMPARE(sent[0].header("Content-Type"), QByteArray("application/json; charset=UTF-8"));
        QCOMPARE(_f->a->receivedOfType(QStringLiteral("GET_EXTENSION")).size(), 1u);

        // A 15-character key: no request, "419: ex=", none.
        join->kiv_key = _f->a->kivKey.left(15);
        QVERIFY(!testsupport::await(join->getExten(QStringLiteral("101")), "the extension 101 from a refusing server"));
        QVERIFY(_f->console.contains(QStringLiteral("419: ex=")));
        // Still the one request from before, so the short key stopped the call before anything was
        // sent.
        QCOMPARE(_f->sim->log().count(_f->a->host(), QStringLiteral("/api")), 1);
    }

    // The full join: ping, keys from the central API, "/join" 200 with accounts.
    void joinHandsOutAccounts()
    {
        // The join starts with an empty status, so the "APPROVED" checked below must come from the
        // join itself.
        auto join = addJoin(_f->a->host(), QString());
        const int result = testsupport::await(join->join(QStringLiteral("from test:"), true), "the join");
        QCOMPARE(result, 200);
        QCOMPARE(join->status, QStringLiteral("APPROVED"));
        QVERIFY(join->connected);
        QVERIFY(join->pingOK);
        QCOMPARE(join->roleId, QStringLiteral("employee"));
        QCOMPARE(join->myQvUser.roleid, QStringLiteral("employee"));
        QCOMPARE(join->kiv_key, _f->a->kivKey);
        QCOMPARE(join->apikey, _f->a->apiKey);
        QCOMPARE(jointest::accountsOf(_f->a->host()), (QStringList{"101", "102"}));

        const auto requests = _f->a->receivedOfType(QStringLiteral("join"));
        QCOMPARE(requests.size(), 1u);
        // Both sides are compared as dumped text, where a string keeps its quotes, so a value of
        // another JSON type would not match.
        QCOMPARE(dumpJson(requests[0]["username"]), dumpJson(Json("ann")));
        QCOMPARE(dumpJson(requests[0]["email"]), dumpJson(Json("ann@example.test")));
        QCOMPARE(dumpJson(requests[0]["device_token"]), dumpJson(Json("push-SECRET-0815")));
        QCOMPARE(dumpJson(requests[0]["sessionid"]), dumpJson(Json("session-SECRET-4711")));
        QCOMPARE(_f->sim->log().count(_f->a->host(), QStringLiteral("/api"), "POST"), 1); // the ping

        // Stored without secrets and reported with them.
        QVERIFY(!_f->fake().plain.value(QStringLiteral("sip_joins")).contains(QLatin1String("SECRET")));
        // The check of the plain store would also pass if nothing had been saved; this entry, kept
        // under the host, shows that the secrets went to the other store.
        QVERIFY(_f->fake().secrets.contains(QStringLiteral("sip_joins/") + _f->a->host()));
        QCOMPARE(central().reports.size(), 1u);
        QCOMPARE(dumpJson(central().reports[0][ss(_f->a->host())]["status"]), QByteArray("\"APPROVED\""));
        QVERIFY(_f->console.contains(QStringLiteral("sip joins status updated on the server.")));

        // Joining again makes no second copy of an account; a new one is added.
        _f->a->accounts.push_back(jointest::PbxFixture::accounts(_f->a->host(), 103, 1)[0]);
        QCOMPARE(testsupport::await(join->join(QStringLiteral("again"), false), "the second join"), 200);
        // The server now hands out 101, 102 and 103 while the first two are already present, so
        // three accounts remain and not five.
        QCOMPARE(jointest::accountsOf(_f->a->host()), (QStringList{"101", "102", "103"}));
        // The keys are not fetched again.
        QCOMPARE(_f->sim->log().count(sim::servers::api, QStringLiteral("/api/myphone")), 3);
    }

    void joinAnswers_data()
    {
        QTest::addColumn<QString>("script"); // "201", "403", "http404", "malformed", "badaccount", "nodata", "stall"
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("status");  // the join's status afterwards
        QTest::addColumn<int>("accounts");    // B's accounts afterwards (three before)
        QTest::addColumn<QString>("printed"); // a console line that must be there
        // A 201 from the server still gives the caller 200; the difference shows in the accounts,
        // which go from three to none.
        QTest::newRow("201 drops the host's accounts") << "201" << 200 << "APPROVED" << 0 << "Join success!";
        // "Join success!" is expected although the result is 0, so that line shows that an answer
        // was read and not that the join was granted.
        QTest::newRow("refused") << "403" << 0 << "" << 3 << "Join success!";
        // The body of this answer says 200, but the HTTP status of 404 decides.
        QTest::newRow("HTTP 404") << "http404" << 0 << "" << 3 << "join().1: called";
        QTest::newRow("data is not a list") << "malformed" << 0 << "" << 3 << "419: ex=";
        QTest::newRow("account host is not a host name") << "badaccount" << 0 << "" << 3 << "419: ex=";
        QTest::newRow("not JSON") << "notjson" << 0 << "" << 3 << "419: ex=";
        // Without a data list the three accounts stay, unlike the 201 row, which removes them.
        QTest::newRow("no roleid, no data") << "nodata" << 200 << "APPROVED" << 3 << "Join success!";
        QTest::newRow("stall") << "stall" << 0 << "" << 3 << "join().1: called";
    }
    void joinAnswers()
    {
        QFETCH(QString, script);
        QFETCH(int, result);
        QFETCH(QString, status);
        QFETCH(int, accounts);
        QFETCH(QString, printed);

        auto join = addJoin(_f->b->host(), QString());
        // Three accounts of this host, numbered from 201, are there beforehand, so each row can
        // tell kept accounts from dropped ones.
        for (const Json &record : jointest::PbxFixture::accounts(_f->b->host(), 201, 3))
            Globals::sips.push_back(SipModel::fromJson(record));
        sim::HttpsServer &http = _f->b->http();
        // The first two scripts change the status code in the server's own join answer. The others
        // replace the answer to one POST of "/join", which leaves the ping before it untouched.
        if (script == QLatin1String("201"))
            _f->b->joinStatusCode = 201;
        else if (script == QLatin1String("403"))
            _f->b->joinStatusCode = 403;
        else if (script == QLatin1String("http404"))
            http.answerOnce("POST", QStringLiteral("/join"), sim::Response::json({{"statusCode", 200}}, 404));
        else if (script == QLatin1String("malformed"))
            http.answerOnce("POST", QStringLiteral("/join"), sim::Response::json({{"statusCode", 200}, {"data", "x"}}));
        else if (script == QLatin1String("badaccount"))
            http.answerOnce("POST", QStringLiteral("/join"),
                            sim::Response::json({{"statusCode", 200},
                                                 {"data", {{{"sip_server", "evil.example/x"}, {"auth_user", "1"}}}}}));
        else if (script == QLatin1String("notjson"))
            http.answerOnce("POST", QStringLiteral("/join"), sim::Response::text("<html>"));
        else if (script == QLatin1String("nodata"))
            http.answerOnce("POST", QStringLiteral("/join"), sim::Response::json({{"statusCode", 200}}));
        else if (script == QLatin1String("stall")) {
            // The shorter limit has to be in place before join() is called below; it lets the
            // stalled request end after 300 ms.
            common::pbxApiTimeout = 300ms;
            http.answerOnce("POST", QStringLiteral("/join"), sim::Response::stall());
        }

        // The reports are counted before the join so that the checks below measure what this join
        // alone adds.
        const auto reportsBefore = central().reports.size();
        QCOMPARE(
            testsupport::await(join->join(QStringLiteral("from test:"), false), "the join with the server's answer"),
            result);
        QCOMPARE(join->status, status);
        QCOMPARE(jointest::accountsOf(_f->b->host()).size(), accounts);
        QVERIFY2(_f->console.contains(printed), qPrintable(printed));
        if (script == QLatin1String("nodata")) {
            QCOMPARE(join->roleId, QStringLiteral("default"));
            QCOMPARE(central().reports.size(), reportsBefore + 1);
        } else {
            // Nothing but a full success is stored or reported.
            QCOMPARE(central().reports.size(), reportsBefore);
        }
        if (result == 0)
            QVERIFY(!join->connected);
        if (script == QLatin1String("stall")) {
            // The message may arrive after join() has returned, so this waits for it. A failure
            // returns here, which keeps the access to home[0] below within bounds.
            QTRY_COMPARE(_f->home.size(), 1);
            const BusMessage m = BusMessage::parse(_f->home[0]);
            QCOMPARE(m.action(), QStringLiteral("http_timeout"));
            QCOMPARE(m.value(QStringLiteral("func")), QStringLiteral("join()"));
            QCOMPARE(m.value(QStringLiteral("address")),
                     QStringLiteral("https://%1:%2/join").arg(_f->b->host()).arg(_f->port));
        }
    }

    void unreachableOrEmpty()
    {
        auto empty = SipJoinModel::init();
        QCOMPARE(
            testsupport::await(empty->join(QStringLiteral("nobody"), false), "the join of a server with no accounts"),
            0);
        // The count takes in all console lines since the fixture started, so this case has to come
        // first in the test.
        QCOMPARE(_f->console.lines().size(), 1);

        auto gone = addJoin(_f->unusedHost());
        // Set to true by hand so that the failed ping has something to clear; the check below
        // would otherwise prove nothing.
        gone->pingOK = true;
        QCOMPARE(testsupport::await(gone->join(QStringLiteral("x"), false), "the join of a host where nobody answers"),
                 0);
        QVERIFY(_f->console.contains(QStringLiteral("join().2 httpQvPing FALSE")));
        QVERIFY(!gone->pingOK);

        // Keys the central API cannot hand out: no join request.
        central().keysStatus = 500;
        auto a = addJoin(_f->a->host(), QString());
        QCOMPARE(testsupport::await(a->join(QStringLiteral("x"), false), "the join without keys from the central API"),
                 0);
        // Server a is running and could be joined, so the absence of a "/join" request comes from
        // the missing keys.
        QCOMPARE(_f->sim->log().count(_f->a->host(), QStringLiteral("/join")), 0);
    }

    void ping()
    {
        // httpQvPing() is given just a host, so its result reaches this join through
        // Globals::sip_joins.
        auto a = addJoin(_f->a->host());
        QVERIFY(testsupport::await(common::httpQvPing(_f->a->host()), "the ping"));
        QVERIFY(a->pingOK);
        _f->a->http().answerOnce("POST", QStringLiteral("/api"), sim::Response::empty(404));
        QVERIFY(!testsupport::await(common::httpQvPing(_f->a->host()), "the refused ping"));
        QVERIFY(!a->pingOK);

        // No request at all for an empty host or while offline; pingOK stays.
        const int before = _f->sim->log().count(_f->a->host());
        // The refused ping left this false. With true, a call that gives up early but still clears
        // the flag would be noticed.
        a->pingOK = true;
        QVERIFY(!testsupport::await(common::httpQvPing(QString()), "the ping of an empty host"));
        Globals::connectivityResult = platform::ConnectivityResult::none;
        QVERIFY(!testsupport::await(common::httpQvPing(_f->a->host()), "the ping while offline"));
        // The offline state is global and must be lifted before the last ping of this test, which
        // has to succeed.
        Globals::connectivityResult.reset();
        QVERIFY(a->pingOK);
        // Counted over all paths of the host, so a request to any other address on it would show
        // too.
        QCOMPARE(_f->sim->log().count(_f->a->host()), before);

        // A host that is not a host name is never asked.
        QVERIFY(!testsupport::await(common::httpQvPing(QStringLiteral("127.0.0.1/x")), "the ping of a bad host name"));
        QVERIFY(_f->console.contains(QStringLiteral("399.2: ex=")));
        // A ping of a host that no join has changes no join.
        QVERIFY(testsupport::await(common::httpQvPing(_f->b->host()), "the ping of a host no join has"));
        // The single entry is server a's join; looking up b must not insert an entry for it.
        QCOMPARE(Globals::sip_joins.size(), 1u);
    }
};

QUORVEL_TEST_MAIN(TestJoinFlow)
#include "tst_join_flow.moc"
