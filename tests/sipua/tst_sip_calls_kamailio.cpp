// Calls against real peers: our agent registered at Kamailio over WSS, sipp
// over UDP on the other side (as caller or called party), and two of our
// agents calling each other. Media are the fake endpoint's fixed
// descriptions: this is signalling only.
#include "base/console.h"
#include "base/tls.h"
#include "platform/sip/fake_user_agent.h"
#include "platform/sip/sip_call.h"
#include "platform/sip/ws_user_agent.h"
#include "tests/sipsupport/kamailio_fixture.h"
#include "tests/sipua/sip_test_listener.h"
#include "tests/support/core_test_main.h"
#include "tests/support/task_wait.h"

#include <QRegularExpression>

#include <algorithm>

using namespace platform::sip;
using namespace std::chrono_literals;

namespace {

// Drives real calls and messages between our SIP agent and sipp, or between two of our agents,
// through one Kamailio that serves the whole class. A test first gets its agents from
// registered(), then starts the peer, acts on the call and compares what the listener recorded,
// sipp's exit code and often the operations list of the fake media. Events arrive on later turns
// of the Qt event loop, so progress is awaited with qWaitFor or the QTRY macros before it is
// checked. The media endpoint and the console capture are new for each test, while the user map
// below feeds the server's accounts, the agents' settings and the password check in cleanup().
QMap<QString, QString> kamailioCallUsers()
{
    QMap<QString, QString> users;
    // i runs from 1 to 12, which gives the users 1001 to 1012. A test that registers another
    // number needs the range widened here.
    for (int i = 1; i <= 12; ++i)
        users.insert(QString::number(1000 + i), QStringLiteral("pw-%1-Kx").arg(1000 + i));
    return users;
}

// One agent of ours with its listener.
struct Party {
    // Members are destroyed in reverse order, so the listener dies before the agent that holds a
    // pointer to it. The destructor therefore has to detach it first.
    std::unique_ptr<WsUserAgent> agent;
    RecordingListener listener;
    QString user;

    ~Party()
    {
        // The agent is null until registered() creates it. The listener is detached before stop(),
        // so the events of this shutdown are not recorded. A test may have called stop() already,
        // as stoppingTheAgentEndsItsCalls does, so stop() runs twice there.
        if (agent) {
            agent->removeListener(&listener);
            agent->stop();
        }
    }
};

} // namespace

// Qt Test runs the private slots in the order of their declaration, with init() and cleanup()
// around each test. Some users, such as 1001 and 1008, serve in several tests; this works because
// a Party is local to its test and stops its agent before the next one registers the same user.
class TestSipCallsKamailio final : public QObject {
    Q_OBJECT

    std::unique_ptr<sipsupport::Kamailio> _kamailio;
    // All agents of a test share this endpoint. The tests that read sessions[0] have a single
    // agent with a single call, so the index is unambiguous there; with two agents, the sessions
    // of both would land in one list.
    std::shared_ptr<FakeMediaEndpoint> _media;
    std::unique_ptr<console::Capture> _console;

    // Needs a started Kamailio, since the URL and the address come from it. A user outside the map
    // gets an empty password, because value() returns a default QString for a missing key.
    Settings settingsFor(const QString &user) const
    {
        Settings s;
        s.webSocketUrl = _kamailio->wssUrl();
        s.extraHeaders = {{QStringLiteral("Origin"), QStringLiteral("https://pbx.test")},
                          {QStringLiteral("Host"), QStringLiteral("pbx.test:8089")}};
        // The address is given without a scheme, as in 1010@ followed by the server's address. The
        // other side sees it as sip:1010@..., which twoAgentsCallEachOther checks.
        s.uri = user + QLatin1Char('@') + _kamailio->address();
        s.authorizationUser = user;
        s.password = kamailioCallUsers().value(user);
        // The peer reads this as the caller's name: user 1010 shows up as "Test 1010" in
        // twoAgentsCallEachOther.
        s.displayName = QStringLiteral("Test ") + user;
        s.userAgent = QStringLiteral("Quorvel test");
        s.registerExpires = 120;
        // SIP transaction timeouts are 64 times T1: 6.4 s here instead of 32 s with the standard
        // 500 ms. A request that gets no answer thus fails within the 10 s that the waits allow.
        s.t1 = 100ms;
        s.minSessionExpires = 4s; // sipp asks for 4 s, so that a refresh comes within the test
        return s;
    }

    // Returns null when no registration comes within 10 s. It can't use QVERIFY itself, since that
    // macro returns without a value, so each caller has to verify the pointer. On failure the
    // Party's destructor stops the agent.
    std::unique_ptr<Party> registered(const QString &user)
    {
        auto p = std::make_unique<Party>();
        p->user = user;
        p->agent = std::make_unique<WsUserAgent>(_media);
        // Added before start(), so that no early event is missed.
        p->agent->addListener(&p->listener);
        p->agent->start(settingsFor(user));
        if (!QTest::qWaitFor([&] { return p->listener.has(RegistrationState::registered); }, 10000))
            return nullptr;
        return p;
    }

