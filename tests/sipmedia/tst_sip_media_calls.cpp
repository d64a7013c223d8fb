// Two of our agents registered at Kamailio over WSS on loopback call each
// other with real media: the SIP agent's sessions on webrtcbin through the
// adapter, test sources with a different tone each. What the agents cannot
// tell (telephone-events received, packets sent) is read from the peer
// connections the adapter made.
#include "base/tls.h"
#include "platform/sip/ws_user_agent.h"
#include "platform/sipmedia/sip_media_endpoint.h"
#include "platform/sipmedia/sip_media_stream.h"
#include "tests/media/media_test_util.h"
#include "tests/sipmedia/sip_media_fixture.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QPointer>

using namespace platform;
using namespace std::chrono_literals;
using mediatest::await;
using mediatest::RemoteTone;
using sip::CallPtr;
using sip::CallState;
using namespace sipmediatest;

namespace {

constexpr double kAliceHz = 440;
constexpr double kBobHz = 660;
constexpr double kBand = 15;

// The system's connection, which can be told to take a peer's offer and then
// fail to answer it, as a media layer refusing a change it cannot make does.
class RefusingConnection final : public ForwardingConnection {
    Q_OBJECT
public:
    using ForwardingConnection::ForwardingConnection;

    int refuseAnswers = 0; // that many answers fail

    QCoro::Task<QString> createAnswer() override
    {
        if (refuseAnswers <= 0)
            return _inner->createAnswer();
        --refuseAnswers;
        return refused();
    }

private:
    static QCoro::Task<QString> refused()
    {
        throw MediaError(QStringLiteral("OperationError"), QStringLiteral("this change cannot be made"));
        co_return QString();
    }
};

// Alice's call to Bob, with the connection each side's session made.
struct Call {
    std::unique_ptr<Party> alice;
    std::unique_ptr<Party> bob;
    CallPtr out; // at Alice
    CallPtr in;  // at Bob
    QPointer<PeerConnection> alicePc;
    QPointer<PeerConnection> bobPc;
};

QString passwordOf(const QString &user)
{
    return QStringLiteral("pw-%1-Mw").arg(user);
}

// Whether the call's last event comes to be this one ("HOLD remote").
bool waitLast(const RecordingListener &l, const CallPtr &call, const QString &event, int ms = 10000)
{
    return QTest::qWaitFor(
        [&] {
            const QStringList states = call ? l.statesOf(call) : QStringList();
            return !states.isEmpty() && states.last() == event;
        },
        ms);
}

// Packets of one kind counted over a short while: whether media still flow.
quint64 growthOver(const std::function<quint64()> &count, int ms)
{
    const quint64 before = count();
    QTest::qWait(ms);
    return count() - before;
}

} // namespace

class TestSipMediaCalls final : public QObject, private MediaRig {
    Q_OBJECT

    std::unique_ptr<Party> registered(const QString &user, double toneHz, bool video)
    {
        return registerParty(user, passwordOf(user), toneHz, video);
    }

    // Alice (440 Hz) calls Bob (660 Hz), who answers; both ends confirmed
    // with the other's stream. On failure, says how far the call came.
    bool setUp(Call &c, bool video)
    {
        c.alice = registered(QStringLiteral("2001"), kAliceHz, video);
        c.bob = registered(QStringLiteral("2002"), kBobHz, video);
        if (!c.alice || !c.bob)
            return false;
        Party &caller = *c.alice;
        Party &callee = *c.bob;
        auto failed = [&](const char *what) {
            qWarning("%s; caller: %s; callee: %s", what, qPrintable(caller.listener.events.join(QStringLiteral(", "))),
                     qPrintable(callee.listener.events.join(QStringLiteral(", "))));
            return false;
        };
        c.out = caller.agent->call(callee.user, !video, wrapMediaStream(caller.media));
        if (!c.out || !QTest::qWaitFor([&] { return callee.listener.firstCall() != nullptr; }, 10000))
            return failed("no call rang");
        c.in = callee.listener.firstCall();
        if (!waitState(callee.listener, c.in, CallState::PROGRESS) || c.in->remoteHasVideo() != video)
            return failed("the call did not ring as it should");
        c.in->answer(!video, wrapMediaStream(callee.media));
        if (!waitState(caller.listener, c.out, CallState::CONFIRMED) ||
            !waitState(callee.listener, c.in, CallState::CONFIRMED))
            return failed("the call was not confirmed");
        if (!QTest::qWaitFor([&] { return c.out->remoteStream() && c.in->remoteStream(); }, 20000))
            return failed("no remote stream");
        c.alicePc = connectionOf(caller);
        c.bobPc = connectionOf(callee);
        return c.alicePc && c.bobPc;
    }

