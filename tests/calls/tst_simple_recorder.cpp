/*
 * Tests the SimpleRecorder page against a fake recorder, player, permission source and file
 * picker. open() builds a page and lets its deferred opening steps run; the tests then click its
 * buttons or set its state by hand, and compare labels, enabled flags, the result path and the
 * operations logged by the fakes. Clicks can take effect on later turns of the event loop, so many
 * checks poll with QTRY_COMPARE. The fakes are reached through static members shared by all tests,
 * so a page's own pair has to be picked up right after the page is built.
 */
#include "app/ui/snackBar.h"
#include "app/widgets/players/simpleRecorder.h"
#include "base/console.h"
#include "platform/audio/audio_recorder.h"
#include "platform/audio/fake_audio.h"
#include "platform/permissions/fake_permissions.h"
#include "tests/support/test_main.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using platform::FakeAudioPlayer;
using platform::FakeAudioRecorder;
using platform::PlayerState;
using platform::RecorderState;

class TestSimpleRecorder final : public QObject {
    Q_OBJECT

    struct Page {
        std::unique_ptr<SimpleRecorder> page;
        // This and player point at the fakes behind page; Page does not delete them.
        FakeAudioRecorder *recorder = nullptr;
        FakeAudioPlayer *player = nullptr;
        // Read by the picker each time it is called, so a test can set it after opening. Empty
        // stands for a cancelled picker.
        QString picked;
    };

    // A page opened on fakes, its opening steps done.
    std::unique_ptr<Page> open(bool microphone = true, QString failOpen = {})
    {
        // Kept on the heap because the picker lambda holds a pointer to it: the address must stay
        // the same when the result is handed to the test.
        auto p = std::make_unique<Page>();
        SimpleRecorder::Seams seams;
        auto permissions = std::make_unique<platform::FakePermissions>();
        if (!microphone)
            permissions->answers[platform::Permission::microphone] = platform::PermissionStatus::permanentlyDenied;
        // In place before the page exists, because opening the recorder depends on the microphone
        // permission.
        platform::setPermissions(std::move(permissions));
        Page *raw = p.get();
        seams.pickFile = [raw](QWidget *) { return raw->picked; };
        p->page = std::make_unique<SimpleRecorder>(nullptr, seams);
        // The newest instances belong to the page just built. failOpen can still be set at this
        // point because opening runs on later turns of the event loop.
        p->recorder = FakeAudioRecorder::instances().back();
        p->player = FakeAudioPlayer::instances().back();
        p->recorder->failOpen = failOpen;
        // Opening runs on the next turns: the player, then the recorder.
        if (!QTest::qWaitFor([&] { return p->page->playerReady(); }))
            qWarning("the player did not open");
        // The recorder may never become ready, as in recorderUnavailable(), so there is no
        // condition to wait for here, just a short spell of the event loop.
        QTest::qWait(10);
        return p;
    }

    static QString recordedPath() { return platform::recordingPath(SimpleRecorder::recordingName); }

private Q_SLOTS:
    void initTestCase() { FakeAudioRecorder::install(); }