    // A null call never meets the condition: the wait runs out and returns false instead of
    // dereferencing it. Tests that pass on the result of call() unchecked rely on this.
    static bool waitState(const RecordingListener &l, const CallPtr &call, CallState state, int ms = 10000)
    {
        return QTest::qWaitFor([&] { return call && l.hasCallState(call, state); }, ms);
    }

    // For the called side, which gets its CallPtr from the listener; firstCall() is null until a
    // call has been told.
    static bool waitFirstCall(const RecordingListener &l, int ms = 10000)
    {
        return QTest::qWaitFor([&] { return l.firstCall() != nullptr; }, ms);
    }
    // Waits for sipp's call; when none comes, says what sipp and Kamailio saw.
    [[nodiscard]] QString whyNoCall(const RecordingListener &l, sipsupport::SippRun &sipp) const
    {
        // An empty string means that the call is there. The callers put the text into QVERIFY2, so
        // a failure shows both sides' view.
        if (waitFirstCall(l))
            return {};
        // Reached only on failure. sipp's output is complete once it has exited, so this waits for
        // it before composing the report.
        const sipsupport::Sipp::Result result = sipp.wait();
        // The output and the log go in through one two-argument arg(), which replaces %2 and %3 in
        // a single pass. With chained calls, a percent sign and digit inside sipp's output could
        // be taken for a place marker.
        return QStringLiteral("no call arrived; sipp exit %1:\n%2\nKamailio:\n%3")
            .arg(result.exitCode)
            .arg(result.output, _kamailio->log().right(4000));
    }

private Q_SLOTS:
    // When a check fails here, Qt Test runs none of the tests.
    void initTestCase()
    {
        sipsupport::Kamailio::Options o;
        o.users = kamailioCallUsers();
        _kamailio = std::make_unique<sipsupport::Kamailio>(o);
        QVERIFY2(_kamailio->start(), qPrintable(_kamailio->error()));
        // Has to happen before the first agent connects over WSS, because Kamailio's certificate
        // is verified against this CA.
        QVERIFY(tls::installCaFile(_kamailio->caFile()));
    }

    // The fresh endpoint starts with no sessions, which the checks on the session count and on
    // sessions[0] depend on. The capture begins before a test builds its agent, so it also covers
    // the registration.
    void init()
    {
        _media = std::make_shared<FakeMediaEndpoint>();
        _console = std::make_unique<console::Capture>();
    }

    // Runs after failed tests too. The test's local Party objects are gone by then, so the text
    // searched includes what the agents wrote while stopping.
    void cleanup()
    {
        for (const QString &pw : kamailioCallUsers())
            QVERIFY2(!_console->text().contains(pw), "a password reached the console");
        _console.reset();
    }

    void cleanupTestCase() { _kamailio.reset(); }

    // ------------------------------------------------------- incoming calls

    void incomingCallRingsIsAnsweredAndEndsOnTheCallersBye()
    {
        auto me = registered(QStringLiteral("1001"));
        QVERIFY(me);
        // The agent must be registered before this line: sipp starts calling as soon as it is
        // constructed, and Kamailio can only route to a number with a known contact.
        sipsupport::SippRun sipp(*_kamailio, QStringLiteral("uac-bye.xml"), me->user);
        QVERIFY(sipp.started());
        const QString noCall = whyNoCall(me->listener, sipp);
        QVERIFY2(noCall.isEmpty(), qPrintable(noCall));
        const CallPtr call = me->listener.firstCall();
        // The test has not touched the call yet: the agent rings by itself, and the 180 is checked
        // below.
        QVERIFY(waitState(me->listener, call, CallState::PROGRESS));
        QCOMPARE(call->direction(), Direction::incoming);
        QCOMPARE(call->remoteIdentity(), QStringLiteral("sipp"));
        QCOMPARE(call->remoteDisplayName(), QStringLiteral("Sipp Caller"));
        QVERIFY(!call->remoteHasVideo());
        QCOMPARE(call->state(), CallState::PROGRESS);

        // A stream is passed here, which adds "STREAM local" to the states. Tests that pass
        // nullptr have no such entry.
        call->answer(true, std::make_shared<FakeMediaStream>());
        QVERIFY(waitState(me->listener, call, CallState::ENDED));
        const auto result = sipp.wait();
        QVERIFY2(result.exitCode == 0, qPrintable(result.output));
        // The second word names the side that caused the step. Our 200 makes ACCEPTED local, the
        // caller's ACK makes CONFIRMED remote, and its BYE makes ENDED remote. On an outgoing call
        // the first two are the other way round.
        QCOMPARE(me->listener.statesOf(call),
                 (QStringList{QStringLiteral("CALL_INITIATION remote"), QStringLiteral("PROGRESS local"),
                              QStringLiteral("STREAM local"), QStringLiteral("ACCEPTED local"),
                              QStringLiteral("CONFIRMED remote"), QStringLiteral("ENDED remote")}));
        QCOMPARE(me->listener.last(call, CallState::PROGRESS).statusCode, 180);
        QCOMPARE(me->listener.last(call, CallState::ENDED).cause, QStringLiteral("Bye"));
        QVERIFY(call->isEnded());
        QCOMPARE(call->state(), CallState::ENDED);
        // The offer was taken and answered, and the media closed at the end.
        QCOMPARE(_media->sessions.size(), size_t(1));
        // sipp's INFO digit reached the media as a telephone-event.
        QCOMPARE(_media->sessions[0]->operations,
                 (QStringList{QStringLiteral("remote offer"), QStringLiteral("answer sendrecv"),
                              QStringLiteral("telephone-event 5"), QStringLiteral("close")}));
        QVERIFY(_console->contains(QStringLiteral("INFO application/dtmf-relay")));
    }

