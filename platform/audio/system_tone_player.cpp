#include "platform/audio/qt_audio.h"

#include "base/console.h"

#include <QAudioOutput>
#include <QFile>
#include <QMediaPlayer>
#include <QUrl>

namespace platform {

namespace {

// The assets are compiled into the app as Qt resources; the player reads them
// through a QIODevice, which every Qt Multimedia backend accepts.
class SystemTonePlayer final : public TonePlayer {
public:
    SystemTonePlayer()
    {
        _player.setAudioOutput(&_output);
        QObject::connect(&_player, &QMediaPlayer::errorOccurred, &_player,
                         [this](QMediaPlayer::Error, const QString &text) {
                             print(QStringLiteral("tone player: ") + _asset + QStringLiteral(": ") + text);
                             _playing = false;
                         });
        QObject::connect(&_player, &QMediaPlayer::playbackStateChanged, &_player,
                         [this](QMediaPlayer::PlaybackState state) {
                             if (state == QMediaPlayer::StoppedState)
                                 _playing = false;
                         });
    }

    ~SystemTonePlayer() override
    {
        // Player first: it still reads from the file while it is alive.
        _player.stop();
        _player.setSourceDevice(nullptr);
    }

    void play(const QString &asset) override
    {
        _player.stop();
        _player.setSourceDevice(nullptr);
        _file.close();
        _asset = asset;
        _file.setFileName(QStringLiteral(":/assets/") + asset);
        if (asset.contains(QLatin1String("..")) || !_file.open(QIODevice::ReadOnly)) {
            print(QStringLiteral("tone player: no asset ") + asset);
            _playing = false;
            return;
        }
        _player.setSourceDevice(&_file, QUrl(QStringLiteral("qrc:/assets/") + asset));
        _playing = true;
        _player.play();
    }

    void stop() override
    {
        if (!_playing)
            return;
        _playing = false;
        _player.stop();
    }

    bool isPlaying() const override { return _playing; }

private:
    QAudioOutput _output;
    QMediaPlayer _player;
    QFile _file;
    QString _asset;
    bool _playing = false;
};

} // namespace

std::unique_ptr<TonePlayer> createQtTonePlayer()
{
    return std::make_unique<SystemTonePlayer>();
}

} // namespace platform
