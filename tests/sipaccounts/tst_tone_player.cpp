// The system tone player with the app's own tone assets.
#include "base/console.h"
#include "platform/audio/qt_audio.h"
#include "tests/support/test_main.h"

// Plays the app's ring and message tones through the system's player and follows them by
// isPlaying() and the captured console. Each test starts its Capture before it makes the player,
// so that whatever the player prints from its creation on is seen.
class TestTonePlayer final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each tone plays once and ends by itself; stop ends it at once.
    void playsOnceAndStops_data()
    {
        QTest::addColumn<QString>("asset");
        QTest::newRow("ring") << "ringtone.wav";
        QTest::newRow("message") << "messagetone.mp3";
    }

    void playsOnceAndStops()
    {
        QFETCH(QString, asset);
        console::Capture console;
        auto player = platform::createQtTonePlayer();
        QVERIFY(!player->isPlaying());
        player->play(asset);
        QVERIFY(player->isPlaying());
        player->stop();
        QVERIFY(!player->isPlaying());
        // A second stop with nothing playing must leave the player usable for the play that
        // follows.
        player->stop();

        player->play(asset);
        QVERIFY(QTest::qWaitFor([&] { return !player->isPlaying(); }, 15000));
        // The wait alone would also pass if the second play had found no asset, so the console has
        // to rule that out.
        QVERIFY2(!console.contains(QStringLiteral("no asset")), qPrintable(console.text()));
    }

    void missingAsset()
    {
        console::Capture console;
        auto player = platform::createQtTonePlayer();
        player->play(QStringLiteral("nothing-here.wav"));
        QVERIFY(!player->isPlaying());
        QVERIFY(console.contains(QStringLiteral("tone player: no asset nothing-here.wav")));
    }
};

QUORVEL_TEST_MAIN(TestTonePlayer)
#include "tst_tone_player.moc"
