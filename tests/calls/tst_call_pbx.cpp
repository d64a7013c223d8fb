// The call windows with the simulated PBX over TLS (fake SIP agent, fake
// media): the frames the call screen sends on the account's app WebSocket
// (ring report, mute, hold, resume) and when its flags follow them; the
// shell's redial and attended-transfer start through the real dial chain.
#include "app/floatingCallWindows.h"
#include "app/globals/bus_message.h"
#include "app/globals/globals.h"
#include "app/globals/wssclient.h"
#include "app/models/myPhone/extensionModel.h"
#include "app/models/myPhone/moreExtensionsModel.h"
#include "app/models/myPhone/sipChannelModel.h"
#include "app/models/sip/attendedTransferModel.h"
#include "app/models/sip/callModel.h"
#include "app/models/sip/mediaCapture.h"
#include "app/models/sip/sipModel.h"
#include "app/widgets/action_button.h"
#include "app/widgets/myPhone/callScreenWidget.h"
#include "platform/audio/fake_tone_player.h"
#include "tests/calls/callTestSupport.h"
#include "tests/sipaccounts/sipFixture.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <QCoro/QCoroTask>

using namespace std::chrono_literals;
using platform::sip::CallState;
using platform::sip::FakeCall;
using platform::sip::Originator;

namespace {

// The PBX tests expect AMI_MUTEAUDIO on the own channel, and AMI_PARK and AMI_REDIRECT on the
// peer's.
const QString kOwnChannel = QStringLiteral("PJSIP/101-00000001");
const QString kPeerChannel = QStringLiteral("PJSIP/102-00000002");

// The channels of a call between 101 (this account) and 102, as the PBX writes them.
std::vector<Json> bridgedChannels()
{
    // The two entries mirror each other: the Connectedlinenum of one is the Calleridnum of the
    // other. The peer stands last, so a test removes it with pop_back. Its context differs from
    // the own one, so a resume that took the wrong context would show.
    return {Json{{"Calleridnum", "101"},
                 {"Channel", ss(kOwnChannel)},
                 {"Channelstate", "6"},
                 {"Connectedlinenum", "102"},
                 {"Context", "from-internal"}},
            Json{{"Calleridnum", "102"},
                 {"Channel", ss(kPeerChannel)},
                 {"Channelstate", "6"},
                 {"Connectedlinenum", "101"},
                 {"Context", "ctx-102"}}};
}

// Gives "<absent>" for a missing key, so a comparison with an empty string passes only when the
// frame carries the key with an empty value. The extra_ keys of AMI_REDIRECT are checked that way.
QString text(const Json &frame, const char *key)
{
    return qs(frame.value(key, std::string("<absent>")));
}

} // namespace

// Each test starts with a fresh fixture and its account A open, and cleanup fails the test on any
// problem the simulated PBX noted. Tests of the call screen alone open windows through
// established(); tests of the shell go through dialAndOpen() or the announcement of an incoming
// call, and find the window again by its uuid.
class TestCallPbx final : public QObject {
    Q_OBJECT

    std::unique_ptr<siptest::SipFixture> _f;
    std::shared_ptr<SipModel> _sip;
    std::unique_ptr<QWidget> _shell;
    // Built on a raw pointer to _shell, so cleanup resets it before the shell.
    std::unique_ptr<FloatingCallWindows> _windows;
    // Windows made by established() outside the shell; cleanup destroys them while the account
    // still lives.
    std::vector<std::unique_ptr<CallScreenWidget>> _screens;
    // Messages of the app's call stream since init, in order of arrival.
    QStringList _callStream;
    BroadcastStream::Subscription _callSubscription;
    // Streams given back through mediaCapture since init. The captures themselves are recorded by
    // the fixture.
    QList<platform::sip::MediaStreamPtr> _released;

    platform::sip::FakeUserAgent &agent() { return siptest::SipFixture::agent(_sip); }

    int framesOf(const char *type) const
    {
        // Counts what the fixture's socket has recorded so far, which is why the tests flush
        // before they rely on a number.
        return static_cast<int>(_f->wsA->framesOfType(QString::fromLatin1(type)).size());
    }

