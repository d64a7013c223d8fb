#pragma once

#include "base/async.h"

#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

// The one fresh start of the process's state for tests. Globals::resetForTests()
// puts back its own state and then runs every hook added here, so that a
// static of any layer (a registry of the platform layers, a cache of a
// screen) comes back with it and no fixture clears it by hand. A static adds
// its hook on its first use, from the function that makes it:
//
//     static std::unique_ptr<Preferences> instance;
//     [[maybe_unused]] static const bool reset = processReset::add([] { instance.reset(); });
//
// Hooks run in the order they were added, on the event loop's thread, and
// never run in a normal run of the app (which has no reset).
namespace processReset {

// Adds hook to every later reset; returns true, to be kept in a static.
bool add(std::function<void()> hook);

// Runs every hook.
void run();

// Work that a view starts and leaves running when it goes (the shell's
// start and its joins) holds an Awaited while it runs, so that a reset first
// lets it end against the state and the peers it began with.
class Awaited final {
public:
    Awaited();
    ~Awaited();
    Awaited(const Awaited &) = delete;
    Awaited &operator=(const Awaited &) = delete;
};

// A pause under way (sleepFor) is listed while it waits. A reset ends every
// pause at once and lets the task go on, since a frame that waits out a timer
// longer than the process lives is never freed (a frame suspended in a
// pause cannot be destroyed from outside its chain). A pause ends by firing
// its timer now, or as the one who made it says; pauses that begin while the
// reset settles end at once.
class Pause final {
public:
    explicit Pause(QTimer &timer);
    Pause(QTimer &timer, std::function<void()> end);
    ~Pause();
    Pause(const Pause &) = delete;
    Pause &operator=(const Pause &) = delete;

    void end();

private:
    QTimer &_timer;
    std::function<void()> _end;
};

// Detached like detach(), holding an Awaited from its start to its end.
inline void detachAwaited(QCoro::Task<void> task, QString tag)
{
    detach(
        [](QCoro::Task<void> t) -> QCoro::Task<void> {
            const Awaited awaited;
            co_await std::move(t);
        }(std::move(task)),
        std::move(tag));
}

// Ends the pauses under way, then runs the event loop until no Awaited is
// held and no pause waits, or bound has passed; false then.
bool settle(std::chrono::milliseconds bound);

} // namespace processReset
