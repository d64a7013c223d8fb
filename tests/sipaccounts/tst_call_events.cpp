// What an account does with its agent's call events (fake agent), with the
// state reports and channel requests arriving at the simulated PBX over TLS;
// the tones.
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/globals.h"
#include "app/globals/wssclient.h"
#include "app/models/myPhone/extensionModel.h"
#include "app/models/sip/callModel.h"
#include "app/models/sip/sipModel.h"
#include "platform/audio/fake_tone_player.h"
#include "platform/callbridge/fake_call_bridge.h"
#include "tests/sipaccounts/sipFixture.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QFile>
#include <QTimer>

#include <QCoro/QCoroTask>

using namespace std::chrono_literals;

using platform::sip::CallState;
using platform::sip::FakeCall;

Q_DECLARE_METATYPE(platform::sip::CallState)

namespace {

QString stateText(CallState state)
{
    return QStringLiteral("810: _handleLogCallState callState=CallStateEnum.") + platform::sip::stateName(state);
}

} // namespace

class TestCallEvents final : public QObject {
    Q_OBJECT

    std::unique_ptr<siptest::SipFixture> _f;
    std::shared_ptr<SipModel> _sip;

    platform::sip::FakeUserAgent &agent() { return siptest::SipFixture::agent(_sip); }
    int channelRequests()
    {
        return static_cast<int>(_f->wsA->framesOfType(QStringLiteral("AMI_CORESHOWCHANNELS")).size());
    }

    // A dial on the registered account that places its call.
    std::pair<std::shared_ptr<CallModel>, std::shared_ptr<FakeCall>> dial(const QString &number)
    {
        auto record = testsupport::await(_sip->startDialout(ExtensionModel(number), false), "the dial");
        if (!record || agent().placedCalls.isEmpty())
            return {};
        return {record, agent().placedCalls.back().call};
    }

private Q_SLOTS:
    void init()
    {
        _f = std::make_unique<siptest::SipFixture>();
        QVERIFY(_f->start());
        _sip = _f->openAccountA();
        QVERIFY(_sip);
    }