    static bool hangUp(const Call &c, const CallPtr &by)
    {
        by->hangup();
        return waitState(c.alice->listener, c.out, CallState::ENDED) &&
               waitState(c.bob->listener, c.in, CallState::ENDED);
    }

    PeerConnection *connectionOf(const Party &p) const
    {
        for (const auto &pc : _devices->connections)
            if (pc && pc->localStream() == p.media)
                return pc;
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Counts the GStreamer elements alive, for the check after each call.
        qputenv("GST_TRACERS", "leaks(filters=GstElement)");
        QVERIFY2(startRig({{QStringLiteral("2001"), passwordOf(QStringLiteral("2001"))},
                           {QStringLiteral("2002"), passwordOf(QStringLiteral("2002"))}}),
                 qPrintable(_kamailio->error()));
        QVERIFY(tls::installCaFile(_kamailio->caFile()));
    }

    // Every call's media are gone once its parties are: no pipeline, no element.
    void cleanup()
    {
        QTRY_COMPARE_WITH_TIMEOUT(gstmedia::GstMediaDevices::livePipelines(), 0, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(mediatest::liveElements(), 0, 10000);
        _devices->connections.clear();
        _devices->wrap = nullptr;
    }

    void cleanupTestCase() { _kamailio.reset(); }

    void voiceCallCarriesEachSidesToneAndDigits()
    {
        Call c;
        QVERIFY(setUp(c, false));
        QVERIFY(c.out->remoteStream()->hasAudio() && !c.out->remoteStream()->hasVideo());

        RemoteTone atAlice(unwrapMediaStream(c.out->remoteStream()));
        RemoteTone atBob(unwrapMediaStream(c.in->remoteStream()));
        QVERIFY(atBob.hears(kAliceHz, kBand, 20000));
        QVERIFY(atAlice.hears(kBobHz, kBand, 20000));

        // Digits go as telephone-events in the media, in order, both ways.
        QList<int> atBobEvents;
        QList<int> atAliceEvents;
        QObject scope;
        QObject::connect(c.bobPc, &PeerConnection::telephoneEventReceived, &scope, [&](int e) { atBobEvents << e; });
        QObject::connect(c.alicePc, &PeerConnection::telephoneEventReceived, &scope,
                         [&](int e) { atAliceEvents << e; });
        c.out->sendDTMF(QStringLiteral("1234#*"));
        c.out->sendDTMF(QStringLiteral("0d"));
        c.in->sendDTMF(QStringLiteral("95"));
        const QList<int> fromAlice{1, 2, 3, 4, 11, 10, 0, 15};
        QTRY_COMPARE_WITH_TIMEOUT(atBobEvents.size(), fromAlice.size(), 20000);
        QCOMPARE(atBobEvents, fromAlice);
        QTRY_COMPARE_WITH_TIMEOUT(atAliceEvents, (QList<int>{9, 5}), 20000);

        // The tone carries on after the digits.
        RemoteTone again(unwrapMediaStream(c.in->remoteStream()));
        QVERIFY(again.hears(kAliceHz, kBand, 20000));

        QVERIFY(hangUp(c, c.out));
        // The call's connections are closed and let go of.
        QTRY_VERIFY(!c.alicePc && !c.bobPc);
    }

    void holdStopsTheHeldSidesMediaAndResumeRestoresIt()
    {
        Call c;
        QVERIFY(setUp(c, false));
        {
            RemoteTone atAlice(unwrapMediaStream(c.out->remoteStream()));
            QVERIFY(atAlice.hears(kBobHz, kBand, 20000));
        }

        c.out->hold();
        QVERIFY(waitState(c.alice->listener, c.out, CallState::HOLD));
        QVERIFY(waitState(c.bob->listener, c.in, CallState::HOLD));
        QVERIFY(c.out->isOnHold());
        QTRY_VERIFY_WITH_TIMEOUT(!c.bobPc->sendingAudio(), 5000);
        // Nor does the holder send: Bob hears nothing of Alice while held.
        QVERIFY(!c.alicePc->sendingAudio());
        QTest::qWait(300); // what was on the way arrives
        QCOMPARE(growthOver([&] { return c.bobPc->stats().audioPacketsSent; }, 500), quint64(0));
        QCOMPARE(growthOver([&] { return c.alicePc->stats().audioPacketsReceived; }, 500), quint64(0));
        QCOMPARE(growthOver([&] { return c.alicePc->stats().audioPacketsSent; }, 500), quint64(0));
        QCOMPARE(growthOver([&] { return c.bobPc->stats().audioPacketsReceived; }, 500), quint64(0));

        c.out->unhold();
        QVERIFY(waitState(c.alice->listener, c.out, CallState::UNHOLD));
        QVERIFY(waitState(c.bob->listener, c.in, CallState::UNHOLD));
        QVERIFY(!c.out->isOnHold());
        QTRY_VERIFY_WITH_TIMEOUT(c.bobPc->sendingAudio() && c.alicePc->sendingAudio(), 5000);
        RemoteTone resumed(unwrapMediaStream(c.out->remoteStream()));
        QVERIFY(resumed.hears(kBobHz, kBand, 20000));
        RemoteTone resumedAtBob(unwrapMediaStream(c.in->remoteStream()));
        QVERIFY(resumedAtBob.hears(kAliceHz, kBand, 20000));

        QVERIFY(hangUp(c, c.in));
    }

    void aRefusedReofferLeavesTheCallAsAgreed()
    {
        _devices->wrap = [](std::unique_ptr<PeerConnection> pc) {
            return std::make_unique<RefusingConnection>(std::move(pc));
        };
        Call c;
        QVERIFY(setUp(c, false));
        auto *bobPc = qobject_cast<RefusingConnection *>(c.bobPc.data());
        QVERIFY(bobPc);

        // Bob's media take Alice's hold offer but cannot answer it: 488, and
        // the call stays as it was on both sides.
        bobPc->refuseAnswers = 1;
        c.out->hold();
        QVERIFY(waitLast(c.alice->listener, c.out, QStringLiteral("UNHOLD local")));
        const sip::CallStateEvent refused = c.alice->listener.last(c.out, CallState::UNHOLD);
        QCOMPARE(refused.statusCode, 488);
        QVERIFY2(refused.cause.startsWith(QStringLiteral("Hold refused: 488")), qPrintable(refused.cause));
        QVERIFY(!c.out->isOnHold());
        QVERIFY(!c.bob->listener.hasCallState(c.in, CallState::HOLD));
        QVERIFY(c.bobPc->sendingAudio() && c.alicePc->sendingAudio());

        // Hold and resume from one side, seen on both; the held side stops
        // sending meanwhile.
        const auto holdAndResume = [](const CallPtr &call, const RecordingListener &holder, const CallPtr &heldCall,
                                      const RecordingListener &held, PeerConnection *heldPc) {
            call->hold();
            if (!waitLast(holder, call, QStringLiteral("HOLD local")) ||
                !waitLast(held, heldCall, QStringLiteral("HOLD remote")) ||
                !QTest::qWaitFor([&] { return !heldPc->sendingAudio(); }, 5000))
                return false;
            call->unhold();
            return waitLast(holder, call, QStringLiteral("UNHOLD local")) &&
                   waitLast(held, heldCall, QStringLiteral("UNHOLD remote")) &&
                   QTest::qWaitFor([&] { return heldPc->sendingAudio(); }, 5000);
        };
        // Bob, whose media refused, can still hold and resume, and takes
        // Alice's next hold and resume.
        QVERIFY(holdAndResume(c.in, c.bob->listener, c.out, c.alice->listener, c.alicePc));
        QVERIFY(holdAndResume(c.out, c.alice->listener, c.in, c.bob->listener, c.bobPc));
        RemoteTone resumed(unwrapMediaStream(c.out->remoteStream()));
        QVERIFY(resumed.hears(kBobHz, kBand, 20000));

        QVERIFY(hangUp(c, c.out));
    }

    void videoCallShowsEachSideAndHangUpFreesEveryElement()
    {
        {
            Call c;
            QVERIFY(setUp(c, true));
            QTRY_VERIFY_WITH_TIMEOUT(c.out->remoteStream()->hasVideo() && c.in->remoteStream()->hasVideo(), 20000);
            QSize atAlice;
            QSize atBob;
            const auto aliceVideo = unwrapMediaStream(c.out->remoteStream())->getVideoTracks().first();
            const auto bobVideo = unwrapMediaStream(c.in->remoteStream())->getVideoTracks().first();
            const MediaSinkHandle aliceSink = aliceVideo->addVideoSink([&](const QImage &f) { atAlice = f.size(); });
            const MediaSinkHandle bobSink = bobVideo->addVideoSink([&](const QImage &f) { atBob = f.size(); });
            const QSize size = _gst->options().testVideoSize;
            QTRY_COMPARE_WITH_TIMEOUT(atAlice, size, 20000);
            QTRY_COMPARE_WITH_TIMEOUT(atBob, size, 20000);
            QVERIFY(gstmedia::GstMediaDevices::livePipelines() >= 6);

            QVERIFY(hangUp(c, c.in));
            // The remote tracks end with the call, before anyone lets go of them.
            QCOMPARE(aliceVideo->readyState(), MediaStreamTrack::State::ended);
            QCOMPARE(bobVideo->readyState(), MediaStreamTrack::State::ended);
            QVERIFY(!c.out->remoteStream()->hasVideo());
        }
        // cleanup() checks that nothing of GStreamer is left.
    }
};

QUORVEL_TEST_MAIN(TestSipMediaCalls)
#include "tst_sip_media_calls.moc"