    void incomingCallEndsOnOurBye()
    {
        auto me = registered(QStringLiteral("1002"));
        QVERIFY(me);
        sipsupport::SippRun sipp(*_kamailio, QStringLiteral("uac-hangup.xml"), me->user);
        const QString noCall = whyNoCall(me->listener, sipp);
        QVERIFY2(noCall.isEmpty(), qPrintable(noCall));
        const CallPtr call = me->listener.firstCall();
        call->answer(true, nullptr);
        // The called side may not send BYE before the ACK for its 200 has come, so the hang-up
        // waits for CONFIRMED.
        QVERIFY(waitState(me->listener, call, CallState::CONFIRMED));
        QVERIFY(call->isEstablished());
        call->hangup();
        QVERIFY(waitState(me->listener, call, CallState::ENDED));
        const auto result = sipp.wait();
        QVERIFY2(result.exitCode == 0, qPrintable(result.output));
        QCOMPARE(me->listener.statesOf(call).last(), QStringLiteral("ENDED local"));
        call->hangup(); // a second hang-up does nothing
    }

    void incomingCallCancelledBeforeAnswer()
    {
        auto me = registered(QStringLiteral("1003"));
        QVERIFY(me);
        sipsupport::SippRun sipp(*_kamailio, QStringLiteral("uac-cancel.xml"), me->user);
        const QString noCall = whyNoCall(me->listener, sipp);
        QVERIFY2(noCall.isEmpty(), qPrintable(noCall));
        const CallPtr call = me->listener.firstCall();
        // Nothing is answered or hung up here; the end comes from the caller's CANCEL. A call that
        // ends before it was accepted is told as FAILED, not as ENDED.
        QVERIFY(waitState(me->listener, call, CallState::FAILED));
        const auto result = sipp.wait();
        QVERIFY2(result.exitCode == 0, qPrintable(result.output));
        QCOMPARE(me->listener.statesOf(call),
                 (QStringList{QStringLiteral("CALL_INITIATION remote"), QStringLiteral("PROGRESS local"),
                              QStringLiteral("FAILED remote")}));
        const CallStateEvent failed = me->listener.last(call, CallState::FAILED);
        // 487 is the final answer that an INVITE gets after a CANCEL.
        QCOMPARE(failed.statusCode, 487);
        QCOMPARE(failed.cause, QStringLiteral("Canceled"));
        // Answering too late throws instead of being ignored, unlike a second hangup() in
        // incomingCallEndsOnOurBye.
        QVERIFY_THROWS_EXCEPTION(CallError, call->answer(true, nullptr));
    }

    void sessionRefreshAndHoldByThePeer()
    {
        auto me = registered(QStringLiteral("1004"));
        QVERIFY(me);
        sipsupport::SippRun sipp(*_kamailio, QStringLiteral("uac-refresh.xml"), me->user);
        const QString noCall = whyNoCall(me->listener, sipp);
        QVERIFY2(noCall.isEmpty(), qPrintable(noCall));
        const CallPtr call = me->listener.firstCall();
        call->answer(true, nullptr);
        QVERIFY(waitState(me->listener, call, CallState::HOLD));
        QCOMPARE(me->listener.last(call, CallState::HOLD).originator, Originator::remote);
        QVERIFY(!call->isOnHold()); // the peer holds us; we hold nothing
        // No hangup() is called, so the end has to come from sipp's scenario. The limit is 15 s
        // instead of 10 s because the session refresh has to fit in before it. In the media list
        // below, the second offer is the hold: the peer only sends, so our answer is recvonly.
        QVERIFY(waitState(me->listener, call, CallState::ENDED, 15000));
        const auto result = sipp.wait();
        QVERIFY2(result.exitCode == 0, qPrintable(result.output));
        // The refresh offered the same description: the media saw one offer only.
        QCOMPARE(
            _media->sessions[0]->operations,
            (QStringList{QStringLiteral("remote offer"), QStringLiteral("answer sendrecv"),
                         QStringLiteral("remote offer"), QStringLiteral("answer recvonly"), QStringLiteral("close")}));
    }

