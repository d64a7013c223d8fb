// The app WebSocket against the simulated PBX's "/ws" over real TLS: opening,
// retries, the app's own close, every frame sent and received.
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/globals.h"
#include "app/globals/wssclient.h"
#include "app/models/myPhone/extensionModel.h"
#include "app/models/myPhone/moreExtensionsModel.h"
#include "app/models/myPhone/sipChannelModel.h"
#include "app/models/sessionModel.h"
#include "app/models/sip/callModel.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/models/sip/sipModel.h"
#include "tests/sipaccounts/sipFixture.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QElapsedTimer>

#include <QCoro/QCoroTask>

using namespace std::chrono_literals;
using platform::sip::RegistrationState;

namespace {

// The keys come out in the frame's own order, and QStringList equality depends on order. A
// comparison with the result therefore checks the sequence of the keys as well as their names.
QStringList keysOf(const Json &frame)
{
    QStringList keys;
    for (auto it = frame.begin(); it != frame.end(); ++it)
        keys << qs(it.key());
    return keys;
}

// A key that is absent reads as an empty string, so a comparison with QString() passes for a
// missing key and for an empty value alike. Where the difference matters, compare keysOf() or the
// dumped frame too.
QString text(const Json &frame, const char *key)
{
    return qs(frame.value(key, std::string()));
}

} // namespace

// Each private slot is a test run by Qt Test, with init() before it and cleanup() after it, and
// once per row where a "_data" slot supplies rows. The tests share _f alone among the members, but
// the app's state lives in Globals and in static settings such as WSClient::startDelay.
class TestAppWebSocket final : public QObject {
    Q_OBJECT

    std::unique_ptr<siptest::SipFixture> _f;

    // An account of PBX a whose channel is open.
    std::shared_ptr<SipModel> openAccount()
    {
        // Returns null when the channel does not open in time. QVERIFY contains a bare return and
        // so cannot stand in a function with a result. That is why each caller checks the pointer
        // with QVERIFY itself, before touching the account.
        auto sip = _f->account(_f->pbx.a);
        if (!siptest::SipFixture::waitOpen(sip))
            return nullptr;
        return sip;
    }

private Q_SLOTS:
    void init()
    {
        // Every test, and every data row, gets a fixture of its own, so the counts of attempts,
        // frames and console lines start from nothing and can be compared exactly.
        _f = std::make_unique<siptest::SipFixture>();
        QVERIFY(_f->start());
    }

    void cleanup()
    {
        // The problems are copied out first because the PBX goes away with the fixture. The reset
        // comes before the check because a failing QVERIFY2 returns at once. The old fixture would
        // then live on until the next init(), which builds the new one before it lets go of the
        // old.
        const QString problems = _f->pbx.problems();
        _f.reset();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    // The channel opens a start delay after the account is made and sends
    // "REGISTER" at once with empty contact fields; after the SIP registration
    // a second "REGISTER" carries them.
    void registerAfterOpenAndAfterSipRegistration()
    {
        // Set before the account is made, because making the account already begins the start
        // delay. The clock also starts before that, so the time measured can only be longer than
        // the delay, and the lower bound of 300 ms holds on a slow machine.
        WSClient::startDelay = 300ms;
        QElapsedTimer clock;
        clock.start();
        auto sip = _f->account(_f->pbx.a);
        // The state is "connecting" from the moment the account exists, although the server sees
        // no attempt until the delay is over.
        QCOMPARE(sip->wsClient->state(), WSClient::State::connecting);
        QVERIFY(QTest::qWaitFor([&] { return _f->wsA->attempts.size() == 1; }, 5000));
        QVERIFY(clock.elapsed() >= 300);
        QVERIFY(QTest::qWaitFor([&] { return _f->wsA->framesOfType(QStringLiteral("REGISTER")).size() == 1; }, 5000));
        QCOMPARE(sip->wsClient->state(), WSClient::State::open);

        Json first = _f->wsA->framesOfType(QStringLiteral("REGISTER")).front();
        // The list is in wire order, not alphabetical. Adding, removing or moving a field in the
        // frame makes this comparison fail.
        QCOMPARE(keysOf(first), QStringList({"type", "username", "exten", "contact_name", "contact_host",
                                             "contact_transport", "device_type", "device_token", "date"}));
        QCOMPARE(text(first, "username"), QStringLiteral("ann"));
        QCOMPARE(text(first, "exten"), QStringLiteral("101"));
        QCOMPARE(text(first, "contact_name"), QString());
        QCOMPARE(text(first, "device_type"), QStringLiteral("windows"));
        QCOMPARE(text(first, "device_token"), QStringLiteral("push-SECRET-0815"));
        // The fraction may have three or six digits: ".678" and ".678901" pass, ".67" does not.
        // The closing anchor also refuses a time zone suffix such as "Z".
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(\\d{3})?$"))
                    .match(text(first, "date"))
                    .hasMatch());
        QVERIFY(_f->pbx.console.contains(QStringLiteral("1768: {\"type\":\"REGISTER\",\"username\":\"ann\"")));

        siptest::SipFixture::agent(sip).fakeContact = platform::sip::Contact{
            QStringLiteral("sip:ab12cd@x1y2.invalid;transport=ws"), QStringLiteral("sip:ab12cd@x1y2.invalid"),
            QStringLiteral("<sip:ab12cd@x1y2.invalid;transport=ws>")};
        siptest::SipFixture::registerAccount(sip);
        QVERIFY(QTest::qWaitFor([&] { return _f->wsA->framesOfType(QStringLiteral("REGISTER")).size() == 2; }, 5000));
        Json second = _f->wsA->framesOfType(QStringLiteral("REGISTER")).back();
        QCOMPARE(text(second, "contact_name"), QStringLiteral("ab12cd"));
        QCOMPARE(text(second, "contact_host"), QStringLiteral("x1y2.invalid"));
        QCOMPARE(text(second, "contact_transport"), QStringLiteral("ws"));
        // One accepted connection for two frames: the SIP registration reports itself on the open
        // channel and does not make a new one.
        QCOMPARE(_f->wsA->accepted, 1);
    }

