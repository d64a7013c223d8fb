#include "base/async.h"

#include "base/console.h"
#include "base/process_reset.h"

void detach(QCoro::Task<void> task, QString tag)
{
    [](QCoro::Task<void> t, QString name) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (const std::exception &e) {
            print(name + QStringLiteral(" ex=") + QString::fromUtf8(e.what()));
        } catch (...) {
            print(name + QStringLiteral(" ex=unknown error"));
        }
    }(std::move(task), std::move(tag));
}

QCoro::Task<void> sleepFor(std::chrono::milliseconds delay)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(delay);
    const processReset::Pause pause(timer);
    co_await timer;
}