    // ------------------------------------------------------- outgoing calls

    void outgoingCallToABusyPartyFails()
    {
        auto me = registered(QStringLiteral("1005"));
        QVERIFY(me);
        // Without a user argument sipp is the called party, and uasTarget() is what the agent has
        // to dial. It must be running before call().
        sipsupport::SippRun sipp(*_kamailio, QStringLiteral("uas-busy.xml"));
        const CallPtr call = me->agent->call(sipp.uasTarget(), true, std::make_shared<FakeMediaStream>());
        QVERIFY(call);
        QVERIFY(me->listener.calls.isEmpty()); // told on a later turn, never inside call()
        QVERIFY(waitState(me->listener, call, CallState::FAILED));
        const auto result = sipp.wait();
        QVERIFY2(result.exitCode == 0, qPrintable(result.output));
        // The stream handed to call() is told before CONNECTING. PROGRESS and FAILED are remote
        // because both come from sipp's responses.
        QCOMPARE(me->listener.statesOf(call),
                 (QStringList{QStringLiteral("CALL_INITIATION local"), QStringLiteral("STREAM local"),
                              QStringLiteral("CONNECTING local"), QStringLiteral("PROGRESS remote"),
                              QStringLiteral("FAILED remote")}));
        const CallStateEvent failed = me->listener.last(call, CallState::FAILED);
        QCOMPARE(failed.statusCode, 486);
        QCOMPARE(failed.cause, QStringLiteral("Busy Here"));
        QCOMPARE(call->direction(), Direction::outgoing);
        QCOMPARE(call->remoteIdentity(), sipp.uasTarget());
    }

    void outgoingCallIsConfirmedAndEndsOnOurBye()
    {
        auto me = registered(QStringLiteral("1006"));
        QVERIFY(me);
        sipsupport::SippRun sipp(*_kamailio, QStringLiteral("uas-answer.xml"));
        const CallPtr call = me->agent->call(sipp.uasTarget(), true, nullptr);
        QVERIFY(waitState(me->listener, call, CallState::CONFIRMED));
        // Compared before anything else is done with the call, so the list holds exactly five
        // entries. The mid(5) further down counts on that. CONFIRMED is local because the caller
        // sends the ACK.
        QCOMPARE(me->listener.statesOf(call),
                 (QStringList{QStringLiteral("CALL_INITIATION local"), QStringLiteral("CONNECTING local"),
                              QStringLiteral("PROGRESS remote"), QStringLiteral("ACCEPTED remote"),
                              QStringLiteral("CONFIRMED local")}));
        QCOMPARE(me->listener.last(call, CallState::ACCEPTED).statusCode, 200);
        QCOMPARE(call->state(), CallState::CONFIRMED);

        // Neither the INFO nor the digits produce a state event: after the first five states only
        // MUTED and ENDED follow.
        call->sendInfo(QStringLiteral("text/plain"), QStringLiteral("hello by INFO"));
        call->sendDTMF(QStringLiteral("12#"));
        // The arguments are audio and video. Only audio is muted, so the media record "mute audio"
        // and the event has its audio flag set.
        call->mute(true, false);
        // One bad character refuses the whole string. The valid 1 is not sent either, as "dtmf
        // 12#" stays the only digit entry in the media's list.
        QVERIFY_THROWS_EXCEPTION(CallError, call->sendDTMF(QStringLiteral("1x")));
        // The test has no event to wait for after sendInfo(), so the event loop gets 300 ms to
        // exchange the INFO before the BYE.
        QTest::qWait(300);
        call->hangup();
        QVERIFY(waitState(me->listener, call, CallState::ENDED));
        const auto result = sipp.wait();
        QVERIFY2(result.exitCode == 0, qPrintable(result.output));
        QCOMPARE(me->listener.statesOf(call).mid(5),
                 (QStringList{QStringLiteral("MUTED local"), QStringLiteral("ENDED local")}));
        QVERIFY(me->listener.last(call, CallState::MUTED).audio);
        QCOMPARE(_media->sessions[0]->operations,
                 (QStringList{QStringLiteral("offer sendrecv"), QStringLiteral("remote answer"),
                              QStringLiteral("dtmf 12#"), QStringLiteral("mute audio"), QStringLiteral("close")}));
    }

