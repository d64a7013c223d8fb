#include "app/globals/imgCheckTimer.h"

ImgCheckTimer::ImgCheckTimer(QObject *parent) : QObject(parent)
{
    timer.setSingleShot(true);
}

void ImgCheckTimer::cancel()
{
    if (fired)
        return; // the check is under way and completes this call itself
    timer.stop();
    finish(std::nullopt);
}

void ImgCheckTimer::finish(std::optional<QString> value)
{
    if (done)
        return;
    done = true;
    result = std::move(value);
    Q_EMIT finished();
}
