#pragma once

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <utility>

namespace sessiontest {

// QCoro::waitFor never returns when the task raises: this runs the task to
// its end and raises its error here instead.
template<typename T>
T await(QCoro::Task<T> task)
{
    std::exception_ptr error;
    std::optional<T> value;
    QCoro::waitFor([](QCoro::Task<T> t, std::exception_ptr &e, std::optional<T> &v) -> QCoro::Task<void> {
        try {
            v = co_await std::move(t);
        } catch (...) {
            e = std::current_exception();
        }
    }(std::move(task), error, value));
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

inline void await(QCoro::Task<void> task)
{
    std::exception_ptr error;
    QCoro::waitFor([](QCoro::Task<void> t, std::exception_ptr &e) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (...) {
            e = std::current_exception();
        }
    }(std::move(task), error));
    if (error)
        std::rethrow_exception(error);
}

} // namespace sessiontest
