// Our agents with real media against peers that do not speak as webrtcbin
// does: one side's descriptions without mids or BUNDLE (two of our agents
// through Kamailio, one of them stripping what it sends), and sipp over UDP
// behind Kamailio with plain RTP, whose offer we refuse before ringing and
// whose answer ends the call with a BYE that says why.
#include "base/tls.h"
#include "platform/sipmedia/sip_media_stream.h"
#include "tests/sipmedia/sip_media_fixture.h"
#include "tests/support/test_main.h"

#include <QRegularExpression>

using namespace platform;
using namespace std::chrono_literals;
using mediatest::RemoteTone;
using sip::CallPtr;
using sip::CallState;
using namespace sipmediatest;

namespace {

// Places calls between parties registered at one Kamailio, where one side's descriptions differ
// from what webrtcbin writes. In the calls between two agents a wrap function swaps one connection
// for a StrippingConnection, and the tone each party captures proves that audio crosses both ways.
// In the sipp tests a scripted peer offers or answers, and its exit code is judged together with
// what the agent's listener saw. The wrap has to be set before the call makes its connections.
constexpr double kCallerHz = 440;
constexpr double kCalleeHz = 660;
// Far less than the 220 Hz between the two tones, so a party that hears its own tone back is not
// taken to hear the other's.
constexpr double kToneBand = 15;

// Removes whole lines with their line ending, so that no blank line is left in the SDP. For
// example "a=mid:0" and "a=group:BUNDLE 0 1" go, while "a=msid:..." does not match and stays.
QString withoutMids(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("a=(mid|group:BUNDLE)[^\r\n]*\r?\n")));
}

// The system's connection, sending its descriptions without mids or BUNDLE
// group, as a peer without them would.
class StrippingConnection final : public ForwardingConnection {
public:
    using ForwardingConnection::ForwardingConnection;
    // Only the returned text is changed, after the wrapped connection has finished its offer; that
    // connection is not told of it.
    QCoro::Task<QString> createOffer() override { co_return withoutMids(co_await _inner->createOffer()); }
    QCoro::Task<QString> createAnswer() override { co_return withoutMids(co_await _inner->createAnswer()); }
};

// Made from the user name alone, so that the table Kamailio starts with and the later registration
// agree.
QString interopPassword(const QString &user)
{
    return QStringLiteral("pw-%1-Ix").arg(user);
}

} // namespace

class TestSipInterop final : public QObject, private MediaRig {
    Q_OBJECT

    std::unique_ptr<Party> registered(const QString &user, double toneHz, bool video)
    {
        return registerParty(user, interopPassword(user), toneHz, video);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QMap<QString, QString> users;
        // 2101 and 2102 are for the calls between agents, 2103 and 2104 for one sipp test each.
        for (const char *user : {"2101", "2102", "2103", "2104"})
            users.insert(QString::fromLatin1(user), interopPassword(QString::fromLatin1(user)));
        QVERIFY2(startRig(users), qPrintable(_kamailio->error()));
        QVERIFY(tls::installCaFile(_kamailio->caFile()));
    }

    void cleanup()
    {
        // Pipelines may come down a little after the parties are gone, hence the wait.
        QTRY_COMPARE_WITH_TIMEOUT(gstmedia::GstMediaDevices::livePipelines(), 0, 10000);
        // The next row picks its connection by the size of this list, so it has to start from
        // zero.
        _devices->connections.clear();
        // The function holds the strip index of the row that set it and must not act on a later
        // test's connections.
        _devices->wrap = nullptr;
    }

    void cleanupTestCase() { _kamailio.reset(); }

