// The app's call capture backed by the media layer (here its fake): the
// constraints it asks for, the stream the SIP agent gets, the release, and
// the failures the dial chain prints.
#include "app/models/sip/mediaCapture.h"
#include "platform/media/fake_media.h"
#include "platform/sipmedia/sip_media_stream.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

using namespace std::chrono_literals;

using namespace platform;

// Runs mediaCapture against a fake device layer that init() registers afresh for each test and
// cleanup() takes away. Ownership of the fake goes to setMediaDevices(), while the tests keep a
// bare pointer to it; through that they read the recorded requests and streams and script the
// failures. Errors reach the comparisons as text, by way of failureOf().
class TestCallCapture final : public QObject {
    Q_OBJECT

    FakeMediaDevices *_devices = nullptr;

    // Gives the CaptureError's text, or an empty string when the capture succeeds. Another
    // exception comes back with a prefix, so that the comparison fails and shows what was thrown
    // instead.
    QString failureOf(bool audio, bool video)
    {
        try {
            testsupport::await(mediaCapture::getUserMedia(audio, video), "mediaCapture::getUserMedia", 30s);
        } catch (const mediaCapture::CaptureError &e) {
            return QString::fromUtf8(e.what());
        } catch (const std::exception &e) {
            return QStringLiteral("not a capture error: ") + QString::fromUtf8(e.what());
        }
        return {};
    }

private Q_SLOTS:
    void init()
    {
        auto devices = std::make_unique<FakeMediaDevices>();
        // Taken before the move, which leaves the unique_ptr empty.
        _devices = devices.get();
        setMediaDevices(std::move(devices));
        mediaCapture::useMediaLayer();
    }

    void cleanup()
    {
        // Nothing set outside this object outlasts a test: the devices go, and the capture and
        // release functions are emptied.
        setMediaDevices(nullptr);
        mediaCapture::setCapture({});
        mediaCapture::setRelease({});
    }

    void captureGivesTheAgentTheMediaLayersStream()
    {
        const sip::MediaStreamPtr stream =
            testsupport::await(mediaCapture::getUserMedia(true, true), "mediaCapture::getUserMedia", 30s);
        QCOMPARE(_devices->requests.size(), 1);
        QCOMPARE(_devices->requests[0].toJson().dump(), std::string(R"({"audio":true,"video":true})"));
        const std::shared_ptr<MediaStream> media = unwrapMediaStream(stream);
        QVERIFY(media);
        // Compares the pointers, so the agent must get the very stream the devices handed out, not
        // a copy.
        QCOMPARE(media, _devices->streams.last());
        QVERIFY(stream->hasAudio() && stream->hasVideo());

        mediaCapture::release(stream);
        // media was unwrapped before the release and keeps the tracks alive, so their state can
        // still be read here.
        for (const auto &t : media->getTracks()) {
            QCOMPARE(t->readyState(), MediaStreamTrack::State::ended);
            QVERIFY(static_cast<FakeTrack *>(t.get())->released);
        }
        QVERIFY(!stream->hasAudio() && !stream->hasVideo());

        const sip::MediaStreamPtr voice =
            testsupport::await(mediaCapture::getUserMedia(true, false), "mediaCapture::getUserMedia", 30s);
        // The second request of this test, hence index 1.
        QCOMPARE(_devices->requests[1].toJson().dump(), std::string(R"({"audio":true,"video":false})"));
        QVERIFY(voice->hasAudio() && !voice->hasVideo());
    }

    void failuresSayWhatCouldNotBeCaptured_data()
    {
        QTest::addColumn<bool>("microphone");
        QTest::addColumn<bool>("camera");
        QTest::addColumn<int>("failing");
        QTest::addColumn<bool>("video");
        QTest::addColumn<QString>("error");
        // The text names what was asked for, not what is missing: only the camera is absent here,
        // yet both are named.
        QTest::newRow("no camera") << true << false << 0 << true
                                   << QStringLiteral("cannot capture the microphone and the camera: "
                                                     "Requested device not found (NotFoundError)");
        QTest::newRow("no microphone") << false << true << 0 << false
                                       << QStringLiteral("cannot capture the microphone: "
                                                         "Requested device not found (NotFoundError)");
        // Both devices exist but the one capture fails, which must read as NotReadableError and
        // not as NotFoundError.
        QTest::newRow("device does not start") << true << true << 1 << false
                                               << QStringLiteral("cannot capture the microphone: "
                                                                 "Could not start the device (NotReadableError)");
    }

    void failuresSayWhatCouldNotBeCaptured()
    {
        QFETCH(bool, microphone);
        QFETCH(bool, camera);
        QFETCH(int, failing);
        QFETCH(bool, video);
        QFETCH(QString, error);
        _devices->hasMicrophone = microphone;
        _devices->hasCamera = camera;
        _devices->failNextCaptures = failing;
        QCOMPARE(failureOf(true, video), error);
    }

    void noMediaLayerIsACaptureError()
    {
        // Takes away the layer after useMediaLayer() has run, so its absence has to be noticed
        // when the capture is asked for. _devices must not be used from here on.
        setMediaDevices(nullptr);
        QCOMPARE(failureOf(true, false), QStringLiteral("no media layer is registered"));
        mediaCapture::release(nullptr); // nothing to release
    }
};

QUORVEL_TEST_MAIN(TestCallCapture)
#include "tst_call_capture.moc"