    // A 302 through the proxy: the call follows the Contact (another address
    // of the same party) and is answered there; nothing shows the redirect.
    void outgoingCallFollowsARedirect()
    {
        auto me = registered(QStringLiteral("1008"));
        QVERIFY(me);
        sipsupport::SippRun sipp(*_kamailio, QStringLiteral("uas-redirect.xml"));
        const CallPtr call = me->agent->call(sipp.uasTarget(), true, nullptr);
        QVERIFY(waitState(me->listener, call, CallState::CONFIRMED));
        // Two INVITEs go out, yet there is one CALL_INITIATION and one CONNECTING: the second
        // attempt belongs to the same call object. There is no PROGRESS, so a call may go from
        // CONNECTING straight to ACCEPTED.
        QCOMPARE(me->listener.statesOf(call),
                 (QStringList{QStringLiteral("CALL_INITIATION local"), QStringLiteral("CONNECTING local"),
                              QStringLiteral("ACCEPTED remote"), QStringLiteral("CONFIRMED local")}));
        call->hangup();
        QVERIFY(waitState(me->listener, call, CallState::ENDED));
        const auto result = sipp.wait();
        QVERIFY2(result.exitCode == 0, qPrintable(result.output));
    }

    void outgoingCallCancelledBeforeAnswer()
    {
        auto me = registered(QStringLiteral("1007"));
        QVERIFY(me);
        sipsupport::SippRun sipp(*_kamailio, QStringLiteral("uas-cancelled.xml"));
        const CallPtr call = me->agent->call(sipp.uasTarget(), true, nullptr);
        // SIP allows a CANCEL only after a provisional response, so the test waits for the ringing
        // before it hangs up.
        QVERIFY(waitState(me->listener, call, CallState::PROGRESS));
        // The same method as for an established call, but before the answer it cancels the INVITE.
        // The result is FAILED with a local originator, where the caller's CANCEL in
        // incomingCallCancelledBeforeAnswer gives a remote one.
        call->hangup();
        QVERIFY(waitState(me->listener, call, CallState::FAILED));
        const auto result = sipp.wait();
        QVERIFY2(result.exitCode == 0, qPrintable(result.output));
        const CallStateEvent failed = me->listener.last(call, CallState::FAILED);
        QCOMPARE(failed.originator, Originator::local);
        QCOMPARE(failed.cause, QStringLiteral("Canceled"));
        // Nothing follows the end: the 487 is not told again.
        testsupport::expectQuietFor(200ms);
        QCOMPARE(me->listener.statesOf(call).last(), QStringLiteral("FAILED local"));
    }

    void holdResumeAndARefusedHold()
    {
        auto me = registered(QStringLiteral("1008"));
        QVERIFY(me);
        sipsupport::SippRun sipp(*_kamailio, QStringLiteral("uas-hold.xml"));
        const CallPtr call = me->agent->call(sipp.uasTarget(), true, nullptr);
        QVERIFY(waitState(me->listener, call, CallState::CONFIRMED));

        call->hold();
        QVERIFY(waitState(me->listener, call, CallState::HOLD));
        QVERIFY(call->isOnHold());
        call->unhold();
        QVERIFY(waitState(me->listener, call, CallState::UNHOLD));
        QVERIFY(!call->isOnHold());

        // HOLD and UNHOLD are both recorded already from the first round, so waiting for a state
        // would succeed at once. The number of events tells when something new has come.
        const int before = static_cast<int>(me->listener.calls.size());
        call->hold();
        QVERIFY(QTest::qWaitFor([&] { return me->listener.calls.size() > before; }, 10000));
        const CallStateEvent refused = me->listener.calls.last().second;
        // A refused hold is told as UNHOLD with the response's status, so a listener that only
        // follows the states ends up with the right one: not on hold.
        QCOMPARE(refused.state, CallState::UNHOLD);
        QCOMPARE(refused.statusCode, 488);
        QVERIFY2(refused.cause.startsWith(QStringLiteral("Hold refused: 488")), qPrintable(refused.cause));
        QVERIFY(!call->isOnHold());

        call->hangup();
        QVERIFY(waitState(me->listener, call, CallState::ENDED));
        const auto result = sipp.wait();
        QVERIFY2(result.exitCode == 0, qPrintable(result.output));
        // Each change is a new offer: sendonly to hold, sendrecv to resume. The third one ends in
        // "offer refused" instead of an answer, and the call goes on until the hang-up closes the
        // media.
        QCOMPARE(
            _media->sessions[0]->operations,
            (QStringList{QStringLiteral("offer sendrecv"), QStringLiteral("remote answer"),
                         QStringLiteral("offer sendonly"), QStringLiteral("remote answer"),
                         QStringLiteral("offer sendrecv"), QStringLiteral("remote answer"),
                         QStringLiteral("offer sendonly"), QStringLiteral("offer refused"), QStringLiteral("close")}));
    }

