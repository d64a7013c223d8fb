// The call screen's video area on the media layer's test sources and a fake
// agent: each video shows once its renderer has a frame, our own fills the
// window until the far end's video comes and then moves to a quarter-size
// box at the top right, the box follows the window's size, "switch camera"
// moves the capture to the next camera, and a dropped window stops what it
// captured.
#include "app/globals/globals.h"
#include "app/models/sip/callModel.h"
#include "app/models/sip/mediaCapture.h"
#include "app/models/sip/sipModel.h"
#include "app/widgets/action_button.h"
#include "app/widgets/myPhone/callScreenWidget.h"
#include "platform/audio/fake_tone_player.h"
#include "platform/media/gst/gst_media_devices.h"
#include "platform/media/media_devices.h"
#include "platform/media/video_renderer.h"
#include "platform/media/video_view.h"
#include "platform/sip/fake_user_agent.h"
#include "platform/sipmedia/sip_media_stream.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include "tests/calle2e/frameBrightness.h"

#include <QImage>
#include <QTest>

#include <QCoro/QCoroTask>

using platform::sip::CallState;
using platform::sip::CallStateEvent;
using platform::sip::Direction;
using platform::sip::FakeCall;
using platform::sip::FakeUserAgent;
using platform::sip::Originator;

namespace {

std::shared_ptr<platform::MediaStream> capture(bool video)
{
    std::shared_ptr<platform::MediaStream> out;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            out = co_await platform::mediaDevices()->getUserMedia(platform::MediaConstraints::of(true, video));
        } catch (const std::exception &e) {
            qWarning("capture failed: %s", e.what());
        }
    };
    testsupport::await(run(), "the local camera and microphone");
    return out;
}

} // namespace

class TestCallVideo final : public QObject {
    Q_OBJECT

    std::shared_ptr<SipModel> _sip;

    FakeUserAgent &agent() { return dynamic_cast<FakeUserAgent &>(_sip->agent()); }

    // An established outgoing video call whose capture the dial chain put on it.
    std::shared_ptr<FakeCall> videoCall(const std::shared_ptr<platform::MediaStream> &local)
    {
        auto call = std::make_shared<FakeCall>();
        call->callId = QStringLiteral("video-call-1");
        call->dir = Direction::outgoing;
        call->identity = QStringLiteral("1002");
        call->currentState = CallState::CONFIRMED;
        call->established = true;
        call->local = platform::wrapMediaStream(local);
        return call;
    }

private Q_SLOTS:
    void init()
    {
        Globals::resetForTests();
        platform::sip::setUserAgentFactory([] { return std::make_unique<FakeUserAgent>(); });
        platform::FakeTonePlayer::install();
        platform::setMediaDevices(std::make_unique<platform::gstmedia::GstMediaDevices>());
        mediaCapture::useMediaLayer();
        _sip = std::make_shared<SipModel>();
        _sip->sip_server = QStringLiteral("pbx.test");
        _sip->auth_user = QStringLiteral("1001");
        Globals::sips = {_sip};
    }

    void cleanup()
    {
        Globals::resetForTests();
        _sip.reset();
    }

    void localThenRemoteVideo()
    {
        const auto local = capture(true);
        const auto remote = capture(true);
        QVERIFY(local && remote);
        auto call = videoCall(local);
        auto w = std::make_unique<CallScreenWidget>(call, QStringLiteral("uuid-video-1"), true, _sip);
        w->resize(400, 700);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));

        // Our own video alone: the whole window, once it has a frame; no far end yet.
        QTRY_VERIFY_WITH_TIMEOUT(w->localView()->isVisible(), 10000);
        QVERIFY(w->localRenderer()->hasFrame());
        QCOMPARE(w->localView()->geometry(), QRect(0, 0, 400, 700));
        QVERIFY(!w->remoteView()->isVisible());
        QTRY_VERIFY(w->button(QStringLiteral("camera off")) && w->button(QStringLiteral("switch camera")));
        QVERIFY(!w->button(QStringLiteral("speaker on")));

        // The far end's video fills the window; ours moves to a quarter at the top right.
        agent().raiseCallState(
            call,
            CallStateEvent{
                CallState::STREAM, Originator::remote, false, false, platform::wrapMediaStream(remote), 0, {}, {}});
        QTRY_VERIFY_WITH_TIMEOUT(w->remoteView()->isVisible(), 10000);
        QCOMPARE(w->remoteView()->geometry(), QRect(0, 0, 400, 700));
        QTRY_COMPARE(w->localView()->geometry(), QRect(400 - 15 - 100, 15, 100, 175));

        // Minimised to 200 x 200, the box is a quarter of that.
        w->resize(200, 200);
        QTRY_COMPARE(w->localView()->geometry(), QRect(200 - 15 - 50, 15, 50, 50));

        // The next camera: the test sources go from colour bars to a ball on black.
        QTRY_VERIFY(e2e::brightness(w->localRenderer()->frame()) > 60);
        auto *switchButton = qobject_cast<ActionButton *>(w->button(QStringLiteral("switch camera")));
        QVERIFY(switchButton);
        switchButton->options().onPressed();
        QTRY_VERIFY_WITH_TIMEOUT(e2e::brightness(w->localRenderer()->frame()) < 30, 10000);

        // The window goes: its capture is stopped, its renderers let go.
        QPointer<platform::VideoRenderer> renderer = w->localRenderer();
        w.reset();
        QVERIFY(!renderer);
        for (const auto &track : local->getTracks())
            QVERIFY(track->readyState() == platform::MediaStreamTrack::State::ended);
        remote->dispose();
    }

    void audioCallShowsNoVideo()
    {
        const auto local = capture(false);
        QVERIFY(local);
        auto call = videoCall(local);
        auto w = std::make_unique<CallScreenWidget>(call, QStringLiteral("uuid-audio-1"), true, _sip);
        w->resize(400, 700);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QTRY_VERIFY(w->button(QStringLiteral("speaker on")));
        QVERIFY(!w->button(QStringLiteral("camera off")));
        QVERIFY(!w->localView()->isVisible() && !w->remoteView()->isVisible());
        // Speaker phone changes nothing on a desktop but the button's look.
        qobject_cast<ActionButton *>(w->button(QStringLiteral("speaker on")))->options().onPressed();
        QTRY_VERIFY(w->button(QStringLiteral("speaker off")));
    }
};

QUORVEL_TEST_MAIN(TestCallVideo)
#include "tst_call_video.moc"
