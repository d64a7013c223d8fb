/*
 * Checks the fake media classes themselves: that captures are recorded and can be made to fail on
 * request, and that a connection can be fed its own offer and drives a real VideoRenderer. Each
 * test builds its own FakeMediaDevices, so no state passes between them. Once a call has been
 * awaited, its effects are checked at once, without polling.
 */
#include "platform/media/fake_media.h"
#include "platform/media/sdp.h"
#include "platform/media/video_renderer.h"
#include "tests/media/media_test_util.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QSignalSpy>

using namespace std::chrono_literals;

using namespace platform;
using mediatest::await;

// The stand-in that the tests of the SIP agent and the call screen use.
class TestMediaFake final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void captureIsRecordedAndScriptable()
    {
        FakeMediaDevices devices;
        auto stream =
            testsupport::await(devices.getUserMedia(MediaConstraints::of(true, false)), "devices.getUserMedia", 30s);
        QCOMPARE(stream->getTracks().size(), 1);
        QCOMPARE(devices.requests.size(), 1);
        QVERIFY(!devices.requests.first().video.requested);

        // Without a camera a request for both kinds fails completely; no audio-only stream is
        // given instead.
        devices.hasCamera = false;
        try {
            testsupport::await(devices.getUserMedia(MediaConstraints::of(true, true)), "devices.getUserMedia", 30s);
            // Reached only when the capture succeeds, which would otherwise pass unnoticed.
            QFAIL("no error");
        } catch (const MediaError &e) {
            QCOMPARE(e.name(), QStringLiteral("NotFoundError"));
        }
        devices.hasCamera = true;
        // Counts captures still to fail: with 1, the next request throws and the one after it
        // succeeds.
        devices.failNextCaptures = 1;
        QVERIFY_THROWS_EXCEPTION(MediaError, testsupport::await(devices.getUserMedia(MediaConstraints::of(true, true)),
                                                                "devices.getUserMedia", 30s));
        QVERIFY(testsupport::await(devices.getUserMedia(MediaConstraints::of(true, true)), "devices.getUserMedia", 30s)
                    ->hasVideo());
        // Failed requests are recorded too: one success, two failures and one more success make
        // four.
        QCOMPARE(devices.requests.size(), 4);
    }

    void connectionNegotiatesWithItself()
    {
        FakeMediaDevices devices;
        auto local =
            testsupport::await(devices.getUserMedia(MediaConstraints::of(true, true)), "devices.getUserMedia", 30s);
        auto pc = devices.createPeerConnection({});
        QCOMPARE(devices.connections.size(), 1);
        QSignalSpy remote(pc.get(), &PeerConnection::remoteStreamAdded);
        pc->addStream(local);
        const QString offer = testsupport::await(pc->createOffer(), "pc->createOffer", 30s);
        QVERIFY(sdp::hasVideo(offer));
        // The connection's own offer serves as the answer, so no second peer is needed. The offer
        // has video, and so must the remote stream.
        testsupport::await(pc->setRemoteDescription(SdpType::answer, offer), "pc->setRemoteDescription", 30s);
        QCOMPARE(remote.size(), 1);
        QVERIFY(pc->remoteStream()->hasVideo());
        QVERIFY(pc->insertDtmf(QStringLiteral("12#")));
        // The list of connections reaches the same object as pc, which is how a test reads what
        // was sent.
        QCOMPARE(devices.connections.first()->dtmfSent, QStringList{QStringLiteral("12#")});
        pc->setLocalHold(true);
        // Hold shows in the next offer created, so a new one is made after setLocalHold().
        QVERIFY(testsupport::await(pc->createOffer(), "pc->createOffer", 30s).contains(QLatin1String("a=sendonly")));

        // A renderer works on fake tracks as on real ones.
        VideoRenderer renderer;
        renderer.setSrcObject(pc->remoteStream());
        auto track = std::dynamic_pointer_cast<FakeTrack>(pc->remoteStream()->getVideoTracks().first());
        QImage frame(64, 48, QImage::Format_RGB32);
        frame.fill(Qt::red);
        // The frame reaches the renderer during this call, which is why hasFrame() needs no wait.
        track->pushFrame(frame);
        QVERIFY(renderer.hasFrame());
        QCOMPARE(renderer.videoSize(), QSize(64, 48));
        pc->close();
        QVERIFY(!renderer.hasFrame()); // the peer's tracks end with the connection
        // A closed connection refuses tones by returning false.
        QVERIFY(!pc->insertDtmf(QStringLiteral("1")));
    }
};

QUORVEL_TEST_MAIN(TestMediaFake)
#include "tst_media_fake.moc"