    void blindTransferEndsTheCallOnSuccess()
    {
        auto me = registered(QStringLiteral("1009"));
        QVERIFY(me);
        sipsupport::SippRun sipp(*_kamailio, QStringLiteral("uas-refer.xml"));
        const CallPtr call = me->agent->call(sipp.uasTarget(), true, nullptr);
        QVERIFY(waitState(me->listener, call, CallState::CONFIRMED));
        // The character < would break the Refer-To header. The exception comes before any transfer
        // has begun, which is why the next refer() is still accepted.
        QVERIFY_THROWS_EXCEPTION(CallError, call->refer(QStringLiteral("10<02")));
        call->refer(QStringLiteral("1002"));
        QVERIFY_THROWS_EXCEPTION(CallError, call->refer(QStringLiteral("1003"))); // one at a time
        // No hangup() is called: the report that the transfer succeeded ends the call, with the
        // cause "Transferred".
        QVERIFY(waitState(me->listener, call, CallState::ENDED));
        const auto result = sipp.wait();
        QVERIFY2(result.exitCode == 0, qPrintable(result.output));
        // sipp's 180 and 200, and its 202 and first NOTIFY, cross Kamailio's
        // UDP workers and may reach us in either order: a late 180 is dropped,
        // and a NOTIFY may come before the REFER's answer.
        const QStringList states = me->listener.statesOf(call);
        const qsizetype confirmed = states.indexOf(QStringLiteral("CONFIRMED local"));
        // indexOf() gives -1 when the state is missing, and 0 is no valid place either, since a
        // call's first state is CALL_INITIATION.
        QVERIFY2(confirmed > 0, qPrintable(states.join(u", ")));
        // Only what follows CONFIRMED is compared, because PROGRESS may or may not stand before
        // it.
        QStringList transfer = states.mid(confirmed + 1);
        QVERIFY2(!transfer.isEmpty(), qPrintable(states.join(u", ")));
        // Sorts all but the last entry, so ENDED still has to come last by itself. For example,
        // remote, local, remote, ENDED becomes local, remote, remote, ENDED. The check for an
        // empty list above keeps end() - 1 valid.
        std::sort(transfer.begin(), transfer.end() - 1);
        QCOMPARE(transfer, (QStringList{QStringLiteral("REFER local"), QStringLiteral("REFER remote"),
                                        QStringLiteral("REFER remote"), QStringLiteral("ENDED local")}));
        QCOMPARE(me->listener.last(call, CallState::ENDED).cause, QStringLiteral("Transferred"));
        // The bare number given to refer() must have become a full URI at our own server's
        // address.
        QVERIFY(_kamailio->waitForLog(QStringLiteral("REFER-TO [<sip:1002@%1>]").arg(_kamailio->address())));
    }

    // ---------------------------------------------------- our agents talking

    void twoAgentsCallEachOther()
    {
        auto alice = registered(QStringLiteral("1010"));
        auto bob = registered(QStringLiteral("1011"));
        QVERIFY(alice && bob);
        // A bare number is enough as a target; the agent completes it with its own domain.
        const CallPtr out = alice->agent->call(QStringLiteral("1011"), true, nullptr);
        QVERIFY(out);
        QVERIFY(waitFirstCall(bob->listener));
        const CallPtr in = bob->listener.firstCall();
        QVERIFY(waitState(bob->listener, in, CallState::PROGRESS));
        QCOMPARE(in->remoteIdentity(), QStringLiteral("1010"));
        QCOMPARE(in->remoteDisplayName(), QStringLiteral("Test 1010"));
        // Both ends have the same id because the proxy passes the Call-ID on unchanged. It
        // therefore does not tell the two call objects apart.
        QCOMPARE(in->id(), out->id());
        QVERIFY(waitState(alice->listener, out, CallState::PROGRESS));

        in->answer(true, nullptr);
        // The two sides are confirmed at different moments, the caller when it sends the ACK and
        // the called party when it gets it, so each is awaited.
        QVERIFY(waitState(alice->listener, out, CallState::CONFIRMED));
        QVERIFY(waitState(bob->listener, in, CallState::CONFIRMED));

        out->hold();
        QVERIFY(waitState(alice->listener, out, CallState::HOLD));
        QVERIFY(waitState(bob->listener, in, CallState::HOLD));
        QCOMPARE(bob->listener.last(in, CallState::HOLD).originator, Originator::remote);
        out->unhold();
        QVERIFY(waitState(alice->listener, out, CallState::UNHOLD));
        QVERIFY(waitState(bob->listener, in, CallState::UNHOLD));

        // A MESSAGE from one to the other, outside the call.
        std::optional<MessageResult> sent;
        alice->agent->sendMessage(QStringLiteral("1011"), QStringLiteral("hello bob"), QStringLiteral("text/plain"),
                                  [&](const MessageResult &r) { sent = r; });
        // The callback runs on a later turn. The optional tells "no result yet" from a result with
        // whatever status.
        QTRY_VERIFY_WITH_TIMEOUT(sent.has_value(), 10000);
        QCOMPARE(sent->statusCode, 200);
        // The sender's 200 and the event at the receiver's listener are independent, so this has a
        // wait of its own.
        QTRY_COMPARE_WITH_TIMEOUT(bob->listener.messages.size(), 1, 10000);
        QCOMPARE(bob->listener.messages[0].body, QStringLiteral("hello bob"));
        QVERIFY(bob->listener.messages[0].fromUri.startsWith(QStringLiteral("sip:1010@")));

        // The called party hangs up this time, so the end is local for bob and remote for alice.
        in->hangup();
        QVERIFY(waitState(alice->listener, out, CallState::ENDED));
        QVERIFY(waitState(bob->listener, in, CallState::ENDED));
        QCOMPARE(alice->listener.last(out, CallState::ENDED).originator, Originator::remote);
        QCOMPARE(bob->listener.last(in, CallState::ENDED).originator, Originator::local);
    }