    // Starts while connecting or open change nothing: one channel.
    void oneAttemptAtATime()
    {
        auto sip = _f->account(_f->pbx.a);
        // These two calls fall into the start delay, the one after waitOpen() meets an open
        // channel. Both states have to ignore a start.
        sip->startWSIfNeeded();
        sip->startWSIfNeeded();
        QVERIFY(siptest::SipFixture::waitOpen(sip));
        sip->startWSIfNeeded();
        // A second attempt would arrive only after a delay, so the count means something only once
        // that time has passed. Without the pause the comparison would hold even if another start
        // had been scheduled.
        testsupport::expectQuietFor(300ms);
        QCOMPARE(_f->wsA->attempts.size(), 1u);
        QCOMPARE(_f->wsA->openConnections(), 1);
    }

    // A server that refuses is tried again, retry plus start delay apart, without end.
    void refusedServerIsRetried()
    {
        // Refusal is switched on before the account exists, so the very first attempt already
        // meets it.
        _f->wsA->refuse = true;
        auto sip = _f->account(_f->pbx.a);
        QVERIFY(QTest::qWaitFor([&] { return _f->wsA->attempts.size() >= 3; }, 5000));
        const auto &at = _f->wsA->attempts;
        // Each attempt is compared with the one before, hence the start at 1. Timers may fire
        // slightly early, so 20 ms are allowed: a gap of 130 ms passes, one of 129 ms fails.
        for (std::size_t i = 1; i < at.size(); ++i)
            QVERIFY(at[i - 1].msecsTo(at[i]) >= 150 - 20);
        // Whole lines are counted, so the text must match the app's output letter for letter, the
        // joined words included. Two are enough for three attempts, because the last refusal may
        // not have been printed yet.
        QVERIFY(_f->pbx.console.lines().count(
                    QStringLiteral("1715: WebsocketChannel was unable to establishconnection")) >= 2);
        QVERIFY(sip->wsClient->state() != WSClient::State::open);

        // Nothing is started by hand here. The channel that opens comes from the retries still
        // running, and the single "REGISTER" shows that the refused attempts sent none.
        _f->wsA->refuse = false;
        QVERIFY(siptest::SipFixture::waitOpen(sip));
        QVERIFY(QTest::qWaitFor([&] { return _f->wsA->framesOfType(QStringLiteral("REGISTER")).size() == 1; }, 5000));
    }

    // A server that is not listening at all (connection refused) is retried the same way.
    void unreachableServerIsRetried()
    {
        const QString host = _f->pbx.unusedHost();
        // The account is built straight from a record because no simulated PBX stands behind this
        // host. Making it is enough to start the channel; the test makes no start call of its own.
        auto sip = SipModel::fromJson(Json{{"sip_server", ss(host)},
                                           {"sip_portnum", ":8089"},
                                           {"auth_user", "301"},
                                           {"auth_password", "sip-SECRET-301"},
                                           {"display_name", "Nobody"}});
        QVERIFY(QTest::qWaitFor(
            [&] {
                // With no server there is no list of attempts to count, so the console is the only
                // witness. The second line proves that a further attempt followed the first
                // failure.
                return _f->pbx.console.lines().count(
                           QStringLiteral("1715: WebsocketChannel was unable to establishconnection")) >= 2;
            },
            5000));
    }

    // The app's own close: code 1001 at the server, no reconnect until started again.
    void ownCloseIsNotRetried()
    {
        auto sip = openAccount();
        QVERIFY(sip);
        sip->closeWS();
        // The state changes within closeWS() itself, so it is compared without waiting. The server
        // learns of the close over the network, which is why its close code is waited for.
        QCOMPARE(sip->wsClient->state(), WSClient::State::idle);
        QVERIFY(QTest::qWaitFor([&] { return !_f->wsA->closeCodes.empty(); }, 5000));
        // 1001 is the WebSocket code for "going away". It tells the app's own close apart on the
        // server's side; the "onDone" line does not, since it is printed for a close by the server
        // too.
        QCOMPARE(_f->wsA->closeCodes.front(), 1001);
        QVERIFY(QTest::qWaitFor([&] { return _f->pbx.console.contains(QStringLiteral("1711: onDone:")); }, 5000));
        // The pause is well beyond the 150 ms between retries that refusedServerIsRetried()
        // expects, so a wrongly scheduled retry would show up as a second attempt.
        testsupport::expectQuietFor(400ms);
        QCOMPARE(_f->wsA->attempts.size(), 1u);
        QCOMPARE(sip->wsClient->state(), WSClient::State::idle);

        // A send on the closed channel prints its text and starts nothing.
        sip->wsClient->sendWSRegisterIfNeeded(Globals::session);
        QVERIFY(_f->pbx.console.contains(QStringLiteral("1615: sendWSRegisterIfNeeded() Not ready. Reconnect...")));
        testsupport::expectQuietFor(400ms);
        QCOMPARE(_f->wsA->attempts.size(), 1u);

        // An explicit start lifts the effect of the app's own close. The second attempt is the
        // first one since then, as the counts above stayed at 1.
        sip->startWSIfNeeded();
        QVERIFY(siptest::SipFixture::waitOpen(sip));
        QCOMPARE(_f->wsA->attempts.size(), 2u);
    }

