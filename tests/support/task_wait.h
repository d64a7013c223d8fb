#pragma once

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <optional>
#include <stdexcept>

namespace testsupport {

// Runs a task to its end in a nested event loop and returns its value or
// rethrows its exception (QCoro 0.8's waitFor never returns when the task
// throws). Fails the test when the task takes longer than `timeoutMs`.
template <typename T> T await(QCoro::Task<T> task, int timeoutMs = 30000)
{
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            value.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto runner = run();
    if (!done) {
        QTimer::singleShot(timeoutMs, &loop, [&] { loop.quit(); });
        loop.exec();
    }
    if (!done)
        throw std::runtime_error("the task did not finish in time");
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

inline void await(QCoro::Task<void> task, int timeoutMs = 30000)
{
    await(
        [](QCoro::Task<void> t) -> QCoro::Task<bool> {
            co_await std::move(t);
            co_return true;
        }(std::move(task)),
        timeoutMs);
}

} // namespace testsupport
