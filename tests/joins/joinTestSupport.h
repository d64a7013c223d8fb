#pragma once

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <string>

namespace jointest {

// QCoro::waitFor never returns when the task throws; this catches inside the
// coroutine and hands back the exception's text, or none when it completed.
template <typename T> std::optional<std::string> failureOf(QCoro::Task<T> task)
{
    return QCoro::waitFor([](QCoro::Task<T> t) -> QCoro::Task<std::optional<std::string>> {
        try {
            co_await std::move(t);
        } catch (const std::exception &e) {
            co_return std::string(e.what());
        } catch (...) {
            co_return std::string("unknown error");
        }
        co_return std::nullopt;
    }(std::move(task)));
}

} // namespace jointest
