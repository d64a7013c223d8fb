// The SIP account record: addresses and agent settings, registration and the
// reactions to the agent's events, look-up and the stored list; fake agents.
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/globals.h"
#include "app/globals/wssclient.h"
#include "app/models/sip/sipModel.h"
#include "base/async.h"
#include "platform/prefs/fake_preferences.h"
#include "tests/sipaccounts/sipFixture.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QCoro/QCoroTask>

using namespace std::chrono_literals;

using platform::sip::RegistrationState;
using platform::sip::TransportState;

namespace {

// Every row builds its account from this one record, so only the port (and, if given, the user)
// differs. The port is a Json value rather than a string because rows pass both text and a bare
// number. The extra key "something_else" is there to show that toJson() writes back only the keys
// the account knows.
Json record(const Json &portnum, const Json &user = "1001")
{
    return Json{{"sip_server", "127.0.0.87"},         {"sip_portnum", portnum},       {"auth_user", user},
                {"auth_password", "sip-SECRET-1001"}, {"display_name", "Front desk"}, {"something_else", 42}};
}

} // namespace

// Each test creates accounts through the fixture, plays the SIP agent's part by raising
// registration, transport or message events on the fake agent, and then checks the account's
// fields, the agent's counters, the console text or the messages sent to the shell. Accounts
// register themselves in the global state, so the fixture is built anew for every test and every
// data row. Effects that arrive through the event loop are awaited with QTRY macros; the absence
// of an effect is checked after a short quiet period.
class TestSipAccount final : public QObject {
    Q_OBJECT

    std::unique_ptr<siptest::SipFixture> _f;

private Q_SLOTS:
    void init()
    {
        // Qt Test runs init() before each data row as well, so counts such as starts.size() begin
        // afresh per row. If the start fails here, the row's test body is not run.
        _f = std::make_unique<siptest::SipFixture>();
        QVERIFY(_f->start());
    }

