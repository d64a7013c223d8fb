#include "platform/files/fake_media_picker.h"

#include <QWidget>

#include <stdexcept>

namespace platform {

QCoro::Task<std::optional<QString>> FakeMediaPicker::next()
{
    if (answers.empty())
        co_return std::nullopt;
    const Answer answer = answers.front();
    answers.pop_front();
    if (!answer.error.isEmpty())
        throw std::runtime_error(answer.error.toStdString());
    co_return answer.path;
}

QCoro::Task<std::optional<QString>> FakeMediaPicker::pickImage(Source source, ImageOptions options, QWidget *)
{
    QString line = source == Source::gallery ? QStringLiteral("image gallery") : QStringLiteral("image camera");
    if (options.maxWidth)
        line += QStringLiteral(" w=") + QString::number(*options.maxWidth);
    if (options.maxHeight)
        line += QStringLiteral(" h=") + QString::number(*options.maxHeight);
    if (options.quality)
        line += QStringLiteral(" q=") + QString::number(*options.quality);
    asked << line;
    co_return co_await next();
}

QCoro::Task<std::optional<QString>> FakeMediaPicker::pickVideo(Source source, QWidget *)
{
    asked << (source == Source::gallery ? QStringLiteral("video gallery") : QStringLiteral("video camera"));
    co_return co_await next();
}

FakeVideoController::FakeVideoController(QUrl s) : source(std::move(s))
{
    ++alive;
}

FakeVideoController::~FakeVideoController()
{
    --alive;
}

QCoro::Task<void> FakeVideoController::initialize()
{
    if (failInitialize)
        throw std::runtime_error("cannot initialise");
    initialized = true;
    co_return;
}

QWidget *FakeVideoController::createView(QWidget *parent)
{
    return new QWidget(parent);
}

} // namespace platform