    // Covers the frame types that mute, hold and resume send, so equal sums before and after a
    // step show that none of them went out.
    int amiFrames() const { return framesOf("AMI_MUTEAUDIO") + framesOf("AMI_PARK") + framesOf("AMI_REDIRECT"); }

    // An established call of the account in a window of its own.
    CallScreenWidget *established()
    {
        // The state is written into the fake call and not raised as an event, so the window opens
        // on a call that is already up. The call id doubles as the window's uuid. The returned
        // pointer belongs to _screens and is valid until cleanup.
        auto call = agent().makeIncomingCall(QStringLiteral("in-1"), QStringLiteral("102"));
        call->currentState = CallState::CONFIRMED;
        call->established = true;
        _screens.push_back(std::make_unique<CallScreenWidget>(call, call->id(), false, _sip));
        _screens.back()->resize(400, 700);
        return _screens.back().get();
    }

    // The PBX reports the channels, as it does after a call-state event.
    [[nodiscard]] bool reportChannels(std::vector<Json> channels)
    {
        // The size is read before the move takes the vector's content. The wait then ends as soon
        // as the global list has that many entries, after 5 seconds at the latest. Since the size
        // alone is compared, the list must start with a different one.
        const std::size_t n = channels.size();
        _f->wsA->channels = std::move(channels);
        _sip->wsClient->sendWSAMICoreShowChannels();
        return QTest::qWaitFor([&] { return Globals::sip_channels.size() == n; }, 5000);
    }

    // A dial of number on the account that places its call and opens its window.
    std::pair<std::shared_ptr<CallModel>, std::shared_ptr<FakeCall>> dialAndOpen(const QString &number)
    {
        // Gives an empty pair when the dial yields no record or places no call, so callers check
        // the call before they use it. The window is filed under the record's uuid; the call id is
        // passed beside it and is a different value.
        auto record = testsupport::await(_sip->startDialout(ExtensionModel(number), false), "the dial");
        if (!record || agent().placedCalls.isEmpty())
            return {};
        auto call = agent().placedCalls.back().call;
        agent().raiseCallState(call, CallState::PROGRESS, Originator::remote);
        _windows->openOutgoing(record->uuid, _sip->sip_server, _sip->auth_user, call->id());
        return {record, call};
    }

    static std::pair<QString, std::shared_ptr<CallModel>> lastOutgoing()
    {
        std::pair<QString, std::shared_ptr<CallModel>> last;
        // Keeps the entry visited last, which is the newest one as long as the list is walked in
        // order of insertion. An empty list gives an empty uuid and a null record.
        for (const auto &entry : Globals::outgoingCalls)
            last = entry;
        return last;
    }

    CallScreenWidget *windowOf(const QString &uuid) const
    {
        // Null when the shell has no window under that uuid.
        const auto *screen = _windows->callScreens().find(uuid);
        return screen ? screen->content.data() : nullptr;
    }

private Q_SLOTS:
    void init()
    {
        _f = std::make_unique<siptest::SipFixture>();
        QVERIFY(_f->start());
        // Set before a window opens. Some titles change only with the next clock tick, as after a
        // hold, and a short tick keeps the waits for them short.
        CallScreenWidget::tickMs = 40;
        _sip = _f->openAccountA();
        QVERIFY(_sip);
        Globals::sipSelected = _sip;
        _shell = std::make_unique<QWidget>();
        _shell->resize(1000, 700);
        _windows = std::make_unique<FloatingCallWindows>(_shell.get());
        _callStream.clear();
        _released.clear();
        // Registered before the first window opens, so that no release goes unrecorded.
        mediaCapture::setRelease([this](const platform::sip::MediaStreamPtr &s) { _released << s; });
        _callSubscription = Globals::app().callStreamController.listen([this](const QString &m) { _callStream << m; });
    }

