// The fake agent is what the app's tests stand on: it must record what is
// asked and tell listeners what a test raises, in order.
#include "platform/sip/fake_user_agent.h"
#include "tests/support/core_test_main.h"
#include "tests/support/task_wait.h"

#include <QCoro/QCoroTask>

using namespace platform::sip;

namespace {

// Turns events of different kinds into plain strings in one shared list, so a test can check the
// order across kinds with a single comparison. A transport event becomes "transport CONNECTED",
// and a call event carries id, state and originator, as in "call c1@x PROGRESS remote".
struct SeenListener final : Listener {
    QStringList seen;
    // Runs inside the agent's delivery, after the event is noted, which lets a test change the
    // listener list halfway through. It is empty unless a test sets it, and calling an empty
    // std::function throws, hence the check before the call.
    std::function<void()> onRegistration;
    void callStateChanged(const CallPtr &call, const CallStateEvent &e) override
    {
        seen << QStringLiteral("call %1 %2 %3").arg(call->id(), stateName(e.state), originatorName(e.originator));
    }
    void registrationStateChanged(const RegistrationStateEvent &e) override
    {
        seen << QStringLiteral("registration ") + stateName(e.state);
        if (onRegistration)
            onRegistration();
    }
    void transportStateChanged(const TransportStateEvent &e) override
    {
        seen << QStringLiteral("transport ") + stateName(e.state);
    }
    void onNewMessage(const MessageEvent &m) override { seen << m.toString(); }
};

} // namespace

class TestSipFake final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void eventsReachListenersInOrder()
    {
        FakeUserAgent agent;
        SeenListener a, b;
        agent.addListener(&a);
        agent.addListener(&b);
        agent.addListener(&a); // once only
        agent.raiseTransport(TransportState::connected);
        agent.raiseRegistration(RegistrationState::registered);
        QVERIFY(agent.isRegistered());
        // Making the call tells listeners nothing by itself: the expected list has no entry for it
        // until raiseCallState() below.
        auto call = agent.makeIncomingCall(QStringLiteral("c1@x"), QStringLiteral("1002"));
        agent.raiseCallState(call, CallState::PROGRESS, Originator::remote);
        agent.raiseMessage({QStringLiteral("sip:1002@pbx"), {}, QStringLiteral("text/plain"), QStringLiteral("hi")});
        const QStringList expected{QStringLiteral("transport CONNECTED"), QStringLiteral("registration REGISTERED"),
                                   QStringLiteral("call c1@x PROGRESS remote"),
                                   QStringLiteral("MESSAGE from sip:1002@pbx: hi")};
        // A listener held twice would show its strings twice here, so this also checks the
        // repeated addListener().
        QCOMPARE(a.seen, expected);
        QCOMPARE(b.seen, expected);
        QCOMPARE(call->state(), CallState::PROGRESS);
    }

    void listenerRemovedWhileDelivering()
    {
        FakeUserAgent agent;
        SeenListener a, b;
        // a was added first and so is told first. It takes b off the list before b's turn, and b
        // must then hear nothing of an event already under way.
        a.onRegistration = [&] { agent.removeListener(&b); };
        agent.addListener(&a);
        agent.addListener(&b);
        agent.raiseRegistration(RegistrationState::unregistered);
        QCOMPARE(a.seen.size(), 1);
        QVERIFY(b.seen.isEmpty());
    }

    void callsAreRecordedAndRefusedWhenDisconnected()
    {
        FakeUserAgent agent;
        auto stream = std::make_shared<FakeMediaStream>(true, true);
        CallPtr placed = agent.call(QStringLiteral("1002"), false, stream);
        QVERIFY(placed);
        QCOMPARE(placed->direction(), Direction::outgoing);
        // From here call() returns null, yet the attempt is still recorded: placedCalls grows to
        // 2, and its second entry holds a null call.
        agent.connected = false;
        QVERIFY(!agent.call(QStringLiteral("1003"), true, nullptr));
        QCOMPARE(agent.placedCalls.size(), 2);
        // Converted so that both sides of QCOMPARE have the same type.
        QCOMPARE(agent.placedCalls[0].stream, MediaStreamPtr(stream));
        QVERIFY(!agent.placedCalls[1].call);

        auto fake = agent.placedCalls[0].call;
        fake->hold();
        fake->refer(QStringLiteral("1004"));
        // An operation named in failing throws CallError and leaves no entry in operations, so the
        // list below ends at "refer 1004" without a "hangup".
        fake->failing << QStringLiteral("hangup");
        QVERIFY_THROWS_EXCEPTION(CallError, fake->hangup());
        QCOMPARE(fake->operations, (QStringList{QStringLiteral("hold"), QStringLiteral("refer 1004")}));
    }

    // A screen asks for an operation and carries on: a refusal comes back
    // as a status with the call's words, a done operation as ok.
    void statusInsteadOfTheException()
    {
        FakeUserAgent agent;
        CallPtr placed = agent.call(QStringLiteral("1002"), true, nullptr);
        QVERIFY(placed);
        auto fake = agent.placedCalls[0].call;
        // hold and hangup stay out of this list, so one call shows both outcomes: those two return
        // ok and are logged, refer and dtmf return an error and are not.
        fake->failing << QStringLiteral("refer") << QStringLiteral("dtmf");
        QVERIFY(placed->tryHold().ok());
        const CallStatus refused = placed->tryRefer(QStringLiteral("1004"));
        QVERIFY(!refused.ok());
        QCOMPARE(refused.error, QStringLiteral("fake call refuses refer"));
        QVERIFY(!placed->trySendDTMF(QStringLiteral("1")).ok());
        QVERIFY(placed->tryHangup().ok());
        QCOMPARE(fake->operations, (QStringList{QStringLiteral("hold"), QStringLiteral("hangup")}));
    }

    void autoRegisterRaisesOnNextTurn()
    {
        FakeUserAgent agent;
        agent.autoRegister = true;
        SeenListener a;
        agent.addListener(&a);
        Settings s;
        agent.start(s);
        // start() must return before the registration is told. QTRY_COMPARE then runs the event
        // loop, which is what lets the event through.
        QVERIFY(a.seen.isEmpty());
        QTRY_COMPARE(a.seen, QStringList{QStringLiteral("registration REGISTERED")});
        QCOMPARE(agent.starts.size(), 1);
    }

    void fakeMediaGivesFixedDescriptions()
    {
        FakeMediaEndpoint media;
        auto session = media.createSession({{}, nullptr, true, nullptr});
        const QString offer = testsupport::await(session->createOffer(MediaDirection::sendonly), "the offer");
        QVERIFY(offer.contains(QStringLiteral("m=video")));
        QVERIFY(offer.contains(QStringLiteral("a=sendonly")));
        // The false marks the description as an answer, which the session logs as "remote answer".
        testsupport::await(session->setRemote(QStringLiteral("v=0\r\n"), false), "the remote description");
        session->close();
        // The endpoint keeps the sessions it made, so the log can still be read through media
        // after close().
        QCOMPARE(
            media.sessions.back()->operations,
            (QStringList{QStringLiteral("offer sendonly"), QStringLiteral("remote answer"), QStringLiteral("close")}));
    }
};

QUORVEL_CORE_TEST_MAIN(TestSipFake)
#include "tst_sip_fake.moc"
