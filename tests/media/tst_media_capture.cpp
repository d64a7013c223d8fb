/*
 * Runs captures through gstmedia::GstMediaDevices on test sources and checks tracks, sinks,
 * renderers and camera switching from the outside. One device object is made before the first test
 * and shared, while tests that need other options build their own. Captures are awaited for up to
 * 30 s, whereas sound and pictures arrive later and are polled with the QTRY macros. A test must
 * end the streams it opens, by dispose() or by stopping the track, because the last step waits for
 * the pipeline count to fall to zero.
 */
#include "platform/media/video_renderer.h"
#include "platform/media/video_view.h"
#include "tests/media/media_test_util.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QSignalSpy>

using namespace std::chrono_literals;

using namespace platform;
using namespace mediatest;

namespace {

// Mean brightness of a frame, 0…255.
double brightness(const QImage &image)
{
    // -1 lies below the 0…255 range, so a check such as "> 40" cannot pass without a picture.
    if (image.isNull())
        return -1;
    double sum = 0;
    int n = 0;
    // Every eighth pixel in both directions is enough for a mean: a 320x240 frame gives 40 x 30 =
    // 1200 samples.
    for (int y = 0; y < image.height(); y += 8)
        for (int x = 0; x < image.width(); x += 8, ++n)
            sum += qGray(image.pixel(x, y));
    return n ? sum / n : -1;
}

// Gives the name of the MediaError that f throws, or an empty string when it throws nothing, so
// comparing with an expected name also fails if no error came. Exceptions of other types pass
// through.
QString errorName(const std::function<void()> &f)
{
    try {
        f();
    } catch (const MediaError &e) {
        return e.name();
    }
    return {};
}

} // namespace

