#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

// Starts a task "without waiting": the task runs on, every exception it
// throws is caught and printed under the given tag, and nothing reaches
// the event loop.
void detach(QCoro::Task<void> task, QString tag = {});

template <typename T> void detach(QCoro::Task<T> task, QString tag = {})
{
    detach([](QCoro::Task<T> t) -> QCoro::Task<void> { co_await std::move(t); }(std::move(task)), std::move(tag));
}

// A zero or timed pause on the event loop ("on the next turn").
[[nodiscard]] QCoro::Task<void> sleepFor(std::chrono::milliseconds delay);
[[nodiscard]] inline QCoro::Task<void> nextTurn()
{
    return sleepFor(std::chrono::milliseconds(0));
}

namespace async_detail {

class RaceSignal final : public QObject {
    Q_OBJECT
public:
    bool settled = false;
Q_SIGNALS:
    void settledChanged();
};

} // namespace async_detail

// Races a task against a timer. The winner decides: the task's value (or its
// exception, rethrown), or std::nullopt when the time ran out first. A task
// that loses the race runs to its end and its result is dropped.
template <typename T>
[[nodiscard]] QCoro::Task<std::optional<T>> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds timeout)
{
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        async_detail::RaceSignal signal;
    };
    auto state = std::make_shared<State>();

    auto runner = [](QCoro::Task<T> t, std::shared_ptr<State> s) -> QCoro::Task<void> {
        try {
            T v = co_await std::move(t);
            if (!s->signal.settled)
                s->value = std::move(v);
        } catch (...) {
            if (!s->signal.settled)
                s->error = std::current_exception();
        }
        if (!s->signal.settled) {
            s->signal.settled = true;
            Q_EMIT s->signal.settledChanged();
        }
    };
    runner(std::move(task), state); // runs on by itself; the frame frees itself at its end

    if (!state->signal.settled) {
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &state->signal, [s = &state->signal] {
            if (!s->settled) {
                s->settled = true;
                Q_EMIT s->settledChanged();
            }
        });
        timer.start(timeout);
        co_await qCoro(&state->signal, &async_detail::RaceSignal::settledChanged);
    }
    if (state->error)
        std::rethrow_exception(state->error);
    co_return std::move(state->value);
}
