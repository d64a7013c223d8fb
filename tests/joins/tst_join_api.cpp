// The per-join requests, each deciphered and checked by a simulated PBX, and
// the account's phone contacts on the central API.
#include "app/globals/bus_message.h"
#include "app/globals/common.h"
#include "app/globals/globals.h"
#include "app/models/myContact/contactPhoneModel.h"
#include "app/models/sessionModel.h"
#include "app/models/sip/pbxRequest.h"
#include "app/models/sip/sipJoinModel.h"
#include "base/console.h"
#include "platform/prefs/fake_preferences.h"
#include "sim/central/myphone_joins.h"
#include "tests/joins/joinTestSupport.h"
#include "tests/joins/pbxFixture.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTask>

using namespace std::chrono_literals;

// Checks both ends of each exchange: what the app returns, prints and broadcasts, and what the
// simulated servers recorded. init() gives every test and every data row a new fixture and a join
// without keys; cleanup() fails the test when a secret has surfaced or an unexpected refusal is
// left. Tests that set kiv_key and kiv_iv themselves do so to have a request go out without a key
// fetch before it.
class TestJoinApi final : public QObject {
    Q_OBJECT

    std::unique_ptr<jointest::PbxFixture> _f;
    std::shared_ptr<SipJoinModel> _join;

private Q_SLOTS:
    void init()
    {
        _f = std::make_unique<jointest::PbxFixture>();
        QVERIFY(_f->start());
        // Keys are missing at first: the first request fetches them.
        _join = std::make_shared<SipJoinModel>(_f->a->host(), QStringLiteral("APPROVED"));
        // The map entry is needed for sending: a join not held under its own host name cannot
        // encipher a request, as timeoutAndMissingHost() shows.
        Globals::sip_joins.insert(_join->hostname, _join);
    }
    void cleanup()
    {
        // The problems are read while the simulator still exists but checked last, because a
        // failing QVERIFY2 returns at once and would skip the two resets.
        const QString problems = _f->problems();
        _join.reset();
        _f.reset();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    void directoryAndUsers()
    {
        // The second record has no "name", only a "displayname"; the check for "Bar" below shows
        // that the model falls back to it.
        _f->a->extensions = {{{"number", "101"}, {"name", "Desk"}}, {{"number", "102"}, {"displayname", "Bar"}}};
        _f->a->users = {{{"username", "bob"}, {"name", "Bob"}, {"missed", 2}, {"extens", {"101"}}}};

        const auto page = testsupport::await(_join->getMoreMyContactExtensions(), "the first page of the directory");
        QVERIFY(page);
        QCOMPARE(page->items.size(), 2u);
        QCOMPARE(page->items[1].name, QStringLiteral("Bar"));
        const auto users = testsupport::await(_join->getMoreUsers(), "the first page of users");
        QVERIFY(users);
        QCOMPARE(users->items.size(), 1u);
        // The server was given the extension as the plain text "101"; the parsed user offers it as
        // a record with a number.
        QCOMPARE(users->items[0].extens[0].number, QStringLiteral("101"));

        // One key fetch, then the join's own texts.
        QCOMPARE(_join->kiv_key, _f->a->kivKey);
        // Two requests have gone to the PBX by now, but the central API was asked once: the first
        // request left the keys in the join and the second used them again.
        QCOMPARE(_f->sim->log().count(sim::servers::api, QStringLiteral("/api/myphone")), 1);
        const auto more = _f->a->receivedOfType(QStringLiteral("MORE_USERS"));
        // Comparing the dumped text checks the order of the fields as well as their values. The
        // two requests also name the user differently, "me" here and "username" in the next one.
        QCOMPARE(QString::fromUtf8(dumpJson(more.at(0))),
                 QStringLiteral(R"({"type":"MORE_USERS","q":"","me":"ann","skip":0})"));
        QCOMPARE(QString::fromUtf8(dumpJson(_f->a->receivedOfType(QStringLiteral("MORE_MYCONTACT_EXTENSIONS")).at(0))),
                 QStringLiteral(R"({"type":"MORE_MYCONTACT_EXTENSIONS","q":"","skip":0,"username":"ann"})"));

        // Answers that are not a usable page give none.
        _f->a->http().answerOnce("POST", QStringLiteral("/api"),
                                 sim::Response::json({{"statusCode", 200}, {"data", {{"total", 1}}}}));
        QVERIFY(!testsupport::await(_join->getMoreUsers(), "the users past the last page"));
        // The canned page had a total but no records. The failure does not reach the caller as an
        // exception; it is printed under this tag and the result is empty.
        QVERIFY(_f->console.contains(QStringLiteral("419: ex=")));
    }

    void extensionLookup_data()
    {
        // Each row is one raw answer with its HTTP status, and whether the lookup may report an
        // extension for it. A rejected answer must end in an empty result, not in an exception.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("http");
        QTest::addColumn<bool>("found");
        QTest::newRow("found") << QByteArray(R"({"statusCode":200,"data":{"number":"101"}})") << 200 << true;
        QTest::newRow("data null") << QByteArray(R"({"statusCode":200,"data":null})") << 200 << false;
        QTest::newRow("status 500") << QByteArray(R"({"statusCode":500,"data":{"number":"101"}})") << 200 << false;
        // The status has to be the number 200; the text "200" is not converted.
        QTest::newRow("status as text") << QByteArray(R"({"statusCode":"200","data":{"number":"101"}})") << 200
                                        << false;
        // Here the status is fine but the extension number is a JSON number instead of text, so
        // the record itself is rejected.
        QTest::newRow("bad record") << QByteArray(R"({"statusCode":200,"data":{"number":101}})") << 200 << false;
        QTest::newRow("not JSON") << QByteArray("oops") << 200 << false;
        // Code that recursed once per bracket, while parsing or while destroying the value, could
        // exhaust the stack. The row demands an empty result and a process that survives.
        QTest::newRow("nested a million deep")
            << QByteArray(R"({"statusCode":200,"data":)") + QByteArray(1000000, '[') + QByteArray(1000000, ']') + "}"
            << 200 << false;
        // The body is the same as in the "found" row, so the HTTP status alone must make the
        // lookup fail.
        QTest::newRow("HTTP 500") << QByteArray(R"({"statusCode":200,"data":{"number":"101"}})") << 500 << false;
    }
    void extensionLookup()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, http);
        QFETCH(bool, found);
        // The canned answer replaces the PBX's own for one request, so the row decides the result
        // and not the server's directory.
        _f->a->http().answerOnce("POST", QStringLiteral("/api"),
                                 sim::Response::bytes(answer, "application/json", http));
        // The ping of key-less joins does not come first; the first /api request is the lookup.
        _join->kiv_key = _f->a->kivKey;
        _join->kiv_iv = _f->a->kivIv;
        const auto exten = testsupport::await(_join->getExten(QStringLiteral("101")), "the extension 101");
        QCOMPARE(bool(exten), found);
    }

    void timeoutAndMissingHost()
    {
        // The server accepts the request and never answers, so the shortened limit is what ends
        // the wait. The address in the bus message further down tells which PBX was slow.
        common::pbxApiTimeout = 300ms;
        _f->a->http().answerOnce("POST", QStringLiteral("/api"), sim::Response::stall());
        QVERIFY(!testsupport::await(_join->getExten(QStringLiteral("101")), "the stalled extension lookup"));
        // Polled, because the bus message may arrive after the lookup has already returned.
        QTRY_COMPARE(_f->home.size(), 1);
        const BusMessage m = BusMessage::parse(_f->home[0]);
        QCOMPARE(m.action(), QStringLiteral("http_timeout"));
        QCOMPARE(m.value(QStringLiteral("func")), QStringLiteral("getExten()"));
        QCOMPARE(m.value(QStringLiteral("address")),
                 QStringLiteral("https://%1:%2/api").arg(_f->a->host()).arg(_f->port));

        // A join the map does not hold under its host name cannot encipher.
        auto stray = std::make_shared<SipJoinModel>(_f->b->host(), QString());
        // The stray join gets B's real keys, which leaves the missing map entry as the only reason
        // for its failure.
        stray->kiv_key = _f->b->kivKey;
        stray->kiv_iv = _f->b->kivIv;
        QVERIFY(!testsupport::await(stray->doHttp(Json::object({{"type", "GET_EXTENSION"}, {"exten", "1"}})),
                                    "the request of a join held under no host name"));
        QVERIFY(_f->console.contains(QStringLiteral("419: ex=no join is held under this host name")));
        // The request failed before sending, so B's address never appears in the simulator's log.
        QCOMPARE(_f->sim->log().count(_f->b->host()), 0);

        // An empty host name sends nothing.
        QVERIFY(!testsupport::await(SipJoinModel::init()->getMoreUsers(), "the users of a join with no host"));
    }

    // The requests of the pages go through doHttp; the PBX checks each field.
    void pageRequests_data()
    {
        // The text is a template: "$session" stands for the session id, which pageRequests() fills
        // in before parsing, since it belongs to the fixture of the running row.
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("answerKey"); // a key the answer must carry
        QTest::newRow("ADMIN_DELETE_USER")
            << R"({"type":"ADMIN_DELETE_USER","admin":"ann","session":"$session","username":"bob"})"
            << "statusCode";
        QTest::newRow("BLOCK_USER")
            << R"({"type":"BLOCK_USER","session":"$session","blockedby":"ann","blockeduser":"bob","isblocked":true})"
            << "statusCode";
        QTest::newRow("DELETE_USER_EXTENSION")
            << R"({"type":"DELETE_USER_EXTENSION","admin":"ann","session":"$session","username":"bob","extennum":"101"})"
            << "statusCode";
        QTest::newRow("NEW_MESSAGE") << R"({"type":"NEW_MESSAGE","username":"ann","from":"ann","to":"bob",)"
                                        R"("roomid":"","message":"hi","attachment":""})"
                                     << "statusCode";
        QTest::newRow("MESSAGES_MORE") << R"({"type":"MESSAGES_MORE","inboxid":"ann","username":"ann","q":"","skip":0})"
                                       << "data";
        QTest::newRow("INBOX_MORE") << R"({"type":"INBOX_MORE","q":"","skip":0,"username":"ann"})"
                                    << "data";
        QTest::newRow("TYPEAHEAD_CONTACTS") << R"({"type":"TYPEAHEAD_CONTACTS","q":"b","username":"ann"})"
                                            << "data";
        QTest::newRow("TYPEAHEAD_EXTENSIONS") << R"({"type":"TYPEAHEAD_EXTENSIONS","q":"1","username":"ann"})"
                                              << "data";
        // The call list is asked for in two shapes. With a page number and "ALL" the answer must
        // carry "rowsperpage"; the row below sends neither "q" nor "pagenum" and looks for "data".
        QTest::newRow("CDR_MORE all") << R"({"type":"CDR_MORE","username":"ann","sessionid":"s","q":"",)"
                                         R"("pagenum":1,"g":"ALL"})"
                                      << "rowsperpage";
        QTest::newRow("CDR_MORE recent") << R"({"type":"CDR_MORE","username":"ann","sessionid":"s","g":"MISSED"})"
                                         << "data";
    }
    void pageRequests()
    {
        QFETCH(QString, request);
        QFETCH(QString, answerKey);
        // One state serves all rows: bob is the user who is deleted, blocked or written to, ann is
        // the administrator who asks, and 101 is the extension taken from bob.
        _f->a->users = {{{"username", "bob"}, {"extens", {"101"}}}, {{"username", "ann"}, {"roleid", "admin"}}};
        _f->a->extensions = {{{"number", "101"}, {"name", "Desk"}}};
        _f->a->contacts = {{{"username", "bob"}, {"name", "Bob"}}};
        const Json sent = Json::parse(
            QString(request).replace(QStringLiteral("$session"), Globals::session->sessionId).toStdString());
        const auto answer = testsupport::await(_join->doHttp(sent), "the page request");
        QVERIFY(answer);
        QVERIFY2(answer->contains(ss(answerKey)), dumpJson(*answer).constData());
        // The dumped form tells the number 200 from the text "200", which would keep its quotes.
        QCOMPARE(dumpJson((*answer)["statusCode"]), QByteArray("200"));
        // What the PBX deciphered last must equal the request text for text, so doHttp() may not
        // add, drop or reorder fields.
        QCOMPARE(dumpJson(_f->a->received.back()), dumpJson(sent));
    }

    void doHttpHandsBackAnyAnswer()
    {
        _join->kiv_key = _f->a->kivKey;
        _join->kiv_iv = _f->a->kivIv;
        // The 401 stands in the body while the HTTP status stays at its default. doHttp() judges
        // only the transport and leaves the "statusCode" to its caller, so this answer must come
        // back whole.
        _f->a->http().answerOnce("POST", QStringLiteral("/api"), sim::Response::json({{"statusCode", 401}}));
        const auto answer =
            testsupport::await(_join->doHttp(Json::object({{"type", "INBOX_MORE"}})), "the answer without a session");
        QVERIFY(answer);
        QCOMPARE(dumpJson(*answer), QByteArray(R"({"statusCode":401})"));

        // A request the PBX cannot accept is refused there (and the test sees why).
        const auto refused = testsupport::await(
            _join->doHttp(Json::object({{"type", "INBOX_MORE"}, {"q", ""}, {"skip", "0"}, {"username", "ann"}})),
            "the request the PBX refuses");
        // The canned answer was used up by the request before, so this one meets the PBX's own
        // checks, which want "skip" as a number and not as the text "0".
        QVERIFY(!refused); // HTTP 400
        QCOMPARE(_f->a->refused.size(), 1u);
        QVERIFY(_f->a->refused[0].contains(QLatin1String("\"skip\" has the wrong type")));

        // Another PBX's key: the PBX cannot read it.
        _join->kiv_key = _f->b->kivKey;
        QVERIFY(!testsupport::await(
            _join->doHttp(Json::object({{"type", "TYPEAHEAD_CONTACTS"}, {"q", ""}, {"username", "ann"}})),
            "the request with another PBX's key"));
        QCOMPARE(_f->a->refused.size(), 2u);
        // Both messages are accepted, because a wrong key may either fail in deciphering or yield
        // garbage that then fails to parse.
        QVERIFY(_f->a->refused[1].contains(QLatin1String("does not decipher")) ||
                _f->a->refused[1].contains(QLatin1String("not JSON")));
        // These two refusals were wanted. Without the clearing, problems() would report the first
        // of them in cleanup() and fail the test.
        _f->a->refused.clear();
    }

    void administration()
    {
        _join->kiv_key = _f->a->kivKey;
        _join->kiv_iv = _f->a->kivIv;
        // Ann needs the admin role here, as the requests below are made in her name.
        _f->a->users = {{{"username", "ann"}, {"roleid", "admin"}}};
        // Both empty: nothing is sent.
        testsupport::await(_join->adminAddUser("Carl", "C", "", "pw-SECRET-9", "guest", "", "s", "b"), "adding a user");
        QCOMPARE(_f->sim->log().count(_f->a->host()), 0);

        // The user name is empty but an extension is given, which is enough for the request to go
        // out. The stray spaces in " Carl" and "Cook " must be gone from the name the PBX
        // receives.
        testsupport::await(_join->adminAddUser(" Carl", "Cook ", "", "pw-SECRET-9", "guest", "301", "Welcome", "Body"),
                           "adding a user with an extension");
        const auto added = _f->a->receivedOfType(QStringLiteral("admin_add_user"));
        QCOMPARE(added.size(), 1u);
        QCOMPARE(dumpJson(added[0]["name"]), QByteArray(R"("Carl Cook")"));
        QCOMPARE(dumpJson(added[0]["upsert"]), QByteArray("true"));
        // The password has to reach the PBX unchanged, yet its marker text makes cleanup() fail if
        // the app prints or logs it.
        QCOMPARE(dumpJson(added[0]["password"]), QByteArray(R"("pw-SECRET-9")"));
        QVERIFY(_f->console.contains(QStringLiteral("Add username/extension success!")));
        // The whole list is compared, so this also shows that the earlier call without user name
        // and extension published nothing.
        QTRY_COMPARE(_f->main, QStringList{QStringLiteral("action=add_username_or_extension_ok")});

        // The assignment replaces the whole list, so ann is entered again to keep her role while
        // dan is added as the user to edit.
        _f->a->users = {{{"username", "dan"}}, {{"username", "ann"}, {"roleid", "admin"}}};
        testsupport::await(_join->adminEditUser("dan", "Dan", "D", "admin", "302", "s", "b"), "editing a user");
        QCOMPARE(_f->a->receivedOfType(QStringLiteral("admin_edit_user")).size(), 1u);
        QVERIFY(_f->console.contains(QStringLiteral("Edit username/extension success!")));
        QTRY_COMPARE(_f->main.size(), 2);

        // An unknown user: 200 over HTTP but no success message on the bus.
        testsupport::await(_join->adminEditUser("nobody", "", "", "", "", "", ""), "editing an unknown user");
        // A message that must not come cannot be polled for. The test gives a late one 20 ms to
        // show up and then checks that the count is still 2.
        testsupport::expectQuietFor(20ms);
        QCOMPARE(_f->main.size(), 2);

        // A transport failure is printed with its own tag.
        auto gone = std::make_shared<SipJoinModel>(_f->unusedHost(), QString());
        // With valid keys and an entry in the map, this join gets as far as connecting, and only
        // the address without a listener makes it fail.
        gone->kiv_key = _f->a->kivKey;
        gone->kiv_iv = _f->a->kivIv;
        Globals::sip_joins.insert(gone->hostname, gone);
        testsupport::await(gone->adminEditUser("dan", "", "", "", "", "", ""), "editing a user on a gone server");
        QVERIFY(_f->console.contains(QStringLiteral("749: ex= ")));
    }

    void logo()
    {
        // Without an image of its own the join builds the address from its host and the PBX port;
        // a set imageurl takes precedence and is returned as it is.
        QCOMPARE(_join->logourl(), QStringLiteral("https://%1:%2/logo").arg(_f->a->host()).arg(_f->port));
        _join->imageurl = QStringLiteral("https://cdn.example/logo.png");
        QCOMPARE(_join->logourl(), QStringLiteral("https://cdn.example/logo.png"));
        // The PBX serves its logo on the PBX port.
        QNetworkAccessManager nam;
        // Declared after the manager and therefore destroyed before it. In the other order the
        // manager would delete the reply as its child, and the pointer would delete it a second
        // time.
        std::unique_ptr<QNetworkReply> reply(
            nam.get(QNetworkRequest(QUrl(QStringLiteral("https://%1:%2/logo").arg(_f->a->host()).arg(_f->port)))));
        testsupport::await(qCoro(reply.get()).waitForFinished(), "the logo");
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        // The hex escape ends at "P", which is no hex digit, so this compares four bytes: 0x89 and
        // the letters PNG, with which every PNG file begins.
        QVERIFY(reply->readAll().startsWith("\x89PNG"));
    }

    void phoneContacts()
    {
        // A user without contacts gets a list that is present but empty. No list at all means that
        // the request failed, as with the 404 further down.
        auto list = testsupport::await(Globals::httpGetContactPhoneList(), "the phone contacts");
        QVERIFY(list);
        QVERIFY(list->empty());

        ContactPhoneModel carl(QStringLiteral("5551234"), QStringLiteral("Carl"));
        QVERIFY(testsupport::await(Globals::httpUpsertContactPhone(carl), "saving a phone contact"));
        // The number stays 5551234 and only the info changes, so the second save must update the
        // stored contact. The list then holds one entry with the new info, not two.
        carl.info = QStringLiteral("desk");
        QVERIFY(testsupport::await(Globals::httpUpsertContactPhone(carl), "saving the same phone contact again"));
        list = testsupport::await(Globals::httpGetContactPhoneList(), "the phone contacts after the save");
        QCOMPARE(list->size(), 1u);
        QCOMPARE(list->at(0).info, QStringLiteral("desk"));
        // The front entry is the oldest matching request, the very first listing, which must go
        // out without a "data" field.
        const auto body = _f->sim->log().matching(sim::servers::api, QStringLiteral("/api/myphone")).front().json();
        QCOMPARE(QString::fromUtf8(dumpJson(body["action"])), QStringLiteral(R"("GET_CONTACTPHONELIST")"));
        QVERIFY(!body.contains("data"));

        // Failures show in three ways: a good status with an object where a list belongs makes the
        // task throw, a 404 gives no list, and a 500 on saving gives false.
        _f->sim->api().answerOnce("POST", QStringLiteral("/api/myphone"), sim::Response::json(Json::object()));
        QVERIFY(jointest::failureOf(Globals::httpGetContactPhoneList(), "the phone contacts in a wrong shape"));
        _f->sim->api().answerOnce("POST", QStringLiteral("/api/myphone"), sim::Response::json(Json::array(), 404));
        QVERIFY(!testsupport::await(Globals::httpGetContactPhoneList(), "the phone contacts on a 404"));
        _f->sim->api().answerOnce("POST", QStringLiteral("/api/myphone"), sim::Response::json(Json::object(), 500));
        QVERIFY(!testsupport::await(Globals::httpUpsertContactPhone(carl), "saving a phone contact on a 500"));
    }

    void requestToJoin()
    {
        // B has no entry in Globals::sip_joins; asking to join goes through the central API and
        // needs neither a join object nor keys.
        const Json result = testsupport::await(SipJoinModel::httpRequestToJoin(_f->b->host()), "the request to join");
        QCOMPARE(common::statusOf(result), 200);
        const auto &requests = _f->sim->state<sim::MyPhoneJoins>().joinRequests;
        QCOMPARE(requests.size(), 1u);
        // The fixture sets no first or last name, and both are sent as null instead of being left
        // out. The session id and the device token belong in this body but must not show up on the
        // console or in the log.
        QCOMPARE(QString::fromUtf8(dumpJson(requests[0])),
                 QStringLiteral(R"({"hostname":"%1","username":"ann","email":"ann@example.test",)"
                                R"("name":"Ann Example","firstname":null,"lastname":null,)"
                                R"("device_token":"push-SECRET-0815","sessionid":"session-SECRET-4711"})")
                     .arg(_f->b->host()));

        // Without a network: a failure map, not an error.
        qputenv("QUORVEL_API_URL", QByteArray("https://") + _f->unusedHost().toLatin1() + ":1");
        // The API address now points to a host without a listener. It is changed after a request
        // has already succeeded, so the test also relies on the variable being read anew for each
        // request.
        const Json failed =
            testsupport::await(SipJoinModel::httpRequestToJoin(_f->b->host()), "the refused request to join");
        QCOMPARE(dumpJson(failed["success"]), QByteArray("false"));
        // Only the type of the error is checked, not its wording.
        QVERIFY(failed["error"].is_string());
        QVERIFY(_f->console.contains(QStringLiteral("httpRequestToJoin error: ")));
    }
};

QUORVEL_TEST_MAIN(TestJoinApi)
#include "tst_join_api.moc"
