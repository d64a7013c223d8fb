// The SIP agent's media sessions on the fake media layer: what the agent's
// calls turn into on a peer connection, and what comes back. The end-to-end
// suite shows the same mapping carrying real media between two agents; this
// one shows what it cannot see from outside (mute per kind, error mapping,
// nothing reported after close).
#include "platform/media/fake_media.h"
#include "platform/sipmedia/sip_media_endpoint.h"
#include "platform/sipmedia/sip_media_stream.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

using namespace std::chrono_literals;

using namespace platform;

namespace {

// A stream of some other media layer.
class ForeignStream final : public sip::MediaStream {
public:
    // Claims audio, so that a refusal is due to the stream's type and not to its being empty.
    bool hasAudio() const override { return true; }
    bool hasVideo() const override { return false; }
};

// A fake device layer, the endpoint on it and a captured local stream. devices stands before
// endpoint because the endpoint is built with its address; members are destroyed in reverse order,
// so the endpoint goes first.
struct Fixture {
    FakeMediaDevices devices;
    SipMediaEndpoint endpoint{&devices};
    std::shared_ptr<MediaStream> local;

    explicit Fixture(bool video = false)
    {
        local =
            testsupport::await(devices.getUserMedia(MediaConstraints::of(true, video)), "devices.getUserMedia", 30s);
    }

    // Makes a session with the fixture's stream and two ICE servers, the second with two
    // addresses. This video flag is separate from the constructor's, so a test that wants video
    // passes true to both.
    std::unique_ptr<sip::MediaSession> session(bool video = false)
    {
        sip::MediaSessionConfig config;
        config.iceServers = {sip::IceServer{{QStringLiteral("stun:stun.test:3478")}},
                             sip::IceServer{{QStringLiteral("stun:a.test"), QStringLiteral("stun:b.test")}}};
        config.localStream = wrapMediaStream(local);
        config.video = video;
        return endpoint.createSession(config);
    }

