#pragma once

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

// The waits of the tests. Every wait is bounded and names what it waited for,
// so that a failing test ends within seconds and says why. QCoro's own
// blocking wait is never used: it never returns when the task throws.
namespace testsupport {

using namespace std::chrono_literals;

// Long enough for a loaded machine, short enough that a failure is seen at once.
inline constexpr std::chrono::milliseconds defaultAwaitBound = 10s;

// Ends the test function after a wait that failed has been reported; the
// test's main turns it into a failed run instead of an abort.
class WaitFailed final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace detail {

struct WaitState {
    bool done = false;
    QEventLoop *loop = nullptr;
    std::exception_ptr error;
};

// The task runs here, not on the caller's stack: a task that is given up keeps
// only this shared state alive, so a late resumption writes nowhere it must not.
template <typename T>
QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<WaitState> state, std::shared_ptr<std::optional<T>> value)
{
    try {
        value->emplace(co_await std::move(task));
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    if (state->loop)
        state->loop->quit();
}

inline QCoro::Task<void> drive(QCoro::Task<void> task, std::shared_ptr<WaitState> state)
{
    try {
        co_await std::move(task);
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    if (state->loop)
        state->loop->quit();
}

// What the last await that handed on its task's exception was waiting for;
// the test's main names it when that exception ends the run.
struct RethrownWait {
    std::exception_ptr error;
    std::string what;
};
inline RethrownWait lastRethrown;

std::string describe(const std::exception_ptr &error);

inline void runUntilDone(WaitState &state, std::chrono::milliseconds bound, std::string_view what,
                         const std::source_location &where)
{
    if (!state.done) {
        QEventLoop loop;
        state.loop = &loop;
        QTimer::singleShot(bound, &loop, [&loop] { loop.quit(); });
        loop.exec();
        state.loop = nullptr;
    }
    if (!state.done) {
        const std::string message =
            std::string(what) + ": did not finish within " + std::to_string(bound.count()) + " ms";
        QTest::qFail(message.c_str(), where.file_name(), int(where.line()));
        throw WaitFailed(message);
    }
    if (state.error) {
        lastRethrown = {state.error, std::string(where.file_name()) + "(" + std::to_string(where.line()) +
                                         "): the task awaited for \"" + std::string(what) + "\" threw " +
                                         describe(state.error)};
        std::rethrow_exception(state.error);
    }
}

} // namespace detail

// Runs `task` to its end in a nested event loop and returns its value. The
// task's own exception is handed on unchanged (a test may expect it); one that
// nobody catches ends the run naming `what`. A task that takes longer than
// `bound` fails the test with `what`.
template <typename T>
T await(QCoro::Task<T> task, std::string_view what, std::chrono::milliseconds bound = defaultAwaitBound,
        std::source_location where = std::source_location::current())
{
    auto state = std::make_shared<detail::WaitState>();
    auto value = std::make_shared<std::optional<T>>();
    auto runner = detail::drive(std::move(task), state, value);
    detail::runUntilDone(*state, bound, what, where);
    return std::move(**value);
}

inline void await(QCoro::Task<void> task, std::string_view what, std::chrono::milliseconds bound = defaultAwaitBound,
                  std::source_location where = std::source_location::current())
{
    auto state = std::make_shared<detail::WaitState>();
    auto runner = detail::drive(std::move(task), state);
    detail::runUntilDone(*state, bound, what, where);
}

// Runs the event loop for `span` where a test shows that nothing happens in
// that time (no message sent, no state left); the check follows the call.
inline void expectQuietFor(std::chrono::milliseconds span)
{
    QTest::qWait(int(span.count()));
}

// Runs the test object like QTest::qExec. An exception that escapes a test
// function ends the run with a failure and its text (and the wait it came
// from) instead of an abort, so every fixture's processes are still stopped.
int runTests(QObject &tests, int argc, char *argv[]);

} // namespace testsupport