    void callWhoseOneSideSendsNoMids_data()
    {
        QTest::addColumn<bool>("video");
        // Which connection strips: 0 is the caller's, which makes the offer, and 1 the callee's,
        // which makes the answer.
        QTest::addColumn<int>("strip");
        QTest::newRow("voice, offer without mids") << false << 0;
        QTest::newRow("voice, answer without mids") << false << 1;
        QTest::newRow("video, offer without mids") << true << 0;
        QTest::newRow("video, answer without mids") << true << 1;
    }
    void callWhoseOneSideSendsNoMids()
    {
        QFETCH(bool, video);
        QFETCH(int, strip);
        // The connection made first is the caller's, the second the callee's.
        _devices->wrap = [this, strip](std::unique_ptr<PeerConnection> pc) -> std::unique_ptr<PeerConnection> {
            // Counts the connections already listed, so the first one made meets 0 and the second
            // 1.
            if (_devices->connections.size() == strip)
                return std::make_unique<StrippingConnection>(std::move(pc));
            return pc;
        };
        auto alice = registered(QStringLiteral("2101"), kCallerHz, video);
        auto bob = registered(QStringLiteral("2102"), kCalleeHz, video);
        QVERIFY(alice && bob);
        // The flag is the opposite of video, here and in answer().
        const CallPtr out = alice->agent->call(bob->user, !video, wrapMediaStream(alice->media));
        QVERIFY(QTest::qWaitFor([&] { return bob->listener.firstCall() != nullptr; }, 10000));
        const CallPtr in = bob->listener.firstCall();
        QVERIFY(waitState(bob->listener, in, CallState::PROGRESS));
        // Checked before answer(), since the callee must know while it rings whether video is
        // offered.
        QCOMPARE(in->remoteHasVideo(), video);
        in->answer(!video, wrapMediaStream(bob->media));
        QVERIFY2(waitState(alice->listener, out, CallState::CONFIRMED),
                 qPrintable(alice->listener.events.join(QStringLiteral(", "))));
        QVERIFY(waitState(bob->listener, in, CallState::CONFIRMED));
        // CONFIRMED speaks for the signalling only; the remote streams may come later.
        QTRY_VERIFY_WITH_TIMEOUT(out->remoteStream() && in->remoteStream(), 20000);
        QCOMPARE(_devices->connections.size(), 2);

        RemoteTone atAlice(unwrapMediaStream(out->remoteStream()));
        RemoteTone atBob(unwrapMediaStream(in->remoteStream()));
        QVERIFY(atBob.hears(kCallerHz, kToneBand, 20000));
        QVERIFY(atAlice.hears(kCalleeHz, kToneBand, 20000));
        if (video) {
            // The tones prove the audio only, so for video each end must have received packets.
            QTRY_VERIFY_WITH_TIMEOUT(_devices->connections[0]->stats().videoPacketsReceived > 0, 20000);
            QTRY_VERIFY_WITH_TIMEOUT(_devices->connections[1]->stats().videoPacketsReceived > 0, 20000);
        }
        // The side that got no mids sent none back.
        const QString stripped = _devices->connections[1 - strip]->remoteDescription();
        // Shows that the stripping took effect: with strip 0 this is the offer as the callee's
        // connection got it, with strip 1 the answer as the caller's got it.
        QVERIFY2(!stripped.contains(QLatin1String("a=mid")) && !stripped.contains(QLatin1String("a=group")),
                 qPrintable(stripped));

        out->hangup();
        QVERIFY(waitState(bob->listener, in, CallState::ENDED));
        QVERIFY(waitState(alice->listener, out, CallState::ENDED));
    }

    void offerWeCannotTakeIsRefusedBeforeRinging()
    {
        auto me = registered(QStringLiteral("2103"), kCallerHz, false);
        QVERIFY(me);
        sipsupport::SippRun sipp(*_kamailio, QStringLiteral("uac-unacceptable-offer.xml"), me->user);
        QVERIFY(sipp.started());
        const auto result = sipp.wait();
        QVERIFY2(result.exitCode == 0, qPrintable(result.output));
        // The agent's listener was told of no call, and no connection was made for the offer. The
        // second check counts on cleanup() having emptied the list after the test before.
        QVERIFY(me->listener.firstCall() == nullptr);
        QVERIFY(_devices->connections.isEmpty());
    }

    void answerWeCannotTakeEndsTheCallWithByeAndReason()
    {
        auto me = registered(QStringLiteral("2104"), kCallerHz, false);
        QVERIFY(me);
        sipsupport::SippRun sipp(*_kamailio, QStringLiteral("uas-answer-refused.xml"));
        QVERIFY(sipp.started());
        const CallPtr call = me->agent->call(sipp.uasTarget(), true, wrapMediaStream(me->media));
        QVERIFY(call);
        // Kept and not checked at once, so that sipp can finish and its output stands in the
        // failure message beside the agent's events.
        const bool ended = waitState(me->listener, call, CallState::ENDED, 20000);
        const auto result = sipp.wait();
        QVERIFY2(ended, qPrintable(me->listener.events.join(QStringLiteral(", ")) + result.output));
        QVERIFY2(result.exitCode == 0, qPrintable(result.output));
        const QString cause = me->listener.last(call, CallState::ENDED).cause;
        // Only the start of the cause is fixed here; the detail after it is left open.
        QVERIFY2(cause.startsWith(QStringLiteral("Media error: ")), qPrintable(cause));
    }
};

QUORVEL_TEST_MAIN(TestSipInterop)
#include "tst_sip_interop.moc"