    void recordingGoesToTheDataFolder()
    {
        const QString path = recordedPath();
        QVERIFY(path.endsWith(QLatin1String("/tau_file.mp4")));
        QVERIFY(path.startsWith(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
        // A name that would lead out of the data folder gives an empty path, not a corrected one.
        QVERIFY(platform::recordingPath(QStringLiteral("../x.mp4")).isEmpty());
        QVERIFY(platform::recordingPath(QStringLiteral("..")).isEmpty());
    }

    // The expected flags follow two rules. Record is enabled when the recorder is ready and
    // nothing plays; Play is enabled when the player is open, there is something to play and
    // nothing is being recorded. The button that stops the current activity thus stays enabled: in
    // the "recording" row Record is true and Play false, in the "playing" row it is the reverse.
    void enableMatrix_data()
    {
        QTest::addColumn<bool>("recorderReady");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("playerReady");
        QTest::addColumn<bool>("playbackReady");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<bool>("recordEnabled");
        QTest::addColumn<bool>("playEnabled");

        //                                     rec-rdy recing  ply-rdy pb-rdy  playing recEn  playEn
        QTest::newRow("nothing recorded") << true << false << true << false << false << true << false;
        QTest::newRow("recorded, idle") << true << false << true << true << false << true << true;
        QTest::newRow("recording") << true << true << true << true << false << true << false;
        QTest::newRow("playing") << true << false << true << true << true << false << true;
        QTest::newRow("player not open") << true << false << false << true << false << true << false;
        // Without a recorder there is no Record button at all, so recordEnabled is not compared in
        // this row and the next.
        QTest::newRow("no recorder, picked") << false << false << true << true << false << false << true;
        QTest::newRow("no recorder, playing") << false << false << true << true << true << false << true;
    }

    void enableMatrix()
    {
        QFETCH(bool, recorderReady);
        QFETCH(bool, recording);
        QFETCH(bool, playerReady);
        QFETCH(bool, playbackReady);
        QFETCH(bool, playing);
        QFETCH(bool, recordEnabled);
        QFETCH(bool, playEnabled);

        auto p = open();
        // State is written straight into the page and the fakes instead of being reached by
        // clicks, so rebuild() has to be called for the widgets to follow it.
        p->page->_recorderIsInited = recorderReady;
        p->page->_playerIsInited = playerReady;
        p->page->_playbackReady = playbackReady;
        p->recorder->recorderState = recording ? RecorderState::recording : RecorderState::stopped;
        p->player->playerState = playing ? PlayerState::playing : PlayerState::stopped;
        p->page->rebuild();

        if (recorderReady) {
            QVERIFY(p->page->recordButton());
            QCOMPARE(p->page->recordButton()->text(), recording ? QStringLiteral("Stop") : QStringLiteral("Record"));
            QCOMPARE(p->page->recordButton()->isEnabled(), recordEnabled);
            QCOMPARE(p->page->recorderText()->text(),
                     recording ? QStringLiteral("Recording in progress") : QStringLiteral("Recorder is stopped"));
        } else {
            QVERIFY(!p->page->recordButton());
            QCOMPARE(p->page->recorderText()->text(), QStringLiteral("Go to settings to enable audio recording. "));
        }
        // The blanks belong to the button texts and are compared with them.
        QCOMPARE(p->page->playButton()->text(), playing ? QStringLiteral("   Stop  ") : QStringLiteral("   Play "));
        QCOMPARE(p->page->playButton()->isEnabled(), playEnabled);
        QCOMPARE(p->page->playerText()->text(),
                 playing ? QStringLiteral("Playback in progress") : QStringLiteral("Player is stopped"));
    }

    void confirmBeforeAnythingGivesEmpty()
    {
        auto p = open();
        QSignalSpy done(p->page.get(), &SimpleRecorder::finished);
        QTest::mouseClick(p->page->confirmButton(), Qt::LeftButton);
        QCOMPARE(done.count(), 1);
        // First emission, first argument: the path. It is empty when nothing was recorded or
        // picked, so whoever receives finished has to handle an empty path.
        QCOMPARE(done.at(0).at(0).toString(), QString());
    }

    void recordStopPlay()
    {
        auto p = open();
        QVERIFY(p->page->recorderReady());
        p->page->recordButton()->click();
        // The same button starts and stops, so its label is waited for before the next click; a
        // click sent too early would meet the page in its old state.
        QTRY_COMPARE(p->page->recordButton()->text(), QStringLiteral("Stop"));
        QVERIFY(!p->page->playButton()->isEnabled());
        p->page->recordButton()->click();
        QTRY_COMPARE(p->page->recordButton()->text(), QStringLiteral("Record"));
        QCOMPARE(p->page->resultPath(), recordedPath());
        QVERIFY(p->page->playButton()->isEnabled());

        p->page->playButton()->click();
        QTRY_COMPARE(p->page->playButton()->text(), QStringLiteral("   Stop  "));
        QVERIFY(!p->page->recordButton()->isEnabled());
        QCOMPARE(p->player->operations.last(), QStringLiteral("play ") + recordedPath());
        // Stands for playback reaching its end: with no click, the page has to return to Play and
        // enable Record again.
        p->player->finish();
        QTRY_COMPARE(p->page->playButton()->text(), QStringLiteral("   Play "));
        QVERIFY(p->page->recordButton()->isEnabled());

        // A second recording replaces the first under the same name.
        p->page->recordButton()->click();
        QTRY_COMPARE(p->page->recordButton()->text(), QStringLiteral("Stop"));
        p->page->recordButton()->click();
        QTRY_COMPARE(p->page->recordButton()->text(), QStringLiteral("Record"));
        QCOMPARE(p->recorder->operations.filter(QStringLiteral("start tau_file.mp4")).size(), 2);
        QCOMPARE(p->page->resultPath(), recordedPath());
    }

    // The file handed back and played is the one last recorded or picked.
    void lastRecordedOrPickedWins()
    {
        auto p = open();
        p->page->recordButton()->click();
        QTRY_COMPARE(p->recorder->recorderState, RecorderState::recording);

        // The recorder is still running when the file is picked. Picking has to stop it, make the
        // picked file the result and start playing it, and the end of that recording must not turn
        // the result back into its own path.
        p->picked = QStringLiteral("/tmp/picked.wav");
        p->page->pickButton()->click();
        QTRY_COMPARE(p->player->playerState, PlayerState::playing);
        QCOMPARE(p->recorder->recorderState, RecorderState::stopped);
        QCOMPARE(p->page->resultPath(), QStringLiteral("/tmp/picked.wav"));
        QCOMPARE(p->player->operations.last(), QStringLiteral("play /tmp/picked.wav"));
        p->player->finish();

        // Play repeats the picked file, although a recording was made before it.
        p->page->playButton()->click();
        QTRY_COMPARE(p->player->playerState, PlayerState::playing);
        QCOMPARE(p->player->operations.last(), QStringLiteral("play /tmp/picked.wav"));
        p->page->playButton()->click();
        QTRY_COMPARE(p->player->playerState, PlayerState::stopped);

        // Recording again makes the recording the result.
        p->page->recordButton()->click();
        QTRY_COMPARE(p->recorder->recorderState, RecorderState::recording);
        p->page->recordButton()->click();
        // Right after the click the result may still be /tmp/picked.wav, so the path itself is
        // polled.
        QTRY_COMPARE(p->page->resultPath(), recordedPath());

        QSignalSpy done(p->page.get(), &SimpleRecorder::finished);
        QTest::mouseClick(p->page->confirmButton(), Qt::LeftButton);
        QCOMPARE(done.at(0).at(0).toString(), recordedPath());

        // Cancelling the picker changes nothing.
        p->picked.clear();
        p->page->pickButton()->click();
        QCOMPARE(p->page->resultPath(), recordedPath());
    }

    // Two ways to end up without a recorder: the permission is denied, or opening fails with a
    // message. Both must leave the page in the same state and differ only in the reason printed.
    void recorderUnavailable_data()
    {
        QTest::addColumn<bool>("microphone");
        QTest::addColumn<QString>("failOpen");
        QTest::addColumn<QString>("printed");
        QTest::newRow("permission refused")
            << false << QString()
            << QStringLiteral("178: openTheRecorder() exception Microphone permission not granted");
        QTest::newRow("no microphone") << true << QStringLiteral("No microphone")
                                       << QStringLiteral("178: openTheRecorder() exception No microphone");
    }

    void recorderUnavailable()
    {
        QFETCH(bool, microphone);
        QFETCH(QString, failOpen);
        QFETCH(QString, printed);
        // Capturing starts before open(), because the message is printed while the page opens.
        console::Capture console;
        auto p = open(microphone, failOpen);
        QTRY_VERIFY(console.contains(printed));
        QVERIFY(!p->page->recorderReady());
        QVERIFY(!p->page->recordButton());
        QCOMPARE(p->page->recorderText()->text(), QStringLiteral("Go to settings to enable audio recording. "));

        // Picking still works.
        p->picked = QStringLiteral("/tmp/other.webm");
        p->page->pickButton()->click();
        QTRY_COMPARE(p->player->playerState, PlayerState::playing);
        QCOMPARE(p->page->resultPath(), QStringLiteral("/tmp/other.webm"));
    }

    void recordingThatCannotStartIsShown()
    {
        auto p = open();
        // Set after opening has succeeded, so the failure comes at the click: the message goes to
        // the snack bar and the button still offers Record.
        p->recorder->failStart = QStringLiteral("Device busy");
        p->page->recordButton()->click();
        QTRY_COMPARE(SnackBar::currentText(), QStringLiteral("Device busy"));
        QCOMPARE(p->page->recordButton()->text(), QStringLiteral("Record"));
    }

    void closingClosesPlayerAndRecorder()
    {
        auto p = open();
        // The counters also include pages closed by earlier tests, so the difference is compared,
        // not the value.
        const int recorders = FakeAudioRecorder::closed;
        const int players = FakeAudioPlayer::closed;
        p->page.reset();
        QCOMPARE(FakeAudioRecorder::closed, recorders + 1);
        QCOMPARE(FakeAudioPlayer::closed, players + 1);
    }
};

QUORVEL_TEST_MAIN(TestSimpleRecorder)
#include "tst_simple_recorder.moc"
