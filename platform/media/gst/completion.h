#pragma once

#include <QObject>
#include <QTimer>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace platform::gstmedia {

// A result that arrives later on the Qt thread (from a GStreamer callback
// marshalled there, or a timer), awaited by one coroutine. The first
// resolve or reject wins; later ones are ignored. Qt thread only.
template <typename T> class Completion {
public:
    Completion() : _state(std::make_shared<State>()) {}

    [[nodiscard]] bool done() const { return _state->done; }

    void resolve(T value) const
    {
        if (_state->done)
            return;
        _state->value = std::move(value);
        finish();
    }

    void reject(std::exception_ptr error) const
    {
        if (_state->done)
            return;
        _state->error = std::move(error);
        finish();
    }

    template <typename E> void reject(E error) const { reject(std::make_exception_ptr(std::move(error))); }

    // Settles with `error` now and resumes the waiter on a later turn, not
    // inside the caller (which may be a destructor).
    void abandon(std::exception_ptr error) const
    {
        if (_state->done)
            return;
        _state->error = std::move(error);
        _state->done = true;
        if (auto h = std::exchange(_state->waiter, {}))
            QTimer::singleShot(0, [h] { h.resume(); });
    }

    // Rejects with `error` unless settled within `ms` milliseconds.
    template <typename E> void rejectAfter(QObject *context, int ms, E error) const
    {
        QTimer::singleShot(ms, context, [c = *this, error]() { c.reject(error); });
    }

    auto operator co_await() const noexcept
    {
        struct Awaiter {
            std::shared_ptr<typename Completion::State> state;
            bool await_ready() const noexcept { return state->done; }
            void await_suspend(std::coroutine_handle<> h) noexcept { state->waiter = h; }
            T await_resume()
            {
                if (state->error)
                    std::rethrow_exception(state->error);
                return std::move(*state->value);
            }
        };
        return Awaiter{_state};
    }

private:
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        std::coroutine_handle<> waiter;
        bool done = false;
    };

    void finish() const
    {
        _state->done = true;
        if (auto h = std::exchange(_state->waiter, {}))
            h.resume();
    }

    std::shared_ptr<State> _state;
};

} // namespace platform::gstmedia
