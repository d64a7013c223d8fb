#pragma once

// The benchmarks' wait: the event loop runs until a condition holds,
// blocked in poll until something comes, as a program waits. A wait that
// spun would take a core of its own from what is measured.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <functional>

namespace benchwait {

// Qt drops WaitForMoreEvents when processEvents() is given a time, so a
// slow heartbeat ends a wait whose bound has passed; false then.
inline bool waitUntil(const std::function<bool()> &done, int timeoutMs = 5000)
{
    static QTimer *heartbeat = [] {
        auto *timer = new QTimer(QCoreApplication::instance());
        timer->start(50);
        return timer;
    }();
    Q_UNUSED(heartbeat);
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace benchwait