    void cleanup()
    {
        // The callback holds a pointer to this object. Streams released by the teardown below are
        // no longer recorded.
        mediaCapture::setRelease({});
        _callSubscription = {};
        // Windows go before the shell, and both before the account and the PBX they talk to. The
        // settle lets what the teardown posted run while the fixture still exists.
        _screens.clear();
        _windows.reset();
        _shell.reset();
        calltest::settle();
        // Read while the fixture lives but checked last: a failing QVERIFY2 returns at once, and
        // an earlier check would skip the resets and carry this test's state into the next one.
        const QString problems = _f->pbx.problems();
        _sip.reset();
        _f.reset();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    // SIP_RING "CallScreenWidget initState()" once, on the turn after opening.
    void ringReportOnTheNextTurn()
    {
        CallScreenWidget *w = established();
        // Opening the window must not report anything by itself; the flush that follows turns the
        // event loop and brings the report out.
        QVERIFY(!_f->pbx.console.contains(QStringLiteral("CallScreenWidget initState()")));
        QVERIFY(siptest::SipFixture::flush(_sip, _f->wsA));
        QCOMPARE(siptest::SipFixture::ringsWithState(_f->wsA, QStringLiteral("CallScreenWidget initState()")), 1);
        for (const Json &f : _f->wsA->framesOfType(QStringLiteral("SIP_RING"))) {
            if (text(f, "state") == QLatin1String("CallScreenWidget initState()")) {
                QCOMPARE(text(f, "call_id"), w->call()->id());
                QCOMPARE(text(f, "device_token"), QStringLiteral("push-SECRET-0815"));
            }
        }
    }

    // Mute asks the PBX to mute the user's own channel; the flag and the
    // title follow once the frame has gone out.
    void muteAsksThePbx()
    {
        CallScreenWidget *w = established();
        QVERIFY(reportChannels(bridgedChannels()));
        w->muteAudio();
        QTRY_VERIFY(w->audioMuted());
        // Title 0 of row 0 is the mute button. value() gives an empty string when a row is not
        // there, so the retry goes on and does not stop on an index out of range.
        QTRY_COMPARE(w->controlRows().value(0).value(0), QStringLiteral("unmute"));
        w->muteAudio();
        QTRY_VERIFY(!w->audioMuted());
        QVERIFY(siptest::SipFixture::flush(_sip, _f->wsA));
        const auto frames = _f->wsA->framesOfType(QStringLiteral("AMI_MUTEAUDIO"));
        QCOMPARE(frames.size(), std::size_t(2));
        QStringList states;
        for (const Json &f : frames) {
            QCOMPARE(text(f, "channel"), kOwnChannel);
            QCOMPARE(text(f, "direction"), QStringLiteral("all"));
            states << text(f, "state");
        }
        QCOMPARE(states, (QStringList{"on", "off"}));
        QVERIFY(w->call() && std::dynamic_pointer_cast<FakeCall>(w->call())->operations.isEmpty()); // not over SIP
    }

    // Hold parks the peer's channel, resume redirects it back to this
    // extension in the peer's context; the directory's tile follows.
    void holdAndResumeAskThePbx_data()
    {
        // The frames to the PBX are the same in both rows. What depends on the directory is the
        // onHold flag of 102 and the HOLD and UNHOLD actions on the main stream, one of each or
        // none.
        QTest::addColumn<bool>("inDirectory");
        QTest::newRow("peer in the directory") << true;
        QTest::newRow("peer not in the directory") << false;
    }

    void holdAndResumeAskThePbx()
    {
        QFETCH(bool, inDirectory);
        if (inDirectory)
            Globals::more_extensions.items = {ExtensionModel(QStringLiteral("102"))};
        CallScreenWidget *w = established();
        QVERIFY(reportChannels(bridgedChannels()));
        // One handler serves both directions: called while not held it parks the peer, called
        // while held it redirects the peer back.
        w->handleHold();
        QTRY_VERIFY(w->held());
        // No rebuild of its own: the next tick shows the new title.
        QTRY_COMPARE(w->controlRows().value(1).value(0), QStringLiteral("unhold"));
        if (inDirectory)
            QVERIFY(Globals::more_extensions.items.front().onHold);
        w->handleHold();
        QTRY_VERIFY(!w->held());
        QVERIFY(siptest::SipFixture::flush(_sip, _f->wsA));

        const auto parks = _f->wsA->framesOfType(QStringLiteral("AMI_PARK"));
        QCOMPARE(parks.size(), std::size_t(1));
        QCOMPARE(text(parks.front(), "channel"), kPeerChannel);
        const auto redirects = _f->wsA->framesOfType(QStringLiteral("AMI_REDIRECT"));
        QCOMPARE(redirects.size(), std::size_t(1));
        const Json &r = redirects.front();
        // The redirect names the peer's channel, not the own one. Its context ctx-102 occurs in
        // the reported channel list alone, so the value must have been kept or looked up from
        // there.
        QCOMPARE(text(r, "channel"), kPeerChannel);
        QCOMPARE(text(r, "exten"), QStringLiteral("101"));
        QCOMPARE(text(r, "context"), QStringLiteral("ctx-102"));
        for (const char *extra : {"extra_channel", "extra_exten", "extra_context"})
            QCOMPARE(text(r, extra), QString());
        if (inDirectory)
            QVERIFY(!Globals::more_extensions.items.front().onHold);
        // The action is waited for, as stream messages arrive later. Without a directory entry the
        // expected count is 0.
        QTRY_COMPARE(siptest::withAction(_f->pbx.main, QStringLiteral("HOLD")).size(), inDirectory ? 1 : 0);
        QCOMPARE(siptest::withAction(_f->pbx.main, QStringLiteral("UNHOLD")).size(), inDirectory ? 1 : 0);
    }

    // Mute, hold and resume need the channels the PBX reported: without the
    // one they address, nothing is sent and nothing changes.
    void nothingWithoutTheChannels_data()
    {
        // The channels column says what the list holds when the step runs and is read by
        // substring: empty for no entry at all, "own" for the own entry without the peer,
        // "unnamed" for an own entry with an empty Channel, and "unconnected" for one with an
        // empty Connectedlinenum.
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("channels");
        QTest::newRow("mute, nothing reported") << "mute"
                                                << "";
        QTest::newRow("mute, own channel without a name") << "mute"
                                                          << "own unnamed";
        QTest::newRow("hold, nothing reported") << "hold"
                                                << "";
        QTest::newRow("hold, own channel not connected") << "hold"
                                                         << "own unconnected";
        QTest::newRow("hold, peer not reported") << "hold"
                                                 << "own";
        QTest::newRow("resume, no parked peer") << "resume"
                                                << "own";
    }

    void nothingWithoutTheChannels()
    {
        QFETCH(QString, step);
        QFETCH(QString, channels);
        CallScreenWidget *w = established();
        // A resume needs a window that is held already, so the hold runs first with the full list.
        // Its frame is flushed out before the counting starts.
        if (step == "resume") {
            QVERIFY(reportChannels(bridgedChannels()));
            w->handleHold();
            QTRY_VERIFY(w->held());
            QVERIFY(siptest::SipFixture::flush(_sip, _f->wsA));
        }
        std::vector<Json> reported = bridgedChannels();
        // Removes the peer, so the edits below work on the own entry that is left.
        reported.pop_back();
        if (channels.contains("unnamed"))
            reported.front()["Channel"] = "";
        if (channels.contains("unconnected"))
            reported.front()["Connectedlinenum"] = "";
        if (channels.isEmpty())
            reported.clear();
        // The list is replaced in place, without a request to the PBX, so it is complete before
        // the step runs.
        Globals::sip_channels.clear();
        for (const Json &c : reported)
            Globals::sip_channels.push_back(SipChannelModel::fromJson(Json{{"channel", c}}));
        // The resume row has sent its AMI_PARK by now, so the comparison is with this count and
        // not with zero.
        const int before = amiFrames();
        if (step == "mute")
            w->muteAudio();
        else
            w->handleHold();
        QVERIFY(siptest::SipFixture::flush(_sip, _f->wsA));
        calltest::settle();
        QCOMPARE(amiFrames(), before);
        QVERIFY(!w->audioMuted());
        // The resume row was held before the step and must stay so; the other rows must not become
        // held.
        QCOMPARE(w->held(), step == "resume");
        // The titles show the flags from the next tick on.
        const QString hold = step == "resume" ? QStringLiteral("unhold") : QStringLiteral("hold");
        QTRY_COMPARE(w->controlRows().value(1).value(0), hold);
        QCOMPARE(w->controlRows().value(0).value(0), QStringLiteral("mute"));
    }

    // A frame that cannot go out (the channel is lost and the PBX refuses to
    // reconnect) flips no flag: the titles stay.
    void flagsStayWhenTheFrameCannotGo()
    {
        CallScreenWidget *w = established();
        QVERIFY(reportChannels(bridgedChannels()));
        // Set before the drop, so that a reconnect meets the refusal and the socket cannot be open
        // again when the buttons are used.
        _f->wsA->refuse = true;
        _f->wsA->drop();
        QTRY_VERIFY(_sip->wsClient->state() != WSClient::State::open);
        const int before = amiFrames();
        w->muteAudio();
        w->handleHold();
        // The same text is printed for the mute and for the hold, hence two lines. Waiting for
        // both makes sure that both sends were tried before the flags are checked.
        QTRY_COMPARE(_f->pbx.console.lines().count(QStringLiteral("164: sendWSSIPPark() Not ready. Reconnect...")), 2);
        calltest::settle();
        QVERIFY(!w->audioMuted());
        QVERIFY(!w->held());
        QCOMPARE(w->controlRows().value(0).value(0), QStringLiteral("mute"));
        QCOMPARE(w->controlRows().value(1).value(0), QStringLiteral("hold"));
        QCOMPARE(amiFrames(), before);
    }

    // ------------------------------------------------------ the shell's part

    // Both the INVITE and our 180 report an incoming call, and it is announced
    // once: one window, one ring tone, one "1529" report to the PBX, the call
    // still up and answered by Accept.
    void incomingCallRingsInOneWindow()
    {
        platform::FakeTonePlayer &ring = calltest::ringTone();
        // The player is global and may still hold what an earlier ring left, which would spoil the
        // exact list compared below.
        ring.operations.clear();
        ring.playing = false;
        auto call = agent().makeIncomingCall(QStringLiteral("in-7@peer"), QStringLiteral("102"));
        agent().raiseCallState(call, CallState::CALL_INITIATION, Originator::remote);
        agent().raiseCallState(call, CallState::PROGRESS, Originator::local);
        // This wait ends with the first announcement. The quiet time after it gives a second one
        // the chance to arrive before the count is taken again.
        QTRY_COMPARE(siptest::withAction(_f->pbx.home, QStringLiteral("callscreen_nocallkeep")).size(), 1);
        testsupport::expectQuietFor(300ms); // no second announcement
        const QStringList announced = siptest::withAction(_f->pbx.home, QStringLiteral("callscreen_nocallkeep"));
        QCOMPARE(announced.size(), 1);
        // Does the dispatcher's part by hand, with the uuid taken from the announcement and not
        // from the call.
        _windows->openIncoming(BusMessage::parse(announced.front()).value(QStringLiteral("uuid")));
        calltest::settle();
        QCOMPARE(_windows->callScreens().size(), std::size_t(1));
        QCOMPARE(Globals::sip_incoming_calls.size(), 1u);
        QVERIFY(siptest::SipFixture::flush(_sip, _f->wsA));
        QCOMPARE(siptest::SipFixture::ringsWithState(_f->wsA, QStringLiteral("1529")), 1);
        QCOMPARE(siptest::SipFixture::ringsWithState(_f->wsA, QStringLiteral("CallScreenWidget initState()")), 1);
        QCOMPARE(ring.operations, QStringList{"play ringtone.wav"});
        // Announcing the call and opening its window must not answer it or hang it up.
        QVERIFY(call->operations.isEmpty());
        CallScreenWidget *w = windowOf(call->id());
        QVERIFY(w);
        qobject_cast<ActionButton *>(w->button(QStringLiteral("Accept")))->options().onPressed();
        QTRY_COMPARE(call->operations, QStringList{"answer"});
        QCOMPARE(ring.operations, (QStringList{"play ringtone.wav", "stop"}));
    }

    // Redial: the last dialled extension once more, with video; once per dial.
    void redialOnceWithVideo()
    {
        auto [record, call] = dialAndOpen(QStringLiteral("102"));
        QVERIFY(call);
        QCOMPARE(agent().placedCalls.size(), qsizetype(1));
        _windows->redial();
        QTRY_COMPARE(agent().placedCalls.size(), qsizetype(2));
        QCOMPARE(agent().placedCalls[1].target, QStringLiteral("102"));
        QVERIFY(!agent().placedCalls[1].voiceOnly);
        // The pair is (audio, video), so the redial captured both.
        QCOMPARE(_f->captures.back(), (std::pair<bool, bool>(true, true)));
        QCOMPARE(_sip->lastExten->redialCount, 1);
        // This dial has used up its redial, as redialCount is 1, so the second request places
        // nothing. The settle gives a wrong dial time to appear.
        _windows->redial();
        calltest::settle();
        QCOMPARE(agent().placedCalls.size(), qsizetype(2));
        // A new dial may be redialled once again.
        QVERIFY(dialAndOpen(QStringLiteral("103")).second);
        _windows->redial();
        // Four calls in all: 102, its redial, 103 and its redial, so index 3 is the last one.
        QTRY_COMPARE(agent().placedCalls.size(), qsizetype(4));
        QCOMPARE(agent().placedCalls[3].target, QStringLiteral("103"));
    }

    void attendedTransferStart_data()
    {
        // In the uuid column "held" stands for the uuid of the open window, known only at run
        // time; "other" is used as it is and matches no window. minimised and dialled differ in
        // the row "no call results": the window gets small, but no consult call comes of it.
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("minimised");
        QTest::addColumn<bool>("dialled");
        // Blanks, the plus and the brackets go: " +(1003) " is dialled as 1003.
        QTest::newRow("dials the target, cleaned") << "held"
                                                   << " +(1003) " << true << true << true;
        QTest::newRow("no call results") << "held"
                                         << "1003" << false << true << false;
        QTest::newRow("empty target") << "held"
                                      << "" << true << false << false;
        QTest::newRow("no such window") << "other"
                                        << "1003" << true << false << false;
    }

    void attendedTransferStart()
    {
        QFETCH(QString, uuid);
        QFETCH(QString, target);
        QFETCH(bool, connected);
        QFETCH(bool, minimised);
        QFETCH(bool, dialled);
        auto [held, heldCall] = dialAndOpen(QStringLiteral("102"));
        QVERIFY(heldCall);
        const QString heldUuid = held->uuid;
        const QString asked = uuid == "held" ? heldUuid : uuid;
        // Changed after the first dial, which needs a connected agent to place the call that is to
        // be transferred.
        agent().connected = connected;
        const int placedBefore = static_cast<int>(agent().placedCalls.size());
        testsupport::await(_windows->startAttendedTransfer(asked, target), "starting the attended transfer");
        // The open window is looked up even in the row that asks for another uuid, to show that it
        // was left alone.
        const auto *screen = _windows->callScreens().find(heldUuid);
        QCOMPARE(!screen->visible, minimised);
        QCOMPARE(screen->offset, QPoint(0, 0)); // not laid out again
        QCOMPARE(screen->content->maximized(), !minimised);
        // A new entry in placedCalls is not enough, since an entry can be without a call; both the
        // larger count and the call are needed.
        const bool placed = agent().placedCalls.size() > placedBefore && agent().placedCalls.back().call;
        QCOMPARE(placed, dialled);
        // The line belongs to a transfer that began and got no call. An empty target or an unknown
        // window ends before that point and prints nothing.
        QCOMPARE(_f->pbx.console.contains(QStringLiteral("target is null!!!")), minimised && !dialled);
        // A dial that placed no call stops what it captured for it.
        QCOMPARE(_released.size(), qsizetype(minimised && !dialled ? 1 : 0));
        calltest::settle();
        if (dialled) {
            const auto &consult = agent().placedCalls.back();
            QCOMPARE(consult.target, QStringLiteral("1003"));
            QVERIFY(consult.voiceOnly);
            const QString consultUuid = lastOutgoing().first;
            // The link is checked from both ends: the consult record names the held window, and
            // the single call-stream message pairs the two uuids.
            QCOMPARE(lastOutgoing().second->attendedtransfercalluuid, heldUuid);
            QCOMPARE(_callStream, QStringList{busMessage(QStringLiteral("update_attended_transfer"),
                                                         {{QStringLiteral("uuid"), heldUuid},
                                                          {QStringLiteral("target_uuid"), consultUuid}})});
        } else {
            QVERIFY(_callStream.isEmpty());
        }
    }

    // The whole managed transfer with the shell's steps run by hand (the
    // dispatcher is not here): the consult window is linked to the held call
    // and completes the transfer.
    void managedTransferThroughTheShell()
    {
        auto [held, heldCall] = dialAndOpen(QStringLiteral("102"));
        QVERIFY(heldCall);
        // The transfer button belongs to a call that is up, and the settle below lets the window
        // rebuild its controls before the button is looked for.
        agent().raiseCallState(heldCall, CallState::CONFIRMED, Originator::local);
        CallScreenWidget *heldWindow = windowOf(held->uuid);
        QVERIFY(heldWindow);
        calltest::settle();
        qobject_cast<ActionButton *>(heldWindow->button(QStringLiteral("transfer")))->options().onPressed();
        QDialog *dialog = heldWindow->transferDialog();
        QVERIFY(dialog);
        dialog->findChild<QLineEdit *>()->setText(QStringLiteral("1003"));
        for (QPushButton *b : dialog->findChildren<QPushButton *>()) {
            if (b->text() == QLatin1String("Managed Txfer"))
                b->click();
        }
        // The managed transfer holds the call over SIP, unlike the window's hold button, which
        // parks the peer through the PBX.
        QCOMPARE(heldCall->operations, QStringList{"hold"});
        QTRY_COMPARE(siptest::withAction(_f->pbx.home, QStringLiteral("start_attended_transfer")).size(), 1);

        testsupport::await(_windows->startAttendedTransfer(held->uuid, QStringLiteral("1003")),
                           "starting the attended transfer to 1003");
        auto consultCall = agent().placedCalls.back().call;
        QCOMPARE(consultCall->identity, QStringLiteral("1003"));
        const QString consultUuid = lastOutgoing().first;
        agent().raiseCallState(consultCall, CallState::PROGRESS, Originator::remote);
        _windows->openOutgoing(consultUuid, _sip->sip_server, _sip->auth_user, consultCall->id());
        const auto consultRecord = *Globals::outgoingCalls.find(consultUuid);
        // This link is what "complete xfer" needs to reach the held call; without it the button
        // refers nothing.
        QCOMPARE(consultRecord->attendedTransferCall, std::static_pointer_cast<platform::sip::Call>(heldCall));
        agent().raiseCallState(consultCall, CallState::CONFIRMED, Originator::local);
        CallScreenWidget *consultWindow = windowOf(consultUuid);
        QVERIFY(consultWindow);
        calltest::settle();
        // A consult window ends in "complete xfer" where another call has "transfer". The end
        // alone is compared, as the row above depends on audio or video.
        QVERIFY2(calltest::rowsText(*consultWindow).endsWith(QStringLiteral("hold,hangup,complete xfer")),
                 qPrintable(calltest::rowsText(*consultWindow)));
        // The held window is minimised, with the controls of a minimised window.
        QVERIFY(!_windows->callScreens().find(held->uuid)->visible);
        QCOMPARE(calltest::rowsText(*heldWindow), QStringLiteral("-"));

        qobject_cast<ActionButton *>(consultWindow->button(QStringLiteral("complete xfer")))->options().onPressed();
        calltest::settle();
        // The REFER goes out on the held call with the consult call's identity 1003 as its target,
        // and the hang-up goes to the consult call. The pending entry under 1003 is gone
        // afterwards.
        QCOMPARE(heldCall->operations, (QStringList{"hold", "refer sip:1003@" + _sip->sip_server}));
        QCOMPARE(consultCall->operations, QStringList{"hangup"});
        QVERIFY(!Globals::attendedTransfers.contains(QStringLiteral("1003")));
    }
};

QUORVEL_TEST_MAIN(TestCallPbx)
#include "tst_call_pbx.moc"
