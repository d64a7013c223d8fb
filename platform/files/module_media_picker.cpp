#include "platform/files/media_picker.h"
#include "platform/media/media_module.h"

#include <QWidget>

#include <stdexcept>

namespace platform {

namespace {

// The picker in the media module, opened at the first pick; without the
// module every pick fails with the reason.
class ModuleMediaPicker final : public MediaPicker {
public:
    QCoro::Task<std::optional<QString>> pickImage(Source source, ImageOptions options, QWidget *parent) override
    {
        MediaPicker &picker = opened();
        co_return co_await picker.pickImage(source, options, parent);
    }

    QCoro::Task<std::optional<QString>> pickVideo(Source source, QWidget *parent) override
    {
        MediaPicker &picker = opened();
        co_return co_await picker.pickVideo(source, parent);
    }

private:
    MediaPicker &opened()
    {
        if (!_picker && _error.isEmpty()) {
            const auto make = reinterpret_cast<mediamodule::MediaPickerFunction>(
                mediamodule::entryPoint(mediamodule::mediaPickerSymbol, &_error));
            if (make)
                _picker.reset(make());
            if (!_picker && _error.isEmpty())
                _error = QStringLiteral("the media module gave no picker");
        }
        if (!_picker)
            throw std::runtime_error(_error.toStdString());
        return *_picker;
    }

    std::unique_ptr<MediaPicker> _picker;
    QString _error;
};

// A video without the media module: it never plays, and says why.
class MissingVideoController final : public VideoController {
public:
    explicit MissingVideoController(QString error) : _error(std::move(error)) {}
    void setVolume(double) override {}
    QCoro::Task<void> initialize() override
    {
        throw std::runtime_error("The video cannot be played: " + _error.toStdString());
        co_return;
    }
    void setLooping(bool) override {}
    void play() override {}
    void pause() override {}
    bool isPlaying() const override { return false; }
    int loops() const override { return 0; }
    QWidget *createView(QWidget *parent) override { return new QWidget(parent); }

private:
    QString _error;
};

} // namespace

std::unique_ptr<MediaPicker> createSystemMediaPicker()
{
    return std::make_unique<ModuleMediaPicker>();
}

std::unique_ptr<VideoController> createSystemVideoController(const QUrl &source)
{
    QString error;
    if (const auto make = reinterpret_cast<mediamodule::VideoControllerFunction>(
            mediamodule::entryPoint(mediamodule::videoControllerSymbol, &error)))
        if (VideoController *made = make(source))
            return std::unique_ptr<VideoController>(made);
    return std::make_unique<MissingVideoController>(error.isEmpty() ? QStringLiteral("the media module made no video")
                                                                    : error);
}

} // namespace platform