    // A close by the app while the start delay runs cancels the start.
    void ownCloseDuringStartDelay()
    {
        WSClient::startDelay = 200ms;
        auto sip = _f->account(_f->pbx.a);
        QCOMPARE(sip->wsClient->state(), WSClient::State::connecting);
        sip->closeWS();
        // 500 ms outlast the start delay of 200 ms, so a start that had not been cancelled would
        // have reached the server by now.
        testsupport::expectQuietFor(500ms);
        QVERIFY(_f->wsA->attempts.empty());
        QCOMPARE(sip->wsClient->state(), WSClient::State::idle);
    }

    // A server close ("1711: onDone:") and a lost connection ("1707: onError: ")
    // are both followed by a new channel.
    void serverCloseAndDropReconnect()
    {
        auto sip = openAccount();
        QVERIFY(sip);
        auto registers = [&] { return _f->wsA->framesOfType(QStringLiteral("REGISTER")).size(); };
        // The first "REGISTER" must have arrived before the server closes. If it were lost with
        // the connection, the total would lag by one and the waits below for 2 and 3 would time
        // out.
        QVERIFY(QTest::qWaitFor([&] { return registers() == 1; }, 5000));
        _f->wsA->closeAll();
        // The frames are counted over all connections, so 2 means that the new channel has
        // registered itself again, not just that it was accepted.
        QVERIFY(QTest::qWaitFor([&] { return _f->wsA->accepted == 2 && registers() == 2; }, 5000));
        QVERIFY(_f->pbx.console.contains(QStringLiteral("1711: onDone:")));

        _f->wsA->drop();
        QVERIFY(QTest::qWaitFor([&] { return _f->wsA->accepted == 3 && registers() == 3; }, 5000));
        // A connection cut without a closing handshake can surface as an error or as a plain end,
        // so either text will do. The second form needs two lines because closeAll() has already
        // left one.
        QVERIFY(_f->pbx.console.contains(QStringLiteral("1707: onError: ")) ||
                _f->pbx.console.lines().count(QStringLiteral("1711: onDone:")) >= 2);
        QCOMPARE(sip->wsClient->state(), WSClient::State::open);
    }

    // A "PING" is answered at once, also while frames wait for the channel:
    // what waited goes out after the handshake, in order.
    void pingWhileSendsWait()
    {
        // The server sends its "PING" as soon as the channel is up, while the two frames below are
        // still held back. This is what brings the answer and the waiting sends together.
        _f->wsA->pingOnConnect = true;
        WSClient::startDelay = 150ms;
        auto sip = _f->account(_f->pbx.a);
        // In the start delay there is no channel yet: nothing waits, nothing is sent.
        sip->wsClient->sendWSSIPRing(QStringLiteral("tok"), QStringLiteral("c1"), QStringLiteral("no channel"));
        QVERIFY(QTest::qWaitFor([&] { return _f->wsA->attempts.size() == 1; }, 5000));
        // The server has seen the attempt, so the client now has a channel, but its handshake is
        // not finished. Sends made at this point are kept, unlike the one made during the start
        // delay.
        sip->wsClient->sendWSSIPRing(QStringLiteral("tok"), QStringLiteral("c1"), QStringLiteral("waiting 1"));
        sip->wsClient->sendWSSIPRing(QStringLiteral("tok"), QStringLiteral("c1"), QStringLiteral("waiting 2"));
        QVERIFY(QTest::qWaitFor([&] { return !_f->wsA->framesOfType(QStringLiteral("PONG")).empty(); }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return siptest::SipFixture::ringStates(_f->wsA).size() == 2; }, 5000));
        // Exactly these two states, in this order. "no channel" would appear here if a send made
        // during the start delay were stored for later.
        QCOMPARE(siptest::SipFixture::ringStates(_f->wsA), QStringList({"waiting 1", "waiting 2"}));
        QCOMPARE(_f->wsA->framesOfType(QStringLiteral("REGISTER")).size(), 1u);
        QCOMPARE(_f->wsA->framesOfType(QStringLiteral("PONG")).front().dump(), std::string(R"({"type":"PONG"})"));
        QVERIFY(_f->pbx.console.lines().contains(QStringLiteral("-> PONG")));

