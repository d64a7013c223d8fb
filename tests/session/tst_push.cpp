// Routing of push messages and the incoming-call bridge, with fakes.
#include "app/globals/globals.h"
#include "app/handlers/notification_handler.h"
#include "app/models/deviceModel.h"
#include "app/models/sessionModel.h"
#include "app/services/push_notification_service.h"
#include "base/console.h"
#include "platform/callbridge/fake_call_bridge.h"
#include "platform/prefs/fake_preferences.h"
#include "platform/push/fake_push.h"
#include "tests/session/session_support.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QCoro/QCoroTask>

#include <map>

using namespace std::chrono_literals;

namespace {

// Collects what every bus stream the push path writes to receives.
class BusRecorder final {
public:
    // Subscribes at construction, so anything delivered earlier is not in the list. An entry is
    // the stream's short name, a colon and the text, for example "campaign:UPDATE_CAMPAIGN", and
    // entries stand in order of arrival across all five streams.
    BusRecorder()
    {
        Globals::Bus &g = Globals::app();
        listen(g.homeStreamController, "home");
        listen(g.chatStreamController, "chat");
        listen(g.chatInboxStreamController, "chatInbox");
        listen(g.campaignStreamController, "campaign");
        listen(g.dialpadStreamController, "dialpad");
    }
    QStringList seen;

private:
    // The callback holds this, so a recorder must stay at one address while it is subscribed.
    // Copying or moving one would leave callbacks that write to the old object.
    void listen(BroadcastStream &s, const char *name)
    {
        _subs.push_back(
            s.listen([this, name](const QString &t) { seen << QString::fromLatin1(name) + QLatin1Char(':') + t; }));
    }
    // Declared after seen and therefore destroyed before it, so the subscriptions go first and the
    // list they write to goes last.
    std::vector<BroadcastStream::Subscription> _subs;
};

// The bus delivers on a later turn: every post of a handler has arrived
// after this, and a row that expects none shows that none comes.
void settle()
{
    testsupport::expectQuietFor(30ms);
}

} // namespace

class TestPush final : public QObject {
    Q_OBJECT
private:
    platform::FakePushClient *_push = nullptr;
    platform::FakeCallBridge *_bridge = nullptr;
    platform::FakePreferences *_prefs = nullptr;

private Q_SLOTS:
    // Qt Test runs this before each test function and again before each data row, so no row
    // inherits bus listeners, preferences or bridge calls from the one before. The reset comes
    // first because the lines after it fill the globals again.
    void init()
    {
        Globals::resetForTests();
        const auto fakes = sessiontest::FakePlatform::install();
        _push = fakes.push;
        _bridge = fakes.bridge;
        _prefs = fakes.prefs;
        // The global points at the same fake that the tests inspect, so a value inserted through
        // _prefs is what the session code reads.
        Globals::prefs = _prefs;
        Globals::device = DeviceModel::init(QStringLiteral("dev-1"));
        Globals::session = SessionModel::init();
        notification_handler::ackDelay = std::chrono::milliseconds(50);
    }