    void cleanup()
    {
        // The problems have to be read before the reset, because the PBX goes away with the
        // fixture. The check comes last because a failing QVERIFY2 returns at once and would
        // otherwise leave the fixture alive.
        const QString problems = _f->pbx.problems();
        _f.reset();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    void addresses_data()
    {
        // This column holds JSON source, not the port itself: "8089" in quotes parses to a string
        // and bare 8089 to a number, so both forms reach the account as a server could send them.
        QTest::addColumn<QString>("portnum");
        QTest::addColumn<QString>("wsUrl");
        QTest::addColumn<QString>("agentUrl"); // empty: the agent gets no address
        QTest::newRow("text with colon") << R"(":8089")"
                                         << "wss://127.0.0.87:8089/ws"
                                         << "wss://127.0.0.87:8089/ws";
        // Without the colon the host and port run together as 127.0.0.878089. The account keeps
        // that text in wsUrl, while the agent is given an empty address.
        QTest::newRow("text without colon") << R"("8089")"
                                            << "wss://127.0.0.878089/ws"
                                            << "";
        QTest::newRow("number") << "8089"
                                << "wss://127.0.0.878089/ws"
                                << "";
        QTest::newRow("port text that names another host") << R"(":1@127.0.0.5:38643")"
                                                           << "wss://127.0.0.87:1@127.0.0.5:38643/ws"
                                                           << "";
        QTest::newRow("port out of range") << R"(":65536")"
                                           << "wss://127.0.0.87:65536/ws"
                                           << "";
    }

    // The port text is appended unchanged; Origin and Host do not follow it.
    void addresses()
    {
        QFETCH(QString, portnum);
        QFETCH(QString, wsUrl);
        QFETCH(QString, agentUrl);
        auto sip = SipModel::fromJson(record(Json::parse(portnum.toStdString())));
        QCOMPARE(sip->uri, QStringLiteral("1001@127.0.0.87"));
        QCOMPARE(sip->wsUrl, wsUrl);
        // The start is recorded even when the address is refused; an empty URL turns into an empty
        // string here, which is what the rows with no agent address expect.
        QCOMPARE(siptest::SipFixture::agent(sip).starts.front().webSocketUrl.toString(), agentUrl);
        QCOMPARE(sip->headers.value(QStringLiteral("Origin")), QStringLiteral("https://127.0.0.87"));
        QCOMPARE(sip->headers.value(QStringLiteral("Host")), QStringLiteral("127.0.0.87:8089"));
        // The app WebSocket takes its port from the PBX, not from sip_portnum, so the expected
        // value is the same for every row.
        QCOMPARE(sip->wsClient->url, QStringLiteral("wss://127.0.0.87:%1/ws").arg(_f->pbx.port));
        const Json expected = {{"sip_server", "127.0.0.87"},
                               {"sip_portnum", "8089"},
                               {"auth_user", "1001"},
                               {"auth_password", "sip-SECRET-1001"},
                               {"display_name", "Front desk"}};
        // The round trip is compared only for the three rows whose port is some form of 8089; the
        // other two end here.
        if (!portnum.contains(QLatin1String("8089")))
            return;
        Json written = sip->toJson();
        // The written port may or may not carry the colon, depending on the row, but it has to be
        // a string even when a number came in, since get<std::string>() throws on a number. It is
        // then set to the plain "8089" so that one expected record serves all three rows.
        QCOMPARE(qs(written["sip_portnum"].get<std::string>()).remove(QLatin1Char(':')), QStringLiteral("8089"));
        written["sip_portnum"] = "8089";
        QCOMPARE(written.dump(), expected.dump());
    }

    // What the agent is started with, right away, and that it is asked to register.
    void agentSettings()
    {
        // The variable is needed only while fromJson() runs, because the agent is started inside
        // that call. It is removed before the first check, so a failing comparison can't leave it
        // set for later tests.
        qputenv("QUORVEL_STUN_HOST", "stun.example.test");
        auto sip = SipModel::fromJson(record(":8089"));
        qunsetenv("QUORVEL_STUN_HOST");
        auto &agent = siptest::SipFixture::agent(sip);
        QCOMPARE(agent.starts.size(), 1);
        QCOMPARE(agent.registers, 1);
        QCOMPARE(agent.listeners().size(), 1);
        const platform::sip::Settings &s = agent.starts.front();
        QCOMPARE(s.webSocketUrl, QUrl(QStringLiteral("wss://127.0.0.87:8089/ws")));
        const QList<std::pair<QString, QString>> headers = {{"Origin", "https://127.0.0.87"},
                                                            {"Host", "127.0.0.87:8089"}};
        // The list is compared as a whole, so the order of the headers counts too: Origin first,
        // then Host.
        QCOMPARE(s.extraHeaders, headers);
        QCOMPARE(s.uri, QStringLiteral("1001@127.0.0.87"));
        QCOMPARE(s.authorizationUser, QStringLiteral("1001"));
        QCOMPARE(s.password, QStringLiteral("sip-SECRET-1001"));
        QCOMPARE(s.displayName, QStringLiteral("Front desk"));
        QCOMPARE(s.userAgent, QStringLiteral("Quorvel 1.0.0+6"));
        QCOMPARE(s.dtmfMode, platform::sip::DtmfMode::rfc2833);
        QVERIFY(s.registerOnStart);
        QCOMPARE(s.registerExpires, 3600);
        QCOMPARE(s.iceServers.size(), 1);
        // The host comes from the environment variable set above, and the scheme and port 19302
        // are added around it.
        QCOMPARE(s.iceServers.front().urls, QStringList{QStringLiteral("stun:stun.example.test:19302")});
    }

    // Absent or null keys read "null"; a server text that is no host name gives the agent no address.
    void missingKeysAndBadHost_data()
    {
        QTest::addColumn<QString>("server");
        QTest::newRow("path and query") << "evil.test/x?";
        QTest::newRow("IPv6 zone id naming another host") << "fe80::1%x@127.0.0.5:38643/p";
    }
    void missingKeysAndBadHost()
    {
        QFETCH(QString, server);
        // The record has a null auth_user and lacks the port and display name altogether, so both
        // ways of having no value are covered at once.
        auto sip = SipModel::fromJson(Json{{"sip_server", ss(server)}, {"auth_user", nullptr}});
        QCOMPARE(sip->auth_user, QStringLiteral("null"));
        QCOMPARE(sip->sip_portnum, QStringLiteral("null"));
        QCOMPARE(sip->display_name, QStringLiteral("null"));
        // QUrl() is the empty address. The front() call also relies on a start having been
        // recorded, so a bad host does not stop the agent from being started.
        QCOMPARE(siptest::SipFixture::agent(sip).starts.front().webSocketUrl, QUrl());
        QCOMPARE(sip->wsClient->url, QString());
    }

    // Not registered and no start under way (the last one was refused): a
    // fresh start and false. Registered: nothing and true.
    void registerIfNeeded()
    {
        auto sip = _f->account(_f->pbx.a);
        auto &agent = siptest::SipFixture::agent(sip);
        // Creating the account has already started the agent once. The refusal ends that start;
        // without it the call below would wait for its outcome instead of making a second start.
        agent.raiseRegistration(RegistrationState::registrationFailed, 403, QStringLiteral("Forbidden"));
        QCOMPARE(testsupport::await(sip->registerIfNeeded(), "the registration after a refusal"), false);
        QCOMPARE(agent.starts.size(), 2);
        QCOMPARE(agent.registers, 2);

        siptest::SipFixture::registerAccount(sip);
        QCOMPARE(sip->registrationState, RegistrationState::registered);
        // The counters stay at 2 after this call, which proves that the answer came from the state
        // already kept and not from another start.
        QCOMPARE(testsupport::await(sip->registerIfNeeded(), "the registration of a registered account"), true);
        QCOMPARE(agent.starts.size(), 2);
        QCOMPARE(agent.registers, 2);
    }

    // While the account's start is still connecting or registering, asking
    // again starts nothing: every caller waits for that start's outcome.
    // Once it is told, the next call works as above.
    void registerIfNeededWhileStarting_data()
    {
        QTest::addColumn<QStringList>("reports"); // what the agent tells, in order
        QTest::addColumn<bool>("registered");
        QTest::newRow("registered") << QStringList{"connecting", "connected", "registered"} << true;
        QTest::newRow("refused") << QStringList{"connecting", "connected", "failed"} << false;
        QTest::newRow("no connection") << QStringList{"connecting", "disconnected"} << false;
        // A replaced agent's last report comes before the new connection and
        // is not this start's outcome.
        QTest::newRow("replaced agent's disconnection first")
            << QStringList{"disconnected", "connecting", "connected", "registered"} << true;
        QTest::newRow("nothing told in time") << QStringList{} << false;
    }

    void registerIfNeededWhileStarting()
    {
        QFETCH(QStringList, reports);
        QFETCH(bool, registered);
        // The wait limit is a static shared by all accounts. It is shortened only while this
        // account is created and started, then put back before any check can leave the function
        // early.
        const std::chrono::milliseconds wait = SipModel::registrationWait;
        SipModel::registrationWait = std::chrono::milliseconds(400);
        auto sip = _f->account(_f->pbx.a);
        SipModel::registrationWait = wait;
        auto &agent = siptest::SipFixture::agent(sip);

        // The vector gets its final size here because each coroutine keeps a pointer to its
        // element; growing it later would leave those pointers dangling. An empty optional means
        // that the caller is still waiting, which false could not express.
        std::vector<std::optional<bool>> answers(2);
        for (std::optional<bool> &answer : answers) {
            // The lambda takes the account and the result pointer as parameters instead of
            // capturing them. Parameters are kept in the coroutine's frame, whereas captures would
            // die with the temporary lambda while the coroutine is still suspended.
            detach([](std::shared_ptr<SipModel> s, std::optional<bool> *out) -> QCoro::Task<void> {
                *out = co_await s->registerIfNeeded();
            }(sip, &answer));
        }
        testsupport::expectQuietFor(20ms);
        // Both callers must still be waiting after 20 ms, well inside the 400 ms limit. Otherwise
        // the reports below would not be what answers them.
        QVERIFY(!answers[0] && !answers[1]);
        for (const QString &report : reports) {
            if (report == QLatin1String("registered"))
                agent.raiseRegistration(RegistrationState::registered);
            else if (report == QLatin1String("failed"))
                agent.raiseRegistration(RegistrationState::registrationFailed, 403, QStringLiteral("Forbidden"));
            else
                agent.raiseTransport(report == QLatin1String("connecting")  ? TransportState::connecting
                                     : report == QLatin1String("connected") ? TransportState::connected
                                                                            : TransportState::disconnected);
        }
        // The answers come through the event loop, and for the row without reports only after the
        // wait limit has run out, so they are polled for.
        QTRY_VERIFY(answers[0] && answers[1]);
        QCOMPARE(*answers[0], registered);
        QCOMPARE(*answers[1], registered);
        // Two callers, yet still one start and one register request: both joined the start made
        // when the account was created.
        QCOMPARE(agent.starts.size(), 1);
        QCOMPARE(agent.registers, 1);

        QCOMPARE(testsupport::await(sip->registerIfNeeded(), "the registration while starting"), registered);
        // A registered account answers true without a new start, so the count stays at 1. After a
        // failure the same call starts the agent again and answers false, which makes it 2.
        QCOMPARE(agent.starts.size(), registered ? 1 : 2);
    }

    // An account dropped with the state while its start is under way: the
    // wait for that start ends (false) and holds the account no longer, so
    // that neither outlives the state.
    void registrationWaitEndsWithTheAccount()
    {
        auto sip = _f->account(_f->pbx.a);
        auto answer = std::make_shared<std::optional<bool>>();
        // The coroutine receives the finished task and the answer's holder, but not the account.
        // Passing the account, as the test above does, would keep it alive and defeat the check on
        // the weak pointer. The holder is shared so that the coroutine can write to it whenever it
        // resumes.
        detach([](QCoro::Task<bool> wait, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<void> {
            *out = co_await std::move(wait);
        }(sip->registerIfNeeded(), answer));
        testsupport::expectQuietFor(20ms);
        QVERIFY(!*answer);

        // The weak pointer watches the account without owning it. The test's own reference goes
        // first and the global state's next; the account must then be gone at once, before the
        // event loop runs again.
        const std::weak_ptr<SipModel> weak = sip;
        sip.reset();
        Globals::resetForTests();
        QVERIFY(weak.expired());
        // The waiting task is resumed later than the account's destruction, so its answer has to
        // be awaited.
        QTRY_VERIFY(answer->has_value());
        QCOMPARE(**answer, false);
    }

    void unRegisterIfNeeded()
    {
        auto sip = _f->account(_f->pbx.a);
        auto &agent = siptest::SipFixture::agent(sip);
        sip->unRegisterIfNeeded();
        // The account is started but not registered at this point, so there is nothing to take
        // back and the agent must not be asked.
        QCOMPARE(agent.unregisters, 0);
        siptest::SipFixture::registerAccount(sip);
        sip->unRegisterIfNeeded();
        QCOMPARE(agent.unregisters, 1);
        // The empty account has never made an agent and asks nothing.
        SipModel empty;
        empty.unRegisterIfNeeded();
    }

    void contactFields_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<bool>("matches");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("transport");
        QTest::newRow("ws") << "sip:ab12cd@x1y2.invalid;transport=ws" << true << "ab12cd"
                            << "x1y2.invalid"
                            << "ws";
        // Everything after "transport=" is kept as it stands, so a further parameter ends up in
        // the transport field: "ws;ob".
        QTest::newRow("further parameters") << "sip:ab12cd@x1y2.invalid;transport=ws;ob" << true << "ab12cd"
                                            << "x1y2.invalid"
                                            << "ws;ob";
        QTest::newRow("no transport") << "sip:ab12cd@x1y2.invalid" << false << ""
                                      << ""
                                      << "";
        // The contact must begin with exactly "sip:"; this row differs from the first one by a
        // single letter and leaves all three fields empty.
        QTest::newRow("sips scheme") << "sips:ab12cd@x1y2.invalid;transport=ws" << false << ""
                                     << ""
                                     << "";
    }

    // A registered report fills the contact fields on the next turn, prints the
    // three lines and asks the shell to redraw; a contact of another form changes nothing.
    void contactFields()
    {
        QFETCH(QString, uri);
        QFETCH(bool, matches);
        auto sip = _f->account(_f->pbx.a);
        auto &agent = siptest::SipFixture::agent(sip);
        // The contact is set before the registered event because the account reads it in response
        // to that event. The three values are the URI, its address of record and the full form in
        // angle brackets, and each one is printed on its own console line.
        agent.fakeContact = platform::sip::Contact{uri, QStringLiteral("sip:ab12cd@x1y2.invalid"),
                                                   QLatin1Char('<') + uri + QLatin1Char('>')};
        siptest::SipFixture::registerAccount(sip);
        QCOMPARE(sip->contactName, QString()); // not inside the callback
        // A matching contact is awaited through its message to the shell. For the others there is
        // nothing to wait for, so the event loop runs for 20 ms to give an unwanted change the
        // chance to show.
        if (matches)
            QTRY_COMPARE(siptest::withAction(_f->pbx.home, BusAction::registerstate).size(), 1);
        else
            testsupport::expectQuietFor(20ms);
        QTEST(sip->contactName, "name");
        QTEST(sip->contactHost, "host");
        QTEST(sip->contactTransport, "transport");
        QCOMPARE(siptest::withAction(_f->pbx.home, BusAction::registerstate).size(), matches ? 1 : 0);
        // The comparison works in both directions: the line must be there for a match and must be
        // missing otherwise.
        QCOMPARE(_f->pbx.console.contains(QStringLiteral("\r\n+++++++++++++++++3002: contact.uri     = ") + uri),
                 matches);
        if (matches) {
            QVERIFY(_f->pbx.console.contains(QStringLiteral("\r\n+++++++++++++++++3002: contact         = <") + uri));
            QVERIFY(_f->pbx.console.contains(
                QStringLiteral("\r\n+++++++++++++++++3002: contact.uri.toAor= sip:ab12cd@x1y2.invalid\r\n")));
        }
    }

    // Only "registered" does more than keep the state; no contact: nothing.
    void otherRegistrationStates()
    {
        auto sip = _f->account(_f->pbx.a);
        auto &agent = siptest::SipFixture::agent(sip);
        agent.raiseRegistration(RegistrationState::registrationFailed, 403, QStringLiteral("Forbidden"));
        QCOMPARE(sip->registrationState, RegistrationState::registrationFailed);
        agent.raiseRegistration(RegistrationState::unregistered);
        QCOMPARE(sip->registrationState, RegistrationState::unregistered);
        // The agent then reports "registered" while it has no contact to offer. The state is still
        // kept, but no redraw is asked for and the contact name stays empty.
        agent.fakeContact.reset();
        agent.raiseRegistration(RegistrationState::registered);
        testsupport::expectQuietFor(20ms);
        QCOMPARE(sip->registrationState, RegistrationState::registered);
        QVERIFY(siptest::withAction(_f->pbx.home, BusAction::registerstate).isEmpty());
        QCOMPARE(sip->contactName, QString());
    }

    void transportAndMessageLines()
    {
        auto sip = _f->account(_f->pbx.a);
        auto &agent = siptest::SipFixture::agent(sip);
        // Each of the four transport states has its own numbered line, so all of them are raised
        // once and looked up afterwards.
        agent.raiseTransport(TransportState::none);
        agent.raiseTransport(TransportState::connecting);
        agent.raiseTransport(TransportState::connected);
        agent.raiseTransport(TransportState::disconnected, QStringLiteral("lost"));
        const QStringList &lines = _f->pbx.console.lines();
        // Searching a string list compares whole entries, so the number, the spacing and the
        // wording must match exactly. This also shows that the cause "lost" is not part of the
        // disconnected line.
        QVERIFY(lines.contains(
            QStringLiteral("+++++++++++++++ 1941.4: homePage transportStateChanged( state: NONE) callState NONE")));
        QVERIFY(lines.contains(QStringLiteral(
            "+++++++++++++++ 1941.3: homePage transportStateChanged( state: CONNECTING) callState CONNECTING")));
        QVERIFY(lines.contains(QStringLiteral(
            "+++++++++++++++ 1941.2: homePage transportStateChanged( state: CONNECTED) callState CONNECTED")));
        QVERIFY(lines.contains(QStringLiteral(
            "+++++++++++++++ 1941.1: homePage transportStateChanged( state: DISCONNECTED) callStateDISCONNECTED")));
        agent.raiseMessage(
            {QStringLiteral("sip:1002@pbx"), QString(), QStringLiteral("text/plain"), QStringLiteral("hello")});
        QVERIFY(_f->pbx.console.contains(QStringLiteral(
            "+++++++++++++++ 1572: homePage onNewMessage(SIPMessageRequest msg) MESSAGE from sip:1002@pbx: hello")));
        // Transport changes and incoming messages are only printed here; none of them sends a
        // message to the shell.
        QVERIFY(_f->pbx.home.isEmpty());
    }

    void findOne()
    {
        // Two accounts share PBX a's host and user, and one belongs to PBX b. The look-up must
        // return the one created first, and it must compare user and host together: this user is
        // not found on b's host.
        auto first = _f->account(_f->pbx.a, 0);
        _f->account(_f->pbx.b, 0);
        auto twin = _f->account(_f->pbx.a, 0);
        QCOMPARE(SipModel::findOne(first->auth_user, _f->pbx.a->host()), first);
        QVERIFY(twin != first);
        QVERIFY(!SipModel::findOne(first->auth_user, _f->pbx.b->host()));
        QVERIFY(!SipModel::findOne(QStringLiteral("9999"), _f->pbx.a->host()));
    }

    // "sips" holds the records without passwords; the passwords go to the
    // protected store, and an account that left takes its password with it.
    void savedListHasNoPassword()
    {
        Globals::prefs = nullptr;
        _f->account(_f->pbx.a, 0);
        SipModel::saveToPreferences(); // no store open: nothing, no crash

        // From here on a store is open. The account made before it is still in the global list, so
        // the next save writes both.
        _f->pbx.usePreferences(std::make_unique<platform::FakePreferences>());
        auto second = _f->account(_f->pbx.a, 1);
        SipModel::saveToPreferences();
        platform::FakePreferences &prefs = _f->pbx.fake();
        // Passwords reach the protected store asynchronously, so their arrival is polled for.
        QTRY_COMPARE(prefs.secrets.size(), 2);
        const QString stored = prefs.plain.value(QStringLiteral("sips"));
        QVERIFY(!stored.contains(QLatin1String("SECRET")));
        QVERIFY(!stored.contains(QLatin1String("auth_password")));
        // The list is stored as a JSON array of strings, each being a record in its own right,
        // which is why every entry is parsed a second time.
        const Json list = Json::parse(stored.toStdString());
        QCOMPARE(list.size(), 2u);
        const Json firstRecord = Json::parse(list[0].get<std::string>());
        QCOMPARE(firstRecord.dump(), Json({{"sip_server", ss(_f->pbx.a->host())},
                                           {"sip_portnum", ":8089"},
                                           {"auth_user", "101"},
                                           {"display_name", "Ext 101"}})
                                         .dump());
        QCOMPARE(prefs.secrets.size(), 2);
        QVERIFY(prefs.secrets.values().contains(QStringLiteral("sip-SECRET-102")));

        // Leaving the global list is what counts: the test still holds the account through
        // "second", yet the next save drops its record and its password.
        std::erase(Globals::sips, second);
        SipModel::saveToPreferences();
        QTRY_COMPARE(prefs.secrets.size(), 1);
        QVERIFY(!prefs.secrets.values().contains(QStringLiteral("sip-SECRET-102")));
        // The list read back, not searched as text: the PBX's loopback address may hold "102".
        const Json left = Json::parse(prefs.plain.value(QStringLiteral("sips")).toStdString());
        QCOMPARE(left.size(), 1u);
        QCOMPARE(Json::parse(left[0].get<std::string>()).value("auth_user", std::string()), std::string("101"));
    }
};

// The .moc include below has to stay. A Q_OBJECT class defined in a .cpp file gets its meta-object
// code, and with it the test slots, only through that include.
QUORVEL_TEST_MAIN(TestSipAccount)
#include "tst_sip_account.moc"