    void cleanup()
    {
        const QString problems = _f->pbx.problems();
        _sip.reset();
        _f.reset();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    void oneReportPerEvent_data()
    {
        QTest::addColumn<CallState>("state");
        QTest::addColumn<bool>("asksForChannels");
        for (int s = 0; s <= 13; ++s) {
            const auto state = static_cast<CallState>(s);
            const bool asks =
                state != CallState::STREAM && state != CallState::PROGRESS && state != CallState::CALL_INITIATION;
            QTest::newRow(qPrintable(platform::sip::stateName(state))) << state << asks;
        }
    }

    // Every event of a call reports exactly its state; stream, progress and
    // initiation ask for no channel list, every other state for one.
    void oneReportPerEvent()
    {
        QFETCH(CallState, state);
        QFETCH(bool, asksForChannels);
        auto [record, call] = dial(QStringLiteral("102"));
        QVERIFY(call);
        const int before = channelRequests();
        agent().raiseCallState(call, state);
        QVERIFY(siptest::SipFixture::flush(_sip, _f->wsA));
        QCOMPARE(siptest::SipFixture::ringStates(_f->wsA), QStringList{stateText(state)});
        Json ring;
        for (const Json &f : _f->wsA->framesOfType(QStringLiteral("SIP_RING"))) {
            if (qs(f["state"].get<std::string>()) == stateText(state))
                ring = f;
        }
        QCOMPARE(qs(ring["call_id"].get<std::string>()), call->id());
        QCOMPARE(qs(ring["device_token"].get<std::string>()), QStringLiteral("push-SECRET-0815"));
        QCOMPARE(channelRequests() - before, asksForChannels ? 1 : 0);
        if (state == CallState::STREAM)
            QVERIFY(_f->pbx.console.contains(
                QStringLiteral("+++++++++++++++++++++++ 1670: callStateChanged CallStateEnum.STREAM")));
    }

    // The first progress announces the call once; the record holds its call.
    void outgoingAnnouncedOnce()
    {
        auto [record, call] = dial(QStringLiteral("102"));
        QVERIFY(call);
        QCOMPARE(record->call, std::static_pointer_cast<platform::sip::Call>(call));
        agent().raiseCallState(call, CallState::PROGRESS);
        agent().raiseCallState(call, CallState::PROGRESS);
        testsupport::expectQuietFor(10ms); // both progress events are handled
        const QStringList outgoing = siptest::withAction(_f->pbx.home, BusAction::outgoing);
        QCOMPARE(outgoing.size(), 1);
        const BusMessage m = BusMessage::parse(outgoing.front());
        QCOMPARE(m.value(BusKey::callid), call->id());
        QCOMPARE(m.value(BusKey::uuid), record->uuid);
        QCOMPARE(m.value(BusKey::sip_server), _f->pbx.a->host());
        QCOMPARE(m.value(BusKey::sip_authuser), QStringLiteral("101"));
        QVERIFY(record->announced);
        QVERIFY(_sip->calls.contains(call->id()));
        QCOMPARE(siptest::SipFixture::flush(_sip, _f->wsA), true);
        QCOMPARE(siptest::SipFixture::ringStates(_f->wsA).size(), 2);
    }

    // Two calls at once each get their own message and record; the end of one
    // removes only its own.
    void twoOutgoingCalls()
    {
        auto [first, firstCall] = dial(QStringLiteral("102"));
        auto [second, secondCall] = dial(QStringLiteral("103"));
        QVERIFY(firstCall && secondCall);
        // The second call's events come first.
        agent().raiseCallState(secondCall, CallState::CALL_INITIATION);
        agent().raiseCallState(firstCall, CallState::PROGRESS);
        QTRY_COMPARE(siptest::withAction(_f->pbx.home, BusAction::outgoing).size(), 2);
        const QStringList outgoing = siptest::withAction(_f->pbx.home, BusAction::outgoing);
        QCOMPARE(BusMessage::parse(outgoing[0]).value(BusKey::uuid), second->uuid);
        QCOMPARE(BusMessage::parse(outgoing[1]).value(BusKey::uuid), first->uuid);

        agent().raiseCallState(secondCall, CallState::ENDED);
        QTRY_VERIFY(!siptest::withAction(_f->pbx.home, BusAction::callscreen_hangup).isEmpty());
        QVERIFY(Globals::outgoingCalls.contains(first->uuid));
        QVERIFY(!Globals::outgoingCalls.contains(second->uuid));
        QVERIFY(!_sip->calls.contains(secondCall->id()));
        QVERIFY(_sip->calls.contains(firstCall->id()));
        QCOMPARE(siptest::withAction(_f->pbx.home, BusAction::callscreen_hangup),
                 QStringList{busMessage(BusAction::callscreen_hangup, {{BusKey::uuid, second->uuid}})});
    }

    // A failed outgoing call: record gone, hang-up without a uuid.
    void outgoingFailed()
    {
        auto [record, call] = dial(QStringLiteral("102"));
        QVERIFY(call);
        agent().raiseCallState(call, CallState::PROGRESS);
        agent().raiseCallState(call, CallState::FAILED);
        QTRY_VERIFY(!siptest::withAction(_f->pbx.home, BusAction::callscreen_hangup).isEmpty());
        QVERIFY(Globals::outgoingCalls.empty());
        QVERIFY(_sip->calls.empty());
        QCOMPARE(siptest::withAction(_f->pbx.home, BusAction::callscreen_hangup),
                 QStringList{"action=callscreen_hangup"});
    }

    // An outgoing call that no dial made (no waiting record): kept in calls, nothing posted.
    void outgoingWithoutRecord()
    {
        auto call = std::make_shared<FakeCall>();
        call->callId = QStringLiteral("stray");
        call->dir = platform::sip::Direction::outgoing;
        agent().raiseCallState(call, CallState::PROGRESS);
        testsupport::expectQuietFor(10ms);
        QVERIFY(_sip->calls.contains(QStringLiteral("stray")));
        QVERIFY(siptest::withAction(_f->pbx.home, BusAction::outgoing).isEmpty());
        agent().raiseCallState(call, CallState::ENDED);
        QTRY_COMPARE(siptest::withAction(_f->pbx.home, BusAction::callscreen_hangup),
                     QStringList{"action=callscreen_hangup&uuid="});
    }

    // An incoming call to a registered account: "1529" on the next turn, the
    // record under the Call-ID and the shell asked for a ringing window.
    void incomingRegistered()
    {
        // A Call-ID with bus delimiters stays one value.
        const QString callId = QStringLiteral("in-1&action=main_logout#x");
        auto call = agent().makeIncomingCall(callId, QStringLiteral("555"), QStringLiteral("Caller & Co"), true);
        agent().raiseCallState(call, CallState::CALL_INITIATION);
        QVERIFY(!Globals::sip_incoming_calls.contains(callId));
        QVERIFY(QTest::qWaitFor([&] { return Globals::sip_incoming_calls.contains(callId); }, 1000));
        const std::shared_ptr<CallModel> record = *Globals::sip_incoming_calls.find(callId);
        QCOMPARE(record->uuid, callId);
        QCOMPARE(record->to, QStringLiteral("101"));
        QCOMPARE(record->toUsername, QStringLiteral("101"));
        QCOMPARE(record->toHostname, _f->pbx.a->host());
        QCOMPARE(record->toName, QStringLiteral("Ext 101"));
        QCOMPARE(record->toToken, QStringLiteral("push-SECRET-0815"));
        QCOMPARE(record->from, QStringLiteral("555"));
        QCOMPARE(record->fromUsername, QStringLiteral("555"));
        QCOMPARE(record->fromName, QStringLiteral("Caller & Co"));
        QVERIFY(record->hasVideo);
        QVERIFY(!record->isIncoming);
        QCOMPARE(record->call, std::static_pointer_cast<platform::sip::Call>(call));
        QVERIFY(!_sip->calls.contains(callId));

        QTRY_COMPARE(siptest::withAction(_f->pbx.home, BusAction::callscreen_nocallkeep).size(), 1);
        const QStringList windows = siptest::withAction(_f->pbx.home, BusAction::callscreen_nocallkeep);
        QCOMPARE(windows.size(), 1);
        QCOMPARE(BusMessage::parse(windows.front()).value(BusKey::uuid), callId);
        QCOMPARE(BusMessage::parse(windows.front()).pairs().size(), 2u);
        QVERIFY(siptest::SipFixture::flush(_sip, _f->wsA));
        QCOMPARE(siptest::SipFixture::ringStates(_f->wsA),
                 QStringList({stateText(CallState::CALL_INITIATION), QStringLiteral("1529")}));

        // Our ringing reports the call again: it is announced once, its
        // record kept, one "1529" in all.
        agent().raiseCallState(call, CallState::PROGRESS);
        testsupport::expectQuietFor(50ms); // no second window is asked for
        QVERIFY(siptest::SipFixture::flush(_sip, _f->wsA));
        QCOMPARE(siptest::withAction(_f->pbx.home, BusAction::callscreen_nocallkeep).size(), 1);
        QCOMPARE(*Globals::sip_incoming_calls.find(callId), record);
        QCOMPARE(Globals::sip_incoming_calls.size(), 1u);
        QCOMPARE(siptest::SipFixture::ringStates(_f->wsA),
                 QStringList(
                     {stateText(CallState::CALL_INITIATION), QStringLiteral("1529"), stateText(CallState::PROGRESS)}));

        // The end removes it, ends the bridge's call and closes the window.
        agent().raiseCallState(call, CallState::ENDED);
        QTRY_COMPARE(siptest::withAction(_f->pbx.home, BusAction::callscreen_hangup).size(), 1);
        QVERIFY(Globals::sip_incoming_calls.empty());
        QTRY_COMPARE(_f->bridge->calls, QStringList{QStringLiteral("end ") + callId});
        const QStringList hangups = siptest::withAction(_f->pbx.home, BusAction::callscreen_hangup);
        QCOMPARE(hangups.size(), 1);
        QCOMPARE(BusMessage::parse(hangups.front()).value(BusKey::uuid), callId);
    }

    // A failed incoming call leaves its record.
    void incomingFailedKeepsRecord()
    {
        auto call = agent().makeIncomingCall(QStringLiteral("in-2"), QStringLiteral("555"));
        agent().raiseCallState(call, CallState::CALL_INITIATION);
        QVERIFY(QTest::qWaitFor([&] { return Globals::sip_incoming_calls.contains(QStringLiteral("in-2")); }, 1000));
        agent().raiseCallState(call, CallState::FAILED);
        QTRY_COMPARE(siptest::withAction(_f->pbx.home, BusAction::callscreen_hangup),
                     QStringList{"action=callscreen_hangup"});
        QVERIFY(Globals::sip_incoming_calls.contains(QStringLiteral("in-2")));
        QVERIFY(_f->bridge->calls.isEmpty());
    }

    // Not registered: "1529" twice, the console line, no record and no window.
    void incomingWhileUnregistered()
    {
        agent().raiseRegistration(platform::sip::RegistrationState::unregistered);
        auto call = agent().makeIncomingCall(QStringLiteral("in-3"), QStringLiteral("555"));
        agent().raiseCallState(call, CallState::PROGRESS);
        QVERIFY(QTest::qWaitFor(
            [&] {
                return _f->pbx.console.contains(QStringLiteral("!!!! 540: Can't get incoming call for this call."));
            },
            1000));
        QVERIFY(Globals::sip_incoming_calls.empty());
        QVERIFY(siptest::withAction(_f->pbx.home, BusAction::callscreen_nocallkeep).isEmpty());
        QVERIFY(siptest::SipFixture::flush(_sip, _f->wsA));
        QCOMPARE(siptest::SipFixture::ringStates(_f->wsA),
                 QStringList({stateText(CallState::PROGRESS), QStringLiteral("1529"), QStringLiteral("1529")}));
        QVERIFY(call->operations.isEmpty());
    }

    // The bridge's end request failing stays with the request.
    void bridgeFailureIsContained()
    {
        platform::setCallBridge(nullptr);
        _f->bridge = nullptr;
        auto call = agent().makeIncomingCall(QStringLiteral("in-4"), QStringLiteral("555"));
        agent().raiseCallState(call, CallState::PROGRESS);
        QVERIFY(QTest::qWaitFor([&] { return Globals::sip_incoming_calls.contains(QStringLiteral("in-4")); }, 1000));
        agent().raiseCallState(call, CallState::ENDED);
        QTRY_COMPARE(siptest::withAction(_f->pbx.home, BusAction::callscreen_hangup).size(), 1);
        QVERIFY(_f->pbx.console.contains(QStringLiteral("onEndedFailedCallState")));
        QVERIFY(Globals::sip_incoming_calls.empty());
        QCOMPARE(siptest::withAction(_f->pbx.home, BusAction::callscreen_hangup).size(), 1);
    }

    // Without a client the account reports nothing, and the rest goes on.
    void withoutClient()
    {
        _sip->closeWS();
        _sip->wsClient.reset();
        auto call = agent().makeIncomingCall(QStringLiteral("in-5"), QStringLiteral("555"));
        agent().raiseCallState(call, CallState::PROGRESS);
        QVERIFY(QTest::qWaitFor([&] { return Globals::sip_incoming_calls.contains(QStringLiteral("in-5")); }, 1000));
        agent().raiseCallState(call, CallState::ENDED);
        QTRY_VERIFY(Globals::sip_incoming_calls.empty());
        testsupport::expectQuietFor(50ms);
        QVERIFY(siptest::SipFixture::ringStates(_f->wsA).isEmpty());
    }

    // The app's close: every open call is hung up, then the registered
    // account unregisters; the wait ends once the calls ended and the
    // registrar answered, or at its limit when the registrar stays silent.
    void closeEndsCallsAndUnregisters_data()
    {
        QTest::addColumn<bool>("answers");
        QTest::newRow("the registrar answers") << true;
        QTest::newRow("the registrar is silent") << false;
    }
    void closeEndsCallsAndUnregisters()
    {
        QFETCH(bool, answers);
        auto [record, outgoing] = dial(QStringLiteral("202"));
        QVERIFY(outgoing);
        agent().raiseCallState(outgoing, CallState::CALL_INITIATION);
        auto incoming = agent().makeIncomingCall(QStringLiteral("in-9"), QStringLiteral("555"));
        agent().raiseCallState(incoming, CallState::CALL_INITIATION);
        QVERIFY(QTest::qWaitFor([&] { return Globals::sip_incoming_calls.contains(QStringLiteral("in-9")); }, 1000));
        agent().autoRegister = answers;
        // The agent reports the ends a moment after the hang-ups.
        QTimer::singleShot(50, this, [outgoing, incoming] { outgoing->ended = incoming->ended = true; });

        testsupport::await(Globals::endCallsAndUnregister(answers ? 10s : 300ms), "the close", 15s);
        QCOMPARE(outgoing->operations, QStringList{QStringLiteral("hangup")});
        QCOMPARE(incoming->operations, QStringList{QStringLiteral("hangup")});
        QCOMPARE(agent().unregisters, 1);
        QCOMPARE(_f->pbx.console.contains(QStringLiteral("the registrar did not answer in time")), !answers);
    }

    // Each player plays once; asking again while it plays starts nothing, a
    // stop while nothing plays does nothing.
    void tones()
    {
        Globals::playRingToneIfNeeded();
        Globals::playRingToneIfNeeded();
        auto &ring = dynamic_cast<platform::FakeTonePlayer &>(Globals::playerRingTone());
        QCOMPARE(ring.operations, QStringList{"play ringtone.wav"});
        Globals::stopRingtoneIfNeeded();
        Globals::stopRingtoneIfNeeded();
        QCOMPARE(ring.operations, QStringList({"play ringtone.wav", "stop"}));

        Globals::playMessageToneIfNeeded();
        auto &message = dynamic_cast<platform::FakeTonePlayer &>(Globals::playerMessageTone());
        QVERIFY(&message != &ring);
        Globals::playMessageToneIfNeeded();
        message.finish(); // the chime reached its end
        Globals::playMessageToneIfNeeded();
        QCOMPARE(message.operations, QStringList({"play messagetone.mp3", "play messagetone.mp3"}));
    }

    // The two assets are in the app under "assets/", a WAV and an MP3.
    void toneAssets()
    {
        QFile wav(QStringLiteral(":/assets/ringtone.wav"));
        QVERIFY(wav.open(QIODevice::ReadOnly));
        const QByteArray head = wav.read(12);
        QVERIFY(head.startsWith("RIFF") && head.endsWith("WAVE"));
        QFile mp3(QStringLiteral(":/assets/messagetone.mp3"));
        QVERIFY(mp3.open(QIODevice::ReadOnly));
        const QByteArray start = mp3.read(3);
        QVERIFY(start == "ID3" ||
                (static_cast<uchar>(start[0]) == 0xFF && (static_cast<uchar>(start[1]) & 0xE0) == 0xE0));
    }
};

QUORVEL_TEST_MAIN(TestCallEvents)
#include "tst_call_events.moc"