    void attendedTransferRefersWithReplaces()
    {
        auto me = registered(QStringLiteral("1012"));
        auto target = registered(QStringLiteral("1001"));
        QVERIFY(me && target);
        sipsupport::SippRun transferee(*_kamailio, QStringLiteral("uas-refer.xml"));
        const CallPtr first = me->agent->call(transferee.uasTarget(), true, nullptr);
        QVERIFY(waitState(me->listener, first, CallState::CONFIRMED));

        // The agent now has two calls at once: the one to be transferred and the consultation with
        // the target.
        const CallPtr consult = me->agent->call(QStringLiteral("1001"), true, nullptr);
        QVERIFY(waitFirstCall(target->listener));
        const CallPtr atTarget = target->listener.firstCall();
        atTarget->answer(true, nullptr);
        QVERIFY(waitState(me->listener, consult, CallState::CONFIRMED));

        first->attendedTransfer(consult);
        // Success ends all three call objects: the transferred call, our consultation and the
        // target's end of it. No side calls hangup().
        QVERIFY(waitState(me->listener, first, CallState::ENDED));
        QVERIFY(waitState(me->listener, consult, CallState::ENDED));
        QVERIFY(waitState(target->listener, atTarget, CallState::ENDED));
        const auto result = transferee.wait();
        QVERIFY2(result.exitCode == 0, qPrintable(result.output));

        // Refer-To names the target and the consultation dialog from the
        // target's side: its tag is the to-tag.
        const auto *sip = dynamic_cast<SipCall *>(consult.get());
        // The cast gives null for a call that is not a SipCall. The dialog is read after the call
        // has ended, so its identifiers must outlive the call's end.
        QVERIFY(sip && sip->dialog());
        // The separators have to be escaped so that they stay inside the Replaces value: ; becomes
        // %3B, = becomes %3D and @ becomes %40. The characters in the second argument stay as they
        // are, and the text must match the agent's own escaping exactly.
        const QString replaces = QString::fromLatin1(
            QUrl::toPercentEncoding(sip->dialog()->callId + QStringLiteral(";to-tag=") + sip->dialog()->remoteTag +
                                        QStringLiteral(";from-tag=") + sip->dialog()->localTag,
                                    "-_.!~*'()[]/?:+$"));
        // Both values go in through one arg() call, so an escape such as %40 in the second is not
        // taken for a place marker.
        const QString expected =
            QStringLiteral("REFER-TO [<sip:1001@%1?Replaces=%2>]").arg(_kamailio->address(), replaces);
        QVERIFY2(_kamailio->waitForLog(expected),
                 qPrintable(_kamailio->logLines(QStringLiteral("REFER-TO")).join('\n')));
    }

    void stoppingTheAgentEndsItsCalls()
    {
        auto me = registered(QStringLiteral("1003"));
        QVERIFY(me);
        sipsupport::SippRun sipp(*_kamailio, QStringLiteral("uac-hangup.xml"), me->user);
        const QString noCall = whyNoCall(me->listener, sipp);
        QVERIFY2(noCall.isEmpty(), qPrintable(noCall));
        const CallPtr call = me->listener.firstCall();
        call->answer(true, nullptr);
        QVERIFY(waitState(me->listener, call, CallState::CONFIRMED));
        me->agent->stop();
        // stop() returns before the goodbye is over: the BYE and the unregistration still need the
        // connection, so the disconnect is awaited.
        QVERIFY(QTest::qWaitFor([&] { return me->listener.hasTransport(TransportState::disconnected); }, 5000));
        const auto result = sipp.wait(); // it got our BYE
        QVERIFY2(result.exitCode == 0, qPrintable(result.output));
        const CallStateEvent ended = me->listener.last(call, CallState::ENDED);
        QCOMPARE(ended.originator, Originator::local);
        QCOMPARE(ended.cause, QStringLiteral("Stopped"));
        // The call's end is told before the agent's.
        const QStringList &events = me->listener.events;
        QVERIFY(events.indexOf(QStringLiteral("call ENDED local")) <
                events.indexOf(QStringLiteral("registration UNREGISTERED 0")));
        // The disconnect closes the sequence; no event may follow it.
        QCOMPARE(events.last(), QStringLiteral("transport DISCONNECTED"));
        // After stop() a new call is refused with a null pointer, not with an exception.
        QVERIFY(!me->agent->call(QStringLiteral("1001"), true, nullptr));
    }