        // Every later PING is answered too.
        _f->wsA->send(sim::PbxWebSocket::frame(QStringLiteral("PING")));
        QVERIFY(QTest::qWaitFor([&] { return _f->wsA->framesOfType(QStringLiteral("PONG")).size() == 2; }, 5000));
    }

    // A send on a client without any channel does nothing; one waiting for a
    // channel that fails prints its text, and "REGISTER" schedules a retry.
    void sendsWithoutChannel()
    {
        auto sip = _f->account(_f->pbx.a);
        sip->wsClient->sendWSSIPRing(QStringLiteral("tok"), QStringLiteral("c1"), QStringLiteral("nowhere"));
        // The absence of the text separates this case from the one below: with no channel the send
        // is dropped silently, after a failed one it is reported.
        QVERIFY(!_f->pbx.console.contains(QStringLiteral("164: sendWSAnswer() Not ready. Reconnect...")));

        // The account is still in its start delay here, so the refusal is in force before the
        // first attempt is made.
        _f->wsA->refuse = true;
        QVERIFY(QTest::qWaitFor([&] { return _f->wsA->attempts.size() == 1; }, 5000));
        // After a failed attempt the client is idle until the retry begins. The sends follow
        // directly, without another wait, so that they fall into this gap.
        QVERIFY(QTest::qWaitFor([&] { return sip->wsClient->state() == WSClient::State::idle; }, 5000));
        sip->wsClient->sendWSSIPRing(QStringLiteral("tok"), QStringLiteral("c1"), QStringLiteral("failed"));
        sip->wsClient->sendWSAMIPark(QStringLiteral("PJSIP/101-1"));
        // The names inside the printed texts are not those of the methods called above. Search for
        // the texts as they stand; renaming a method does not change them.
        QVERIFY(_f->pbx.console.contains(QStringLiteral("164: sendWSAnswer() Not ready. Reconnect...")));
        QVERIFY(_f->pbx.console.contains(QStringLiteral("164: sendWSSIPPark() Not ready. Reconnect...")));
    }

    // "AWAKE_STATUS" only for an account registered in SIP.
    void awakeStatus()
    {
        auto sip = openAccount();
        QVERIFY(sip);
        sip->sendWSAwakeStatus(1);
        // The flush comes before the check for emptiness, so that a frame still on its way would
        // be counted. Without it the check could pass simply by being too early.
        QVERIFY(siptest::SipFixture::flush(sip, _f->wsA));
        QVERIFY(_f->wsA->framesOfType(QStringLiteral("AWAKE_STATUS")).empty());
        QVERIFY(!_f->pbx.console.contains(QStringLiteral("AWAKE_STATUS")));

        siptest::SipFixture::registerAccount(sip);
        sip->sendWSAwakeStatus(0);
        QVERIFY(
            QTest::qWaitFor([&] { return _f->wsA->framesOfType(QStringLiteral("AWAKE_STATUS")).size() == 1; }, 5000));
        const Json frame = _f->wsA->framesOfType(QStringLiteral("AWAKE_STATUS")).front();
        // Comparing the dumped text fixes the order of the keys and the types of the values: the
        // number 0 passed in goes out as the string "0".
        QCOMPARE(frame.dump(),
                 Json({{"type", "AWAKE_STATUS"}, {"status", "0"}, {"device_token", "push-SECRET-0815"}}).dump());
        // The console shows "***" where the frame itself carries the device token. The two checks
        // together keep the masking to the log and away from what is sent.
        QVERIFY(_f->pbx.console.contains(
            QStringLiteral("1768: {\"type\":\"AWAKE_STATUS\",\"status\":\"0\",\"device_token\":\"***\"}")));
    }

    // The call screen's frames, keys in order.
    void callScreenFrames()
    {
        auto sip = openAccount();
        QVERIFY(sip);
        sip->wsClient->sendWSAMIPark(QStringLiteral("PJSIP/102-2"));
        sip->wsClient->sendWSAMIRedirec(QStringLiteral("PJSIP/102-2"), QStringLiteral("101"),
                                        QStringLiteral("from-internal"));
        sip->wsClient->sendWSAMIMuteAudio(QStringLiteral("PJSIP/101-1"), QStringLiteral("on"));
        sip->wsClient->sendWSSIPRing(QStringLiteral("tok-x"), QStringLiteral("call-1"),
                                     QStringLiteral("CallScreenWidget initState()"));
        QVERIFY(siptest::SipFixture::flush(sip, _f->wsA));
        QCOMPARE(_f->wsA->framesOfType(QStringLiteral("AMI_PARK")).front().dump(),
                 std::string(R"({"type":"AMI_PARK","channel":"PJSIP/102-2"})"));
        // The two raw literals join into one string. The method takes three arguments, yet the
        // frame always has the three "extra_" keys, as empty strings.
        QCOMPARE(
            _f->wsA->framesOfType(QStringLiteral("AMI_REDIRECT")).front().dump(),
            std::string(R"({"type":"AMI_REDIRECT","channel":"PJSIP/102-2","exten":"101","context":"from-internal",)"
                        R"("extra_channel":"","extra_exten":"","extra_context":""})"));
        // "direction" is not an argument of the call: the method puts in "all" itself.
        QCOMPARE(_f->wsA->framesOfType(QStringLiteral("AMI_MUTEAUDIO")).front().dump(),
                 std::string(R"({"type":"AMI_MUTEAUDIO","channel":"PJSIP/101-1","direction":"all","state":"on"})"));
        const Json ring = _f->wsA->framesOfType(QStringLiteral("SIP_RING")).front();
        // Only the keys are compared as a whole, since "date" differs from run to run.
        QCOMPARE(keysOf(ring), QStringList({"type", "call_id", "device_token", "state", "date"}));
        QCOMPARE(text(ring, "device_token"), QStringLiteral("tok-x"));
        QVERIFY(_f->pbx.console.contains(QStringLiteral("160: {\"type\":\"AMI_PARK\",\"channel\":\"PJSIP/102-2\"}")));
        QVERIFY(!_f->pbx.console.contains(QStringLiteral("tok-x")));
    }

    // "AMI_CORESHOWCHANNELS" empties the channel list; the PBX's reports fill
    // it again, one channel per caller number, the later report winning.
    void channelReports()
    {
        auto sip = openAccount();
        QVERIFY(sip);
        // One entry is planted so that the emptying can be seen: if it were left in place, the
        // final size would be 3.
        Globals::sip_channels = {SipChannelModel()};
        _f->wsA->channels = {Json{{"Calleridnum", "101"}, {"Channel", "PJSIP/101-1"}, {"Context", "from-internal"}},
                             Json{{"Calleridnum", "102"}, {"Channel", "PJSIP/102-1"}},
                             Json{{"Calleridnum", "101"}, {"Channel", "PJSIP/101-2"}}};
        sip->wsClient->sendWSAMICoreShowChannels();
        // The completion is posted after the reports have been taken in, so waiting for it makes
        // the list below final.
        QVERIFY(QTest::qWaitFor(
            [&] { return siptest::withAction(_f->pbx.main, BusAction::on_ami_coreshowchannelscomplete).size() == 1; },
            5000));
        QCOMPARE(Globals::sip_channels.size(), 2u);
        // The order shows how a repeated number is handled. The reports are 101, 102 and 101
        // again; the first entry for 101 is removed and the later one appended, which leaves 102
        // in front and "PJSIP/101-2" behind it.
        QCOMPARE(Globals::sip_channels[0].calleridnum, QStringLiteral("102"));
        QCOMPARE(Globals::sip_channels[1].channel, QStringLiteral("PJSIP/101-2"));
        QCOMPARE(siptest::withAction(_f->pbx.home, BusAction::on_ami_coreshowchannelscomplete).size(), 1);
    }

    // On a channel that opened and closed since, the list is emptied though
    // nothing can be written; on one that never opened it stays.
    void channelRequestOnClosedChannels()
    {
        auto sip = openAccount();
        QVERIFY(sip);
        sip->closeWS();
        Globals::sip_channels = {SipChannelModel()};
        sip->wsClient->sendWSAMICoreShowChannels();
        QVERIFY(Globals::sip_channels.empty());
        QVERIFY(_f->pbx.console.contains(QStringLiteral("164: sendWSSIPPark() Not ready. Reconnect...")));

        _f->wsB->refuse = true;
        auto other = _f->account(_f->pbx.b);
        // Both conditions must hold in the same poll. That is the gap after the first failure,
        // before a retry raises the count to 2.
        QVERIFY(QTest::qWaitFor(
            [&] { return _f->wsB->attempts.size() == 1 && other->wsClient->state() == WSClient::State::idle; }, 5000));
        Globals::sip_channels = {SipChannelModel()};
        other->wsClient->sendWSAMICoreShowChannels();
        QCOMPARE(Globals::sip_channels.size(), 1u);
    }

    // Frames that only post on the bus.
    void postingFrames_data()
    {
        QTest::addColumn<QString>("type");
        // The columns "main" and "home" hold everything each of the two buses may receive for the
        // frame. An empty list therefore states that nothing is posted there.
        QTest::addColumn<QStringList>("main");
        QTest::addColumn<QStringList>("home");
        QTest::newRow("CK_ANSWER 200") << "CK_ANSWER 200" << QStringList{"action=reload"} << QStringList{};
        // The two buses get different actions here: the main one is told "NEW_MESSAGE_READ", the
        // home one the name of the frame.
        QTest::newRow("NEW_MESSAGE_AVAILABLE") << "NEW_MESSAGE_AVAILABLE" << QStringList{"action=NEW_MESSAGE_READ"}
                                               << QStringList{"action=NEW_MESSAGE_AVAILABLE"};
        QTest::newRow("ON_AMI_CORESHOWCHANNELSCOMPLETE")
            << "ON_AMI_CORESHOWCHANNELSCOMPLETE" << QStringList{"action=ON_AMI_CORESHOWCHANNELSCOMPLETE"}
            << QStringList{"action=ON_AMI_CORESHOWCHANNELSCOMPLETE"};
        QTest::newRow("AMI_AOR_LIST_COMPLETE") << "AMI_AOR_LIST_COMPLETE" << QStringList{"action=AMI_AOR_LIST_COMPLETE"}
                                               << QStringList{"action=AMI_AOR_LIST_COMPLETE"};
        // From here on the rows expect silence on both buses. An unknown type is treated like a
        // known one without a post, and it is not an error.
        QTest::newRow("INVITE") << "INVITE" << QStringList{} << QStringList{};
        QTest::newRow("GET_EXTENSION 200") << "GET_EXTENSION 200" << QStringList{} << QStringList{};
        QTest::newRow("unknown") << "SOMETHING_ELSE" << QStringList{} << QStringList{};
    }

    void postingFrames()
    {
        QFETCH(QString, type);
        auto sip = openAccount();
        QVERIFY(sip);
        // Opening the account may have posted already. Clearing both lists leaves just what the
        // frame under test causes.
        _f->pbx.main.clear();
        _f->pbx.home.clear();
        _f->wsA->send(sim::PbxWebSocket::frame(type));
        // The "PING" serves as a marker. Frames on one connection are handled in order, so once
        // its "PONG" is back the frame before it has been dealt with, even if that one leaves no
        // trace.
        _f->wsA->send(sim::PbxWebSocket::frame(QStringLiteral("PING")));
        QVERIFY(QTest::qWaitFor([&] { return _f->wsA->framesOfType(QStringLiteral("PONG")).size() == 1; }, 5000));
        // Posts may be delivered a little after the frame is handled. The short pause lets a late
        // or surplus one arrive before the exact comparison.
        testsupport::expectQuietFor(10ms);
        QTEST(_f->pbx.main, "main");
        QTEST(_f->pbx.home, "home");
        QVERIFY(_f->pbx.console.contains(QStringLiteral("<- {\"type\":\"") + type));
        QVERIFY(!_f->pbx.console.contains(QStringLiteral("475!!!")));
    }

    // Frames that do not read are printed and change nothing; the channel stays.
    void badFrames_data()
    {
        QTest::addColumn<QString>("frame");
        // "error" says whether the "475!!!" line is expected. A frame without a usable type is
        // passed over silently, while one that cannot be read is reported.
        QTest::addColumn<bool>("error");
        QTest::newRow("not JSON") << "hello" << true;
        QTest::newRow("JSON but no object") << "[1,2]" << true;
        QTest::newRow("no type") << R"({"data":1})" << false;
        QTest::newRow("null type") << R"({"type":null})" << false;
        // The page has to travel as a string that itself contains JSON. Here it is a plain object,
        // in the next row a string whose content does not parse.
        QTest::newRow("page not a text") << R"({"type":"MORE_EXTENSIONS 200","data":{"total":1}})" << true;
        QTest::newRow("page not JSON") << "{\"type\":\"MORE_EXTENSIONS 200\",\"data\":\"{oops}\"}" << true;
        // This page parses, but "total" is a text and "items" is absent, so it is refused only
        // when the page is built from it.
        QTest::newRow("page refused")
            << QString::fromStdString(
                   Json{{"type", "MORE_EXTENSIONS 200"}, {"data", R"({"total":"1","page_num":0})"}}.dump())
            << true;
        QTest::newRow("join not a list") << R"({"type":"JOIN 200","data":{}})" << true;
        // The brackets balance, so the text is well-formed JSON of 2,000,000 characters and only
        // its depth is extreme. Reading it by plain recursion could exhaust the stack.
        const QByteArray deep = QByteArray(1000000, '[') + QByteArray(1000000, ']');
        QTest::newRow("nested a million deep")
            << QString::fromLatin1(QByteArray(R"({"type":"PING","data":)") + deep + "}") << true;
        // Here the outer frame is shallow, as the nesting sits inside a string. It passes the
        // first parse and must be stopped by the second, the one for the page.
        QTest::newRow("page nested a million deep")
            << QString::fromStdString(Json{{"type", "MORE_EXTENSIONS 200"}, {"data", deep.toStdString()}}.dump())
            << true;
    }

    void badFrames()
    {
        QFETCH(QString, frame);
        QFETCH(bool, error);
        auto sip = openAccount();
        QVERIFY(sip);
        // The planted entry makes damage visible: a refused page must neither empty the directory
        // nor replace a part of it.
        Globals::more_extensions.items = {ExtensionModel(QStringLiteral("kept"))};
        _f->pbx.main.clear();
        _f->wsA->sendText(frame);
        _f->wsA->send(sim::PbxWebSocket::frame(QStringLiteral("PING")));
        QVERIFY(QTest::qWaitFor([&] { return _f->wsA->framesOfType(QStringLiteral("PONG")).size() == 1; }, 5000));
        // The comparison works both ways: the line must be there for unreadable frames and must
        // not be there for those merely ignored.
        QCOMPARE(_f->pbx.console.contains(QStringLiteral("475!!! _OnWSStreamListen ")), error);
        QCOMPARE(Globals::more_extensions.items.size(), 1u);
        QCOMPARE(Globals::more_extensions.items.front().number, QStringLiteral("kept"));
        testsupport::expectQuietFor(10ms);
        QVERIFY(_f->pbx.main.isEmpty());
        QCOMPARE(sip->wsClient->state(), WSClient::State::open);
    }

    void binaryFrame()
    {
        auto sip = openAccount();
        QVERIFY(sip);
        // A binary frame is reported with the same text as an unreadable one, and it does not cost
        // the connection. The length is given explicitly, so the array holds just these three
        // bytes.
        _f->wsA->sendBinary(QByteArray("\x01\x02\x03", 3));
        QVERIFY(QTest::qWaitFor([&] { return _f->pbx.console.contains(QStringLiteral("475!!! _OnWSStreamListen ")); },
                                5000));
        QCOMPARE(sip->wsClient->state(), WSClient::State::open);
    }

    // A directory page replaces Globals::more_extensions; presence reports
    // apply only while a page is there.
    void directoryAndPresence()
    {
        auto sip = openAccount();
        QVERIFY(sip);
        // Sent before any page exists. As frames are handled in order, the arrival of the page's
        // action below proves that this report has been processed and has posted nothing.
        _f->wsA->send(sim::PbxWebSocket::frame(QStringLiteral("CONTACT_STATUS"),
                                               Json{{"Aor", "102"}, {"Contactstatus", "Reachable"}}));
        const Json page = {{"total", 2},
                           {"page_num", 0},
                           {"items",
                            {Json{{"number", "102"}, {"name", "Bob"}, {"status", "Unavailable"}},
                             Json{{"number", "103"}, {"name", "Cy"}, {"status", "Unavailable"}}}}};
        // The page goes in as dumped text, whereas the presence reports carry their data as an
        // object. Passing the page undumped would make it the refused case of badFrames().
        _f->wsA->send(sim::PbxWebSocket::frame(QStringLiteral("MORE_EXTENSIONS 200"), page.dump()));
        QVERIFY(QTest::qWaitFor(
            [&] { return siptest::withAction(_f->pbx.main, BusAction::more_extensions_200).size() == 1; }, 5000));
        QVERIFY(siptest::withAction(_f->pbx.main, BusAction::contact_status).isEmpty());
        QCOMPARE(Globals::more_extensions.items.size(), 2u);

        _f->wsA->send(sim::PbxWebSocket::frame(QStringLiteral("CONTACT_STATUS"),
                                               Json{{"Aor", "102"}, {"Contactstatus", "Reachable"}}));
        QVERIFY(QTest::qWaitFor(
            [&] { return siptest::withAction(_f->pbx.main, BusAction::contact_status).size() == 1; }, 5000));
        // The report names "102", the number of the first entry. The second, "103", keeps its
        // "Unavailable", so the match is by number and not for the whole page.
        QVERIFY(Globals::more_extensions.items[0].isReachable());
        QVERIFY(!Globals::more_extensions.items[1].isReachable());
    }

    // "CK_HANGUP" hangs up this device's incoming call under that uuid, nothing else.
    void ckHangup()
    {
        auto sip = openAccount();
        QVERIFY(sip);
        auto call = siptest::SipFixture::agent(sip).makeIncomingCall(QStringLiteral("in-1"), QStringLiteral("555"));
        auto record = std::make_shared<CallModel>(QStringLiteral("101"), QStringLiteral("101"), QString(), QString(),
                                                  QString(), QString(), QStringLiteral("555"), QStringLiteral("555"),
                                                  QString(), QStringLiteral("in-1"), false);
        Globals::sip_incoming_calls.insert(QStringLiteral("in-1"), record);
        auto withoutCall = std::make_shared<CallModel>(*record);
        withoutCall->uuid = QStringLiteral("in-2");
        Globals::sip_incoming_calls.insert(QStringLiteral("in-2"), withoutCall);
        // The call is attached only after the copy was taken. "in-2" is therefore a known record
        // without a call, and a hangup for it has nothing to act on.
        record->call = call;

        auto hangup = [&](const char *token, const char *uuid) {
            _f->wsA->send(Json{{"type", "CK_HANGUP"}, {"device_token", token}, {"uuid", uuid}});
            _f->wsA->send(sim::PbxWebSocket::frame(QStringLiteral("PING")));
        };
        // Three requests that must do nothing: another device's token, a record without a call,
        // and a uuid that is not listed. The three "PONG" answers show that all of them were
        // handled before the call is looked at.
        hangup("another-device", "in-1");
        hangup("push-SECRET-0815", "in-2");
        hangup("push-SECRET-0815", "unknown");
        QVERIFY(QTest::qWaitFor([&] { return _f->wsA->framesOfType(QStringLiteral("PONG")).size() == 3; }, 5000));
        QVERIFY(call->operations.isEmpty());
        hangup("push-SECRET-0815", "in-1");
        // The whole list is compared, so a second hangup or any other operation already recorded
        // on the call would keep the condition from being met.
        QVERIFY(QTest::qWaitFor([&] { return call->operations == QStringList{"hangup"}; }, 5000));
    }

    // "JOIN 200" adds the accounts of this PBX in order, registers them (one
    // start each: asking again while it registers starts nothing) and selects
    // the last; it uses the receiving channel for them.
    void join200()
    {
        auto sip = openAccount();
        QVERIFY(sip);
        // The arguments give the first extension and the number of records, so 111 and 2 yield the
        // accounts 111 and 112. With the open account 101 that makes the three awaited below.
        const Json records = jointest::PbxFixture::accounts(_f->pbx.a->host(), 111, 2);
        _f->wsA->send(sim::PbxWebSocket::frame(QStringLiteral("JOIN 200"), records));
        QVERIFY(QTest::qWaitFor([&] { return Globals::sips.size() == 3; }, 5000));
        QCOMPARE(jointest::accountsOf(_f->pbx.a->host()), QStringList({"101", "111", "112"}));
        QCOMPARE(Globals::sipSelected->auth_user, QStringLiteral("112"));
        QVERIFY(_f->pbx.console.lines().contains(QStringLiteral("<= JOIN")));
        for (std::size_t i = 1; i < 3; ++i) {
            // The same client object is expected, not an equal one. The accounts of one PBX share
            // a single connection, so closing it affects them all.
            QCOMPARE(Globals::sips[i]->wsClient, sip->wsClient);
        }
        // Gives a surplus start or registration time to happen before the counts are compared with
        // 1.
        testsupport::expectQuietFor(20ms);
        for (std::size_t i = 1; i < 3; ++i) {
            QCOMPARE(siptest::SipFixture::agent(Globals::sips[i]).starts.size(), 1);
            QCOMPARE(siptest::SipFixture::agent(Globals::sips[i]).registers, 1);
        }
        // The new account's registration reports itself on the shared channel.
        siptest::SipFixture::registerAccount(Globals::sips[2]);
        // The first of the two frames dates from the opening of the channel. The second carries
        // "112", so its fields come from the account that registered and not from the one that
        // opened the connection.
        QVERIFY(QTest::qWaitFor([&] { return _f->wsA->framesOfType(QStringLiteral("REGISTER")).size() == 2; }, 5000));
        QCOMPARE(text(_f->wsA->framesOfType(QStringLiteral("REGISTER")).back(), "exten"), QStringLiteral("112"));
        QCOMPARE(_f->wsA->accepted, 1);
        // The frame's passwords never reach the console.
        QVERIFY(!_f->pbx.console.contains(QStringLiteral("sip-SECRET-111")));
    }

    // An empty list only prints; another server's accounts and accounts
    // already listed are not added.
    void join200Refusals()
    {
        auto sip = openAccount();
        QVERIFY(sip);
        _f->wsA->send(sim::PbxWebSocket::frame(QStringLiteral("JOIN 200"), Json::array()));
        // The list mixes both reasons for not adding a record: 201 belongs to the other PBX, 101
        // is the account already held. The size stays 1 although the frame is not empty.
        Json mixed = jointest::PbxFixture::accounts(_f->pbx.b->host(), 201, 1);
        mixed.push_back(jointest::PbxFixture::accounts(_f->pbx.a->host(), 101, 1)[0]);
        _f->wsA->send(sim::PbxWebSocket::frame(QStringLiteral("JOIN 200"), mixed));
        _f->wsA->send(sim::PbxWebSocket::frame(QStringLiteral("PING")));
        QVERIFY(QTest::qWaitFor([&] { return _f->wsA->framesOfType(QStringLiteral("PONG")).size() == 1; }, 5000));
        // Both frames print the line, the empty one included, so it marks the receipt of a list
        // and not the adding of an account.
        QCOMPARE(_f->pbx.console.lines().count(QStringLiteral("<= JOIN")), 2);
        QCOMPARE(Globals::sips.size(), 1u);
        QVERIFY(_f->pbx.console.contains(QStringLiteral("an account of another server is ignored")));
    }

    // A PBX that repeats "JOIN 200" (3,000 frames: the held account with a new
    // password, a new extension each time, another server's account) leaves
    // the held account replaced in place and the list bounded.
    void join200RepeatedStaysBounded()
    {
        auto sip = openAccount();
        QVERIFY(sip);
        // Host, extension and channel are noted before the loop because the held account is
        // replaced during it. Afterwards "sip" is the old object, no longer the one in the list.
        const QString host = _f->pbx.a->host();
        const QString held = sip->auth_user;
        const std::shared_ptr<WSClient> channel = sip->wsClient;
        QString lastPassword;
        for (int i = 0; i < 3000; ++i) {
            Json records;
            // The remainder picks the kind of record. 0 is the held account, last at i = 2997, so
            // the final password ends in "-2997". 1 is a new extension, 5001, 5004 and so on up to
            // 7998, a thousand in all. 2 belongs to the other PBX.
            if (i % 3 == 0) {
                records = jointest::PbxFixture::accounts(host, held.toInt(), 1);
                lastPassword = QStringLiteral("sip-SECRET-again-%1").arg(i);
                records[0]["auth_password"] = ss(lastPassword);
            } else if (i % 3 == 1) {
                records = jointest::PbxFixture::accounts(host, 5000 + i, 1);
            } else {
                records = jointest::PbxFixture::accounts(_f->pbx.b->host(), 7000 + i, 1);
            }
            _f->wsA->send(sim::PbxWebSocket::frame(QStringLiteral("JOIN 200"), records));
        }
        _f->wsA->send(sim::PbxWebSocket::frame(QStringLiteral("PING")));
        // All 3,000 frames lie ahead of the "PING", so its answer comes after the whole load. The
        // limit is 30 seconds here instead of the usual 5.
        QVERIFY(QTest::qWaitFor([&] { return _f->wsA->framesOfType(QStringLiteral("PONG")).size() == 1; }, 30000));
        // 32 is the held account plus 31 of the thousand new extensions; the rest are turned away
        // with the console text checked below.
        QCOMPARE(Globals::sips.size(), 32u);
        QCOMPARE(jointest::accountsOf(_f->pbx.b->host()), QStringList());
        // The held account is first still, with the last password, on the same channel.
        QCOMPARE(Globals::sips.front()->auth_user, held);
        QCOMPARE(Globals::sips.front()->auth_password, lastPassword);
        QCOMPARE(Globals::sips.front()->wsClient, channel);
        // A changed password leads to a new object in the same place. The former one has left,
        // while the channel passes on to its successor.
        QVERIFY(sip->hasLeft());
        QVERIFY(_f->pbx.console.contains(QStringLiteral("too many accounts of this server")));
        QVERIFY(!_f->pbx.console.contains(QStringLiteral("sip-SECRET-again")));
        // The same record again changes nothing.
        const std::shared_ptr<SipModel> now = Globals::sips.front();
        Json same = jointest::PbxFixture::accounts(host, held.toInt(), 1);
        // The record is made with a password of its own, so the last one has to be written in for
        // it to equal what is held.
        same[0]["auth_password"] = ss(lastPassword);
        _f->wsA->send(sim::PbxWebSocket::frame(QStringLiteral("JOIN 200"), same));
        _f->wsA->send(sim::PbxWebSocket::frame(QStringLiteral("PING")));
        QVERIFY(QTest::qWaitFor([&] { return _f->wsA->framesOfType(QStringLiteral("PONG")).size() == 2; }, 5000));
        // Pointers are compared: an unchanged record must leave the very same object in place.
        // Replacing it with an equal one would fail here and in the next check.
        QCOMPARE(Globals::sips.front(), now);
        QVERIFY(!now->hasLeft());
    }

    // "DISJOINED" drops the join of this channel's server only.
    void disjoined()
    {
        auto sip = openAccount();
        QVERIFY(sip);
        auto other = _f->account(_f->pbx.b);
        Globals::sip_joins.insert(_f->pbx.a->host(),
                                  std::make_shared<SipJoinModel>(_f->pbx.a->host(), QStringLiteral("APPROVED")));
        Globals::sip_joins.insert(_f->pbx.b->host(),
                                  std::make_shared<SipJoinModel>(_f->pbx.b->host(), QStringLiteral("APPROVED")));
        _f->wsA->send(Json{{"type", "DISJOINED"}, {"hostname", "unknown.example.test"}});
        // This host does have a join, but the frame arrives on the channel of the other PBX. A
        // server can end only its own join, so both joins and both accounts must survive.
        _f->wsA->send(Json{{"type", "DISJOINED"}, {"hostname", ss(_f->pbx.b->host())}});
        _f->wsA->send(sim::PbxWebSocket::frame(QStringLiteral("PING")));
        QVERIFY(QTest::qWaitFor([&] { return _f->wsA->framesOfType(QStringLiteral("PONG")).size() == 1; }, 5000));
        testsupport::expectQuietFor(50ms);
        QCOMPARE(Globals::sip_joins.size(), 2u);
        QCOMPARE(Globals::sips.size(), 2u);

        // The account is registered before its server ends the join, so the stop meets a live
        // registration and not an idle agent.
        siptest::SipFixture::registerAccount(sip);
        _f->wsA->send(Json{{"type", "DISJOINED"}, {"hostname", ss(_f->pbx.a->host())}});
        QVERIFY(QTest::qWaitFor([&] { return !Globals::sip_joins.contains(_f->pbx.a->host()); }, 5000));
        QVERIFY(Globals::sip_joins.contains(_f->pbx.b->host()));
        QCOMPARE(jointest::accountsOf(_f->pbx.a->host()), QStringList());
        // Its agent stops: unregistered, its calls ended, its connection closed.
        QCOMPARE(siptest::SipFixture::agent(sip).stops, 1);
        QVERIFY(sip->hasLeft());
        QVERIFY(QTest::qWaitFor([&] { return !_f->wsA->closeCodes.empty(); }, 5000));
        // The code is the one ownCloseIsNotRetried() sees for a close by the app. The same rule
        // applies afterwards: no retry, so the attempts stay at 1.
        QCOMPARE(_f->wsA->closeCodes.front(), 1001);
        testsupport::expectQuietFor(300ms);
        QCOMPARE(_f->wsA->attempts.size(), 1u);
    }
};

// The class is declared in a source file and not in a header, so its generated meta-object code is
// included below, after the full declaration. Without it the Q_OBJECT members would have no
// definitions and the slots could not be found.
QUORVEL_TEST_MAIN(TestAppWebSocket)
#include "tst_app_websocket.moc"