    // The connection of the session made last, looked up anew at each call: after a second session
    // it gives another one. It needs a session to have been made, as last() must not be called on
    // an empty list, and gives null once that connection is destroyed.
    FakePeerConnection *pc() const { return devices.connections.last(); }
};

// Waits for the step and gives the MediaError's text; an empty string means that the step went
// through. Other exceptions are not caught here.
QString errorOf(QCoro::Task<QString> task)
{
    try {
        testsupport::await(std::move(task), "the refused media step", 30s);
    } catch (const sip::MediaError &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace

// Each test builds its own Fixture, so no state passes from one to the next. The tests drive the
// session from the agent's side, and read the fake connection or emit its signals from the other.
class TestSipMediaAdapter final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sessionIsOneConnectionWithTheCallsSettings()
    {
        Fixture f(true);
        auto session = f.session(true);
        QCOMPARE(f.devices.configs.size(), 1);
        // Two servers with one and two addresses become one flat list of three, in the order
        // given.
        QCOMPARE(f.devices.configs[0].iceServers,
                 (QStringList{QStringLiteral("stun:stun.test:3478"), QStringLiteral("stun:a.test"),
                              QStringLiteral("stun:b.test")}));
        QCOMPARE(f.devices.configs[0].video, std::optional<bool>(true));
        QCOMPARE(f.pc()->localStream(), f.local);

        // Receive only: no local stream, no video asked.
        sip::MediaSessionConfig bare;
        auto listening = f.endpoint.createSession(bare);
        // An explicit false, not an unset optional.
        QCOMPARE(f.devices.configs[1].video, std::optional<bool>(false));
        QVERIFY(!f.pc()->localStream());

        // A stream the media layer did not capture cannot be sent.
        sip::MediaSessionConfig foreign;
        foreign.localStream = std::make_shared<ForeignStream>();
        QVERIFY_THROWS_EXCEPTION(sip::MediaError, f.endpoint.createSession(foreign));
        // Still the two connections from above: none was added for the foreign stream.
        QCOMPARE(f.devices.connections.size(), 2);
    }

    void directionsOfOffersAndAnswers_data()
    {
        QTest::addColumn<int>("direction");
        QTest::addColumn<QString>("attribute");
        QTest::newRow("sendrecv") << int(sip::MediaDirection::sendrecv) << QStringLiteral("a=sendrecv");
        QTest::newRow("hold") << int(sip::MediaDirection::sendonly) << QStringLiteral("a=sendonly");
        QTest::newRow("held and holding") << int(sip::MediaDirection::inactive) << QStringLiteral("a=inactive");
        QTest::newRow("resume while held") << int(sip::MediaDirection::recvonly) << QStringLiteral("a=recvonly");
    }

    void directionsOfOffersAndAnswers()
    {
        QFETCH(int, direction);
        QFETCH(QString, attribute);
        Fixture f;
        auto session = f.session();
        const QString offer =
            testsupport::await(session->createOffer(sip::MediaDirection(direction)), "session->createOffer", 30s);
        QVERIFY2(offer.contains(attribute), qPrintable(offer));
        // The session's own offer is handed back as if the peer had sent it, since only the type
        // passed on matters here: false has to arrive as an answer and true, further down, as an
        // offer.
        testsupport::await(session->setRemote(offer, false), "session->setRemote", 30s);
        QCOMPARE(f.pc()->remoteDescriptions.last().first, SdpType::answer);

        testsupport::await(session->setRemote(offer, true), "session->setRemote", 30s);
        QCOMPARE(f.pc()->remoteDescriptions.last().first, SdpType::offer);
        QVERIFY(testsupport::await(session->createAnswer(sip::MediaDirection(direction)), "session->createAnswer", 30s)
                    .contains(attribute));

        // Each refusal must undo its own side only. offerRefused() takes rollbacks to 1;
        // remoteOfferRefused() then takes remoteRollbacks to 1, and rollbacks is compared again to
        // show that it stayed.
        session->offerRefused();
        QCOMPARE(f.pc()->rollbacks, 1);
        session->remoteOfferRefused();
        QCOMPARE(f.pc()->remoteRollbacks, 1);
        QCOMPARE(f.pc()->rollbacks, 1);
    }

    void remoteStreamIsWrappedAndAsksItsLiveTracks()
    {
        Fixture f;
        auto session = f.session();
        sip::MediaStreamPtr remote;
        int reports = 0;
        session->onRemoteStream = [&](sip::MediaStreamPtr s) {
            remote = std::move(s);
            ++reports;
        };
        const QString offer =
            testsupport::await(session->createOffer(sip::MediaDirection::sendrecv), "session->createOffer", 30s);
        testsupport::await(session->setRemote(offer, false), "session->setRemote", 30s);
        QVERIFY(!remote); // on a later turn, never inside the media layer's signal
        QTRY_COMPARE(reports, 1);
        const std::shared_ptr<MediaStream> media = unwrapMediaStream(remote);
        // Unwrapping gives back the connection's own stream, so a track added to media below is
        // seen through remote too.
        QCOMPARE(media, f.pc()->remoteStream());
        QVERIFY(remote->hasAudio());
        QVERIFY(!remote->hasVideo());
        // The wrapper looks at the tracks when it is asked. A track added after the report
        // therefore counts at once, and stopped audio tracks no longer count.
        media->addTrack(std::make_shared<FakeTrack>(MediaKind::video, QStringLiteral("late video"), true));
        QVERIFY(remote->hasVideo());
        for (const auto &t : media->getAudioTracks())
            t->stop();
        QVERIFY(!remote->hasAudio());

        // A stream of another layer unwraps to null, and null stays null in both directions.
        QVERIFY(!unwrapMediaStream(std::make_shared<ForeignStream>()));
        QVERIFY(!unwrapMediaStream(nullptr));
        QVERIFY(!wrapMediaStream(nullptr));
    }

    void muteTouchesOnlyTheKindsNamed()
    {
        Fixture f(true);
        auto session = f.session(true);
        const auto audio = f.local->getAudioTracks().first();
        const auto video = f.local->getVideoTracks().first();
        // The first two flags pick audio and video, the third says whether to mute. So (true,
        // false, true) disables audio alone, (false, true, true) then disables video, and (true,
        // true, false) enables both again.
        session->setMuted(true, false, true);
        QVERIFY(!audio->enabled());
        QVERIFY(video->enabled());
        session->setMuted(false, true, true);
        QVERIFY(!video->enabled());
        session->setMuted(true, true, false);
        QVERIFY(audio->enabled() && video->enabled());
    }

    void dtmfGoesToTheConnection()
    {
        Fixture f;
        auto session = f.session();
        session->sendDtmf(QStringLiteral("12#"), 100, 70);
        QCOMPARE(f.pc()->dtmfSent, QStringList{QStringLiteral("12#")});
        session->close();
        // After close the sender of a digit is told by an exception, unlike muting and the
        // refusals, which then do nothing.
        QVERIFY_THROWS_EXCEPTION(sip::MediaError, session->sendDtmf(QStringLiteral("1"), 100, 70));
    }

    void aDigitFromSignallingComesAsATelephoneEvent()
    {
        // A digit that came by SIP INFO: the connection's listeners hear it
        // as they hear one from the media, on a later turn; never after close.
        Fixture f;
        auto session = f.session();
        QList<int> events;
        QObject::connect(f.pc(), &PeerConnection::telephoneEventReceived, f.pc(), [&](int e) { events << e; });
        session->takeTelephoneEvent(7);
        session->takeTelephoneEvent(11);
        QVERIFY(events.isEmpty());
        QTRY_COMPARE(events, (QList<int>{7, 11}));
        // Taken but not yet delivered when close() comes, so it has to be dropped and the list
        // stays at 7 and 11.
        session->takeTelephoneEvent(1);
        session->close();
        // Gives a late event time to show; without this wait the comparison would pass whether or
        // not the event was dropped.
        testsupport::expectQuietFor(20ms);
        QCOMPARE(events, (QList<int>{7, 11}));
    }

    void mediaErrorsBecomeTheAgentsErrors()
    {
        Fixture f;
        auto session = f.session();
        // The fake fails the next step with this name and its own message. The adapter must carry
        // both into the agent's error as "name: message", and failNext is set anew for each step.
        f.pc()->failNext = QStringLiteral("OperationError");
        QCOMPARE(errorOf(session->createOffer(sip::MediaDirection::sendrecv)),
                 QStringLiteral("OperationError: scripted failure"));
        f.pc()->failNext = QStringLiteral("InvalidAccessError");
        QCOMPARE(errorOf(session->createAnswer(sip::MediaDirection::sendrecv)),
                 QStringLiteral("InvalidAccessError: scripted failure"));

        session->close();
        // Only that there is an error is asked here, not its wording.
        QVERIFY(!errorOf(session->createOffer(sip::MediaDirection::sendrecv)).isEmpty());
        session->setMuted(true, true, true); // after close: nothing to do, nothing thrown
        session->offerRefused();
        session->remoteOfferRefused();
    }

    void failureIsReportedOnceAndNeverAfterClose()
    {
        Fixture f;
        auto session = f.session();
        QStringList failures;
        int streams = 0;
        session->onFailed = [&](const QString &reason) { failures << reason; };
        session->onRemoteStream = [&](const sip::MediaStreamPtr &) { ++streams; };
        // Of these two signals only the second may be reported: disconnected is not yet a failure.
        Q_EMIT f.pc()->connectionStateChanged(PeerConnectionState::disconnected);
        Q_EMIT f.pc()->connectionStateChanged(PeerConnectionState::failed);
        QTRY_COMPARE(failures.size(), 1);
        QVERIFY(failures[0].contains(QLatin1String("failed")));

        // Events already on their way when the call closes its media are dropped.
        Q_EMIT f.pc()->connectionStateChanged(PeerConnectionState::failed);
        Q_EMIT f.pc()->remoteStreamAdded(std::make_shared<MediaStream>());
        // Taken before close(). A QPointer does not keep the connection alive and turns null when
        // it is destroyed, which is what the last check looks for.
        QPointer<FakePeerConnection> pc = f.pc();
        session->close();
        testsupport::expectQuietFor(20ms);
        QCOMPARE(failures.size(), 1);
        QCOMPARE(streams, 0);
        QVERIFY(!pc); // released once the turn is over
    }

    void sessionEndedFromItsOwnCallback()
    {
        // The agent ends the call (and drops the session) inside the report.
        Fixture f;
        auto session = f.session();
        bool ended = false;
        // The reset destroys the session while its own callback runs, and the assignment after it
        // still uses the lambda's captures. The adapter therefore has to keep the callable alive
        // until it returns, and must not touch the session afterwards.
        session->onRemoteStream = [&](const sip::MediaStreamPtr &) {
            session.reset();
            ended = true;
        };
        const QString offer =
            testsupport::await(session->createOffer(sip::MediaDirection::sendrecv), "session->createOffer", 30s);
        testsupport::await(session->setRemote(offer, false), "session->setRemote", 30s);
        QTRY_VERIFY(ended);
        // The connection may outlive the callback by a turn or more, hence the wait; the list's
        // entry turns null when it is gone.
        QTRY_VERIFY(f.devices.connections.last().isNull());
    }
};

QUORVEL_TEST_MAIN(TestSipMediaAdapter)
#include "tst_sip_media_adapter.moc"