    // ------------------------------------------------------------ messages

    void messagesInAndOut()
    {
        auto me = registered(QStringLiteral("1002"));
        QVERIFY(me);
        // run() returns when sipp has finished, which suits a message sent to us. For the outgoing
        // message below, sipp has to listen while the agent sends, hence the SippRun.
        const auto in = sipsupport::Sipp::run(*_kamailio, QStringLiteral("message.xml"), me->user);
        QVERIFY2(in.exitCode == 0, qPrintable(in.output));
        QTRY_COMPARE(me->listener.messages.size(), 1);
        QCOMPARE(me->listener.messages[0].body.trimmed(), QStringLiteral("hello from sipp"));

        sipsupport::SippRun sipp(*_kamailio, QStringLiteral("uas-message.xml"));
        std::optional<MessageResult> sent;
        me->agent->sendMessage(sipp.uasTarget(), QStringLiteral("hello from the agent"), QStringLiteral("text/plain"),
                               [&](const MessageResult &r) { sent = r; });
        const auto out = sipp.wait();
        QVERIFY2(out.exitCode == 0, qPrintable(out.output));
        // sipp exits once it has sent its answer, and the agent may still have to process it, so
        // the result is awaited separately.
        QTRY_VERIFY(sent.has_value());
        QCOMPARE(sent->statusCode, 200);

        // Nobody has that number; a typed target with a line break is refused.
        std::optional<MessageResult> nobody;
        me->agent->sendMessage(QStringLiteral("4711"), QStringLiteral("anyone?"), QStringLiteral("text/plain"),
                               [&](const MessageResult &r) { nobody = r; });
        QTRY_VERIFY_WITH_TIMEOUT(nobody.has_value(), 10000);
        QCOMPARE(nobody->statusCode, 404);
        std::optional<MessageResult> injected;
        me->agent->sendMessage(QStringLiteral("1001\r\nX-Injected: 1"), QStringLiteral("x"),
                               QStringLiteral("text/plain"), [&](const MessageResult &r) { injected = r; });
        QTRY_VERIFY(injected.has_value());
        // Status 0 means that no SIP response was involved: the target was refused locally. The
        // callback is still called, so a sender gets a result in this case too.
        QCOMPARE(injected->statusCode, 0);
        // Angle brackets and a semicolon could add a second address or parameters to the header.
        // call() answers such a target with null, whereas sendMessage() reports through its
        // callback.
        QVERIFY(!me->agent->call(QStringLiteral("1001>;x=<sip:evil"), true, nullptr));
    }

    // Last: it stops and restarts Kamailio.
    void aLostConnectionEndsTheCalls()
    {
        auto alice = registered(QStringLiteral("1004"));
        auto bob = registered(QStringLiteral("1005"));
        QVERIFY(alice && bob);
        const CallPtr out = alice->agent->call(QStringLiteral("1005"), true, nullptr);
        QVERIFY(waitFirstCall(bob->listener));
        const CallPtr in = bob->listener.firstCall();
        in->answer(true, nullptr);
        QVERIFY(waitState(alice->listener, out, CallState::CONFIRMED));
        QVERIFY(waitState(bob->listener, in, CallState::CONFIRMED));

        // Both connections drop with the calls established, so no BYE can be exchanged and each
        // agent has to end its call by itself.
        _kamailio->stop();
        QVERIFY(waitState(alice->listener, out, CallState::ENDED));
        QVERIFY(waitState(bob->listener, in, CallState::ENDED));
        for (const auto &[party, call] : {std::pair{alice.get(), out}, std::pair{bob.get(), in}}) {
            const CallStateEvent ended = party->listener.last(call, CallState::ENDED);
            // Neither party ended the call, so the originator is system on both sides.
            QCOMPARE(ended.originator, Originator::system);
            QCOMPARE(ended.cause, QStringLiteral("Connection lost"));
        }
        // A failed check above returns before this line and leaves Kamailio stopped, so a test
        // placed after this one would fail as well.
        QVERIFY2(_kamailio->restart(), qPrintable(_kamailio->error()));
    }
};

QUORVEL_CORE_TEST_MAIN(TestSipCallsKamailio)
#include "tst_sip_calls_kamailio.moc"