// getUserMedia on test sources: tracks, their controls, renderers, camera switch.
class TestMediaCapture final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { _devices = std::make_unique<gstmedia::GstMediaDevices>(testOptions()); }

    void capturesTracksOfTheAskedKinds()
    {
        auto stream =
            testsupport::await(_devices->getUserMedia(MediaConstraints::of(true, true)), "_devices->getUserMedia", 30s);
        QCOMPARE(stream->getAudioTracks().size(), 1);
        QCOMPARE(stream->getVideoTracks().size(), 1);
        QVERIFY(stream->hasVideo());
        // Holding the track itself keeps it readable after the stream is disposed, when its state
        // is checked once more.
        const auto audio = stream->getAudioTracks().first();
        QCOMPARE(audio->kindName(), QStringLiteral("audio"));
        QVERIFY(!audio->isRemote());
        QCOMPARE(audio->readyState(), MediaStreamTrack::State::live);
        auto audioOnly = testsupport::await(_devices->getUserMedia(MediaConstraints::of(true, false)),
                                            "_devices->getUserMedia", 30s);
        QVERIFY(!audioOnly->hasVideo());

        // The counts come from testOptions(): two cameras and one microphone. The camera switching
        // test relies on there being exactly two.
        const auto devices = _devices->enumerateDevices();
        QCOMPARE(std::count_if(devices.begin(), devices.end(),
                               [](const auto &d) { return d.kind == MediaDeviceInfo::Kind::videoInput; }),
                 2);
        QCOMPARE(std::count_if(devices.begin(), devices.end(),
                               [](const auto &d) { return d.kind == MediaDeviceInfo::Kind::audioInput; }),
                 1);
        stream->dispose();
        audioOnly->dispose();
        QCOMPARE(audio->readyState(), MediaStreamTrack::State::ended);
    }

    void failsWhenADeviceIsMissing()
    {
        // The count is static and not tied to one device object, so the test compares with its
        // value at the start.
        const int before = gstmedia::GstMediaDevices::livePipelines();
        auto options = testOptions();
        // Only the camera is taken away. A request for both kinds must then fail as a whole, while
        // the audio request at the end of this test still succeeds.
        options.testVideoDevices = 0;
        gstmedia::GstMediaDevices noCamera(options);
        QCOMPARE(errorName([&] {
                     testsupport::await(noCamera.getUserMedia(MediaConstraints::of(true, true)),
                                        "noCamera.getUserMedia", 30s);
                 }),
                 QStringLiteral("NotFoundError"));
        // The microphone that was opened for the failed capture is closed again.
        QTRY_COMPARE(gstmedia::GstMediaDevices::livePipelines(), before);
        // Asking for neither kind is a faulty request, not a missing device, hence the different
        // error name.
        QCOMPARE(errorName([&] {
                     testsupport::await(noCamera.getUserMedia(MediaConstraints::of(false, false)),
                                        "noCamera.getUserMedia", 30s);
                 }),
                 QStringLiteral("TypeError"));
        // This goes to the shared devices, which do have a microphone, so the unknown id alone
        // causes the failure.
        MediaConstraints unknown = MediaConstraints::of(true, false);
        unknown.audio.deviceId = QStringLiteral("no-such-microphone");
        QCOMPARE(errorName([&] { testsupport::await(_devices->getUserMedia(unknown), "_devices->getUserMedia", 30s); }),
                 QStringLiteral("NotFoundError"));
        auto audio =
            testsupport::await(noCamera.getUserMedia(MediaConstraints::of(true, false)), "noCamera.getUserMedia", 30s);
        QCOMPARE(audio->getTracks().size(), 1);
        audio->dispose();
    }

    void disabledAudioIsSilentAndComesBack()
    {
        // Set before the capture starts. The setting is made on the shared device object, and this
        // test does not put it back.
        _devices->setTestToneFrequency(523);
        auto stream = testsupport::await(_devices->getUserMedia(MediaConstraints::of(true, false)),
                                         "_devices->getUserMedia", 30s);
        const auto track = stream->getAudioTracks().first();
        // The sink's callback refers to the meter, so the meter is declared first and outlives the
        // handle even when a failed check returns early.
        tone::Meter meter;
        auto sink = track->addAudioSink([&](const AudioChunk &c) { meter.feed(c); });
        // The peak counts only once the meter is full; any frequency between 513 and 533 is then
        // accepted.
        QTRY_VERIFY_WITH_TIMEOUT(meter.full() && std::abs(meter.peak().frequency - 523) < 10, 10000);
        QSignalSpy enabled(track.get(), &MediaStreamTrack::enabledChanged);
        track->setEnabled(false);
        // Checked without waiting: setEnabled() has to emit the signal before it returns, and only
        // once.
        QCOMPARE(enabled.size(), 1);
        // The two levels lie far apart, under 1 for silence and over 1000 for the tone, so a
        // half-muted signal satisfies neither check.
        QTRY_VERIFY_WITH_TIMEOUT(meter.peak().rms < 1, 10000);
        track->setEnabled(true);
        QTRY_VERIFY_WITH_TIMEOUT(meter.peak().rms > 1000, 10000);
        QVERIFY(!track->enableSpeakerphone(true)); // no audio route to switch on a desktop
        sink.reset();
        stream->dispose();
    }

    void rendererShowsLocalVideoAndBlackWhenDisabled()
    {
        auto stream = testsupport::await(_devices->getUserMedia(MediaConstraints::of(false, true)),
                                         "_devices->getUserMedia", 30s);
        VideoRenderer renderer;
        QSignalSpy hasFrame(&renderer, &VideoRenderer::hasFrameChanged);
        testsupport::await(renderer.initialize(), "renderer.initialize", 30s);
        QVERIFY(renderer.isInitialized());
        QVERIFY(!renderer.hasFrame());
        renderer.setSrcObject(stream);
        QTRY_VERIFY_WITH_TIMEOUT(renderer.hasFrame(), 10000);
        // The signal tells that a frame became available, not that another one arrived, so it
        // stays at one however many frames follow.
        QCOMPARE(hasFrame.size(), 1);
        QCOMPARE(renderer.videoSize(), QSize(320, 240));
        QVERIFY(brightness(renderer.frame()) > 40); // colour bars

        const auto track = stream->getVideoTracks().first();
        track->setEnabled(false);
        QTRY_VERIFY_WITH_TIMEOUT(brightness(renderer.frame()) < 5, 10000);
        track->setEnabled(true);
        QTRY_VERIFY_WITH_TIMEOUT(brightness(renderer.frame()) > 40, 10000);

        // The view paints the frame; a widget without a frame stays black.
        VideoView view;
        // The same 4:3 shape as the 320x240 frame.
        view.resize(160, 120);
        // The view gets a plain pointer; the renderer is declared earlier and therefore outlives
        // it.
        view.setRenderer(&renderer);
        QVERIFY(brightness(view.grab().toImage()) > 20);
        VideoView empty;
        empty.resize(160, 120);
        QVERIFY(brightness(empty.grab().toImage()) < 1);

        track->stop();
        QTRY_VERIFY(!renderer.hasFrame());
        // One change when the first frame came and one when the track stopped. Disabling the track
        // in between must not count, since black frames are still frames.
        QCOMPARE(hasFrame.size(), 2);
        renderer.dispose();
        QVERIFY(!renderer.srcObject());
    }

    void switchCameraCyclesTheVideoDevices()
    {
        auto stream = testsupport::await(_devices->getUserMedia(MediaConstraints::of(false, true)),
                                         "_devices->getUserMedia", 30s);
        auto track = std::dynamic_pointer_cast<gstmedia::GstTrack>(stream->getVideoTracks().first());
        // A failed cast gives null, and QVERIFY leaves the test before the pointer is used.
        QVERIFY(track);
        QCOMPARE(track->deviceId(), QStringLiteral("test-camera-1"));
        VideoRenderer renderer;
        renderer.setSrcObject(stream);
        QTRY_VERIFY_WITH_TIMEOUT(renderer.hasFrame(), 10000);
        // Kept for comparison; QImage shares its data on copy, so later frames do not alter this
        // one.
        const QImage bars = renderer.frame();
        QVERIFY(testsupport::await(track->switchCamera(), "track->switchCamera", 30s));
        QCOMPARE(track->deviceId(), QStringLiteral("test-camera-2"));
        // Counted from after the switch: with 40 frames received by then, the wait ends at 46. The
        // picture compared next is thus not one left over from the first camera.
        const quint64 before = renderer.framesReceived();
        QTRY_VERIFY_WITH_TIMEOUT(renderer.framesReceived() > before + 5, 10000);
        QVERIFY(renderer.frame() != bars); // another picture from the other camera
        // With two cameras the second switch wraps round to the first.
        QVERIFY(testsupport::await(track->switchCamera(), "track->switchCamera", 30s));
        QCOMPARE(track->deviceId(), QStringLiteral("test-camera-1"));
        stream->dispose();
        QVERIFY(!testsupport::await(track->switchCamera(), "track->switchCamera", 30s)); // an ended track has no camera

        auto options = testOptions();
        options.testVideoDevices = 1;
        gstmedia::GstMediaDevices oneCamera(options);
        auto single = testsupport::await(oneCamera.getUserMedia(MediaConstraints::of(false, true)),
                                         "oneCamera.getUserMedia", 30s);
        // With nothing to switch to, the answer is false and not an error, and asking again gives
        // the same answer.
        QVERIFY(!testsupport::await(single->getVideoTracks().first()->switchCamera(), "single->getVideoTracks", 30s));
        QVERIFY(!testsupport::await(single->getVideoTracks().first()->switchCamera(), "single->getVideoTracks", 30s));
        single->dispose();
    }

    // The system's own devices (usually none on a build machine): a missing
    // microphone is an error, one that is there records.
    void systemDevices()
    {
        auto options = testOptions();
        options.testSources = false;
        gstmedia::GstMediaDevices system(options);
        const auto devices = system.enumerateDevices();
        // What the machine reports picks the branch: without a microphone the capture must fail
        // with NotFoundError, with one it must give a track.
        const bool microphone = std::any_of(devices.begin(), devices.end(),
                                            [](const auto &d) { return d.kind == MediaDeviceInfo::Kind::audioInput; });
        if (!microphone) {
            QCOMPARE(errorName([&] {
                         testsupport::await(system.getUserMedia(MediaConstraints::of(true, false)),
                                            "system.getUserMedia", 30s);
                     }),
                     QStringLiteral("NotFoundError"));
            return;
        }
        // A microphone that is listed may still fail to start, for reasons outside this code, so a
        // MediaError here skips the test instead of failing it.
        try {
            auto stream =
                testsupport::await(system.getUserMedia(MediaConstraints::of(true, false)), "system.getUserMedia", 30s);
            QCOMPARE(stream->getAudioTracks().size(), 1);
            stream->dispose();
        } catch (const MediaError &e) {
            QSKIP(qPrintable(QStringLiteral("the microphone did not start: ") + e.message()));
        }
    }

    // The shared devices still exist at this point, so the count must reach zero through ended
    // tracks, not through the destruction of _devices.
    void cleanupTestCase() { QTRY_COMPARE_WITH_TIMEOUT(gstmedia::GstMediaDevices::livePipelines(), 0, 10000); }

private:
    std::unique_ptr<gstmedia::GstMediaDevices> _devices;
};

QUORVEL_TEST_MAIN(TestMediaCapture)
#include "tst_media_capture.moc"
