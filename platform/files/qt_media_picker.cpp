#include "platform/files/qt_media_picker.h"

#include <QCamera>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QMediaRecorder>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>
#include <QUuid>
#include <QVideoWidget>

#include <QCoro/QCoroSignal>

#include <stdexcept>

namespace platform {

namespace {

QString pickedFolder()
{
    const QString folder =
        QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("picked"));
    QDir().mkpath(folder);
    return folder;
}

// Applies the optional size and quality: scaled down to fit, kept as it is
// when no option asks for a change.
QString applyOptions(const QString &path, const MediaPicker::ImageOptions &options)
{
    if (!options.maxWidth && !options.maxHeight && !options.quality)
        return path;
    QImage image(path);
    if (image.isNull())
        throw std::runtime_error("The picked file is not a picture");
    const int w = options.maxWidth ? int(*options.maxWidth) : image.width();
    const int h = options.maxHeight ? int(*options.maxHeight) : image.height();
    if (w < image.width() || h < image.height())
        image = image.scaled(w, h, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QString out =
        QDir(pickedFolder()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".jpg"));
    if (!image.save(out, "JPEG", options.quality.value_or(-1)))
        throw std::runtime_error("The picture cannot be saved");
    return out;
}

class SystemMediaPicker final : public MediaPicker {
public:
    QCoro::Task<std::optional<QString>> pickImage(Source source, ImageOptions options, QWidget *parent) override
    {
        QString path;
        if (source == Source::gallery) {
            path = QFileDialog::getOpenFileName(parent, QObject::tr("Pick an image"), QString(),
                                                QObject::tr("Images (*.png *.jpg *.jpeg *.bmp *.gif *.webp)"));
        } else {
            path = co_await takePhoto();
        }
        if (path.isEmpty())
            co_return std::nullopt;
        co_return applyOptions(path, options);
    }

    QCoro::Task<std::optional<QString>> pickVideo(Source source, QWidget *parent) override
    {
        if (source == Source::camera)
            throw std::runtime_error("Recording a video is not available on this computer");
        const QString path = QFileDialog::getOpenFileName(parent, QObject::tr("Pick a video"), QString(),
                                                          QObject::tr("Videos (*.mp4 *.webm *.mkv *.mov *.avi)"));
        if (path.isEmpty())
            co_return std::nullopt;
        co_return path;
    }

private:
    static QCoro::Task<QString> takePhoto()
    {
        if (QMediaDevices::videoInputs().isEmpty())
            throw std::runtime_error("No camera available");
        QCamera camera;
        QImageCapture capture;
        QMediaCaptureSession session;
        session.setCamera(&camera);
        session.setImageCapture(&capture);
        camera.start();
        if (!capture.isReadyForCapture())
            co_await qCoro(&capture, &QImageCapture::readyForCaptureChanged, std::chrono::seconds(10));
        const QString path =
            QDir(pickedFolder()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".jpg"));
        capture.captureToFile(path);
        const auto saved = co_await qCoro(&capture, &QImageCapture::imageSaved, std::chrono::seconds(10));
        if (!saved)
            throw std::runtime_error("The camera took no picture");
        co_return path;
    }
};

class SystemVideoController final : public VideoController {
public:
    explicit SystemVideoController(const QUrl &source)
    {
        _player.setAudioOutput(nullptr);
        _player.setSource(source);
        connect(&_player, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
            if (position < _lastPosition)
                ++_loops;
            _lastPosition = position;
            Q_EMIT updated();
        });
        connect(&_player, &QMediaPlayer::playbackStateChanged, this, &VideoController::updated);
        // On a busy machine the media stack can take "play" and never move
        // off the first frame. Playing that has not moved after a while is
        // asked again, a few times.
        _stall.setSingleShot(true);
        _stall.setInterval(1500);
        connect(&_stall, &QTimer::timeout, this, [this] {
            if (!isPlaying() || _player.position() != _startedAt || _retries >= 3)
                return;
            ++_retries;
            _player.pause();
            _player.play();
            _stall.start();
        });
    }

    void setVolume(double volume) override { _volume = volume; }
    QCoro::Task<void> initialize() override
    {
        while (_player.mediaStatus() == QMediaPlayer::LoadingMedia || _player.mediaStatus() == QMediaPlayer::NoMedia) {
            const auto changed = co_await qCoro(&_player, &QMediaPlayer::mediaStatusChanged, std::chrono::seconds(10));
            if (!changed)
                break;
        }
        if (_player.mediaStatus() == QMediaPlayer::InvalidMedia || _player.error() != QMediaPlayer::NoError)
            throw std::runtime_error("The video cannot be played: " + _player.errorString().toStdString());
    }
    void setLooping(bool looping) override { _player.setLoops(looping ? QMediaPlayer::Infinite : 1); }
    void play() override
    {
        _player.play();
        _startedAt = _player.position();
        _retries = 0;
        _stall.start();
    }
    void pause() override
    {
        _stall.stop();
        _player.pause();
    }
    bool isPlaying() const override { return _player.playbackState() == QMediaPlayer::PlayingState; }
    int loops() const override { return _loops; }
    QWidget *createView(QWidget *parent) override
    {
        auto *view = new QVideoWidget(parent);
        _player.setVideoOutput(view);
        return view;
    }

private:
    QMediaPlayer _player;
    QTimer _stall;
    qint64 _startedAt = 0;
    int _retries = 0;
    double _volume = 1.0;
    qint64 _lastPosition = 0;
    int _loops = 0;
};

} // namespace

std::unique_ptr<MediaPicker> createQtMediaPicker()
{
    return std::make_unique<SystemMediaPicker>();
}

std::unique_ptr<VideoController> createQtVideoController(const QUrl &source)
{
    return std::make_unique<SystemVideoController>(source);
}

} // namespace platform