    // Each row gives the push data as JSON text and the exact bus entries it must cause, in order;
    // an empty list means that nothing may be posted. In the last row the & and = of the host name
    // arrive as %26 and %3D, so the message still has one action key and the whole text stays
    // inside hostname.
    void routing_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QStringList>("expected");
        // A missing extension is posted as the text null, so the message has the same three keys
        // with or without one.
        QTest::newRow("join without extension")
            << R"({"join":"pbx.example"})" << QStringList{"home:action=join&hostname=pbx.example&exten_num=null"};
        QTest::newRow("join with extension") << R"({"join":"pbx.example","exten_num":"101"})"
                                             << QStringList{"home:action=join&hostname=pbx.example&exten_num=101"};
        // The join key is looked at before service, and only one of them is acted on: no chat
        // entry may follow.
        QTest::newRow("join wins over chat")
            << R"({"join":"h","service":"chat"})" << QStringList{"home:action=join&hostname=h&exten_num=null"};
        QTest::newRow("disjoin") << R"({"disjoin":"h"})" << QStringList{"home:action=disjoin&hostname=h"};
        // A JSON null counts as a missing key, so routing goes on to service instead of posting a
        // disjoin without a host.
        QTest::newRow("null disjoin is absent")
            << R"({"disjoin":null,"service":"campaign"})" << QStringList{"campaign:UPDATE_CAMPAIGN"};
        QTest::newRow("chat goes to both chat streams")
            << R"({"service":"chat"})" << QStringList{"chat:UPDATE_CHAT_LIST", "chatInbox:UPDATE_CHAT_LIST"};
        QTest::newRow("nothing known") << R"({"title":"x"})" << QStringList{};
        QTest::newRow("unknown service") << R"({"service":"weather"})" << QStringList{};
        // Push data is outside text: it can never add a key to the message.
        QTest::newRow("host name cannot add a key")
            << R"({"join":"h&action=main_logout"})"
            << QStringList{"home:action=join&hostname=h%26action%3Dmain_logout&exten_num=null"};
    }
    void routing()
    {
        QFETCH(QString, data);
        QFETCH(QStringList, expected);
        // The recorder has to exist before the message is handled, or the posts would have no
        // listener to reach.
        BusRecorder bus;
        notification_handler::commonMessageHandler(platform::PushMessage{Json::parse(data.toStdString())});
        settle();
        QCOMPARE(bus.seen, expected);
    }

    // The listening column decides whether a recorder, and with it a dialpad listener, exists at
    // all. The line column is text that must turn up in the console output; when it is empty the
    // output is not checked.
    void myPhoneEvents_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<bool>("listening");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("line");
        // The number at the start of the expected line is part of the logged text, so changing
        // that log message breaks this row.
        QTest::newRow("incoming call event")
            << R"({"service":"myphone","action":"INCOMING_CALL_EVENT","event":"ACCEPT","uuid":"u1"})" << true
            << QStringList{"dialpad:action=INCOMING_CALL_EVENT&event=ACCEPT&uuid=u1"}
            << "296: ANDROID commonMessageHandler(event=action=INCOMING_CALL_EVENT&event=ACCEPT&uuid=u1)";
        // The uuid is the number 5 and is not turned into text: the event is dropped rather than
        // posted with uuid=5.
        QTest::newRow("event without a text uuid")
            << R"({"service":"myphone","action":"INCOMING_CALL_EVENT","event":"ACCEPT","uuid":5})" << true
            << QStringList{} << "";
        // A rejection is passed on with device_type=android added, which the incoming-call event
        // above does not carry.
        QTest::newRow("reject with a listener")
            << R"({"service":"myphone","action":"CALLKEEP_EVENT","event":"CALLKEEP_REJECT","uuid":"u2"})" << true
            << QStringList{"dialpad:action=CALLKEEP_EVENT&event=CALLKEEP_REJECT&uuid=u2&device_type=android"} << "";
        // With nobody listening there is no list to look at, so the logged line is the only
        // evidence that the handler noticed the missing listener.
        QTest::newRow("reject without a listener")
            << R"({"service":"myphone","action":"CALLKEEP_EVENT","event":"CALLKEEP_REJECT","uuid":"u2"})" << false
            << QStringList{} << "353: main Globals.app.dialpadStreamController.hasListener is FALSE";
        QTest::newRow("other callkeep event")
            << R"({"service":"myphone","action":"CALLKEEP_EVENT","event":"CALLKEEP_ANSWER","uuid":"u2"})" << true
            << QStringList{} << "";
    }
    void myPhoneEvents()
    {
        QFETCH(QString, data);
        QFETCH(bool, listening);
        QFETCH(QStringList, expected);
        QFETCH(QString, line);
        // Capturing starts before the message is handled, so that lines written at once and lines
        // written on later turns are both held.
        console::Capture capture;
        // Left empty, the optional means that no stream has a listener from this test. emplace
        // builds the recorder in place, which its callbacks need because they keep its address.
        std::optional<BusRecorder> bus;
        if (listening)
            bus.emplace();
        notification_handler::commonMessageHandler(platform::PushMessage{Json::parse(data.toStdString())});
        if (listening) {
            // The handler works on later turns, one message after the other:
            // once a following event has reached the dialpad, the row's
            // message has been handled, whatever it posted or not.
            notification_handler::commonMessageHandler(platform::PushMessage{
                Json::parse(R"({"service":"myphone","action":"INCOMING_CALL_EVENT","event":"END","uuid":"probe"})")});
            const QString probe = QStringLiteral("dialpad:action=INCOMING_CALL_EVENT&event=END&uuid=probe");
            QTRY_VERIFY2_WITH_TIMEOUT(bus->seen.contains(probe), qPrintable(bus->seen.join(QLatin1String(" | "))),
                                      10000);
            settle();
            // The probe must be the last entry. That shows both that the row's own posts came
            // before it and that nothing arrived late, after the probe.
            QCOMPARE(bus->seen, expected + QStringList{probe});
        }
        // Polls for up to ten seconds, because the line may be written on a later turn. In the row
        // without a listener this is also the only wait for the handler.
        if (!line.isEmpty())
            QTRY_VERIFY2_WITH_TIMEOUT(capture.contains(line), qPrintable(capture.text()), 10000);
    }

    // Follows a call notice to the bridge: set up once, show the call, then bring the app to the
    // foreground. The call text is built from uuid, number, name and kind, so the first notice
    // gives "display c-1 205 Bob video".
    void incomingCall()
    {
        notification_handler::commonMessageHandler(platform::PushMessage{Json::parse(
            R"({"service":"myphone","action":"INCOMING_CALL","uuid":"c-1","fromNumber":"205","fromName":"Bob","hasVideo":"true"})")});
        QVERIFY(_bridge->calls.isEmpty()); // the work runs on a later turn
        QTRY_COMPARE(_bridge->calls, (QStringList{"setup", "display c-1 205 Bob video", "foreground"}));
        QVERIFY(Globals::callkeepSetupDone);
        QVERIFY(_bridge->lastOptions["ios"]["appName"] == "messenger");
        QVERIFY(_bridge->lastOptions["android"]["alertDescription"] == "Belvanth needs to access your phone accounts");

        // Only the recorded calls are cleared. The setup flag stays set within this test function,
        // which is why the second list must hold no further "setup".
        _bridge->calls.clear();
        for (const char *video : {"True", "1"}) {
            notification_handler::commonMessageHandler(platform::PushMessage{Json{{"service", "myphone"},
                                                                                  {"action", "INCOMING_CALL"},
                                                                                  {"uuid", "c-2"},
                                                                                  {"fromNumber", "206"},
                                                                                  {"fromName", "Al"},
                                                                                  {"hasVideo", video}}});
            settle();
        }
        // Set up once per run; only the text "true" means video.
        QCOMPARE(_bridge->calls,
                 (QStringList{"display c-2 206 Al audio", "foreground", "display c-2 206 Al audio", "foreground"}));
    }

    // With no session held, the notice loads the stored one; with no login
    // stored there is none, and the device keeps its stored id.
    void incomingCallMakesASession()
    {
        // An empty sessionId is what stands for no session here. The device id is emptied too, so
        // that "stored-id" can only have come from the preferences.
        Globals::session->sessionId.clear();
        _prefs->plain.insert(QStringLiteral("device_uuid"), QStringLiteral("stored-id"));
        Globals::device->id.clear();
        notification_handler::commonMessageHandler(
            platform::PushMessage{Json{{"service", "myphone"}, {"action", "INCOMING_CALL"}, {"uuid", "c-3"}}});
        // The session is looked up through Globals on every poll, so the check still works if the
        // handler puts another session object there.
        QTRY_VERIFY(!Globals::session->device->id.isEmpty());
        QCOMPARE(Globals::session->device->id, QStringLiteral("stored-id"));
        // The stored id must be left as it was, not replaced by a newly made one.
        QCOMPARE(_prefs->plain.value(QStringLiteral("device_uuid")), QStringLiteral("stored-id"));
    }

    // Registers twice in one run, first with permission and then after a refusal, to show what is
    // stored and that the message subscription is neither lost nor doubled.
    void registration()
    {
        console::Capture capture;
        _push->token = QStringLiteral("push-token-secret");
        Globals::session->sessionId = QStringLiteral("sid");
        testsupport::await(PushNotificationService::instance().registerNotification(), "the push registration");
        QCOMPARE(Globals::device->id, QStringLiteral("pafi-xtsjkg-ww"));
        QCOMPARE(Globals::device->token, QStringLiteral("push-token-secret"));
        // Compares the pointers: session and globals must share one device record, since with two
        // equal copies a later change to one would not reach the other.
        QCOMPARE(Globals::session->device, Globals::device);
        // The session must be saved after the device id was set, or the stored text would lack the
        // new id.
        QVERIFY(_prefs->secrets.value(QStringLiteral("session")).contains(QStringLiteral("pafi-xtsjkg-ww")));
        QVERIFY(capture.contains(QStringLiteral("Notification permission granted.")));
        // The token is kept in the device record but must not appear in the console output.
        QVERIFY(!capture.text().contains(QStringLiteral("push-token-secret")));

        BusRecorder bus;
        // Goes through the subscription made by the registration, not straight into the handler as
        // the routing tests do.
        _push->deliver(Json{{"service", "campaign"}});
        settle();
        QCOMPARE(bus.seen, QStringList{"campaign:UPDATE_CAMPAIGN"});
        QVERIFY(capture.contains(QStringLiteral("onMessage: foreground push received")));

        _push->status = platform::AuthorizationStatus::denied;
        // Emptied so that the refusal text found below belongs to the second registration.
        capture.clear();
        testsupport::await(PushNotificationService::instance().registerNotification(),
                           "the push registration after a refusal");
        QVERIFY(capture.contains(QStringLiteral("User declined or has not accepted permission")));
        // Still one subscription: one message, one delivery.
        bus.seen.clear();
        _push->deliver(Json{{"service", "campaign"}});
        settle();
        QCOMPARE(bus.seen.size(), 1);
    }

    // When push cannot start, registration ends quietly: no exception, no log line, and the device
    // keeps the id it had. Asking for the initial message in the same state throws instead, so its
    // callers must expect PushError.
    void registrationWithoutPush()
    {
        console::Capture capture;
        _push->initializeError = QStringLiteral("no push here");
        Globals::device->id = QStringLiteral("from-prefs");
        testsupport::await(PushNotificationService::instance().registerNotification(),
                           "the push registration without push");
        QCOMPARE(Globals::device->id, QStringLiteral("from-prefs"));
        QVERIFY(capture.lines().isEmpty());
        QVERIFY_THROWS_EXCEPTION(platform::PushError,
                                 testsupport::await(PushNotificationService::instance().checkForInitialMessage(),
                                                    "the initial message without push"));
    }

    // The message that started the app is read and logged but not put on the bus, although its
    // service is chat. Reading is strict about the title: the number 5 raises JsonReadError
    // instead of being turned into text.
    void initialMessage()
    {
        console::Capture capture;
        _push->initialMessage = platform::PushMessage{Json{{"title", "t"}, {"service", "chat"}}};
        BusRecorder bus;
        testsupport::await(PushNotificationService::instance().checkForInitialMessage(), "the initial message");
        settle();
        QVERIFY(capture.contains(QStringLiteral("Initial message handled.")));
        QVERIFY(bus.seen.isEmpty()); // not routed
        _push->initialMessage = platform::PushMessage{Json{{"title", 5}}};
        QVERIFY_THROWS_EXCEPTION(JsonReadError,
                                 testsupport::await(PushNotificationService::instance().checkForInitialMessage(),
                                                    "the unreadable initial message"));
    }
};

QUORVEL_TEST_MAIN(TestPush)
#include "tst_push.moc"
