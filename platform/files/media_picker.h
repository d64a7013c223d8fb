#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace platform {

// The image and video picker: a picture or a video from the gallery (a file
// dialog) or the camera. A pick completes with the local file's path, or
// none when the user cancelled; it raises std::runtime_error when it failed.
class MediaPicker {
public:
    enum class Source { gallery, camera };
    struct ImageOptions {
        std::optional<double> maxWidth;
        std::optional<double> maxHeight;
        std::optional<int> quality; // JPEG quality, 0 to 100
    };

    virtual ~MediaPicker() = default;
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> pickImage(Source source, ImageOptions options,
                                                                        QWidget *parent) = 0;
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> pickVideo(Source source, QWidget *parent) = 0;
};

// A video to play: a local file or a network address, with its own view.
class VideoController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void setVolume(double volume) = 0;
    // Completes once the video can play; raises std::runtime_error when it cannot.
    [[nodiscard]] virtual QCoro::Task<void> initialize() = 0;
    virtual void setLooping(bool looping) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    [[nodiscard]] virtual bool isPlaying() const = 0;
    // How often the video started over since it played.
    [[nodiscard]] virtual int loops() const = 0;
    // The view that draws the video, owned by parent.
    [[nodiscard]] virtual QWidget *createView(QWidget *parent) = 0;

Q_SIGNALS:
    void updated();
};

MediaPicker *mediaPicker();
void setMediaPicker(std::unique_ptr<MediaPicker> picker);

using VideoControllerFactory = std::function<std::unique_ptr<VideoController>(const QUrl &source)>;
[[nodiscard]] std::unique_ptr<VideoController> createVideoController(const QUrl &source);
void setVideoControllerFactory(VideoControllerFactory factory);

// This platform's picker (file dialogs, the camera) and videos (a media
// player), in the media module (platform/media/media_module.h), which the
// first pick or the first video opens. Without the module a pick raises
// std::runtime_error and a video fails to initialize, each saying why.
std::unique_ptr<MediaPicker> createSystemMediaPicker();
std::unique_ptr<VideoController> createSystemVideoController(const QUrl &source);

} // namespace platform
