/*
 * Lets a test take a coroutine's failure as a value: a wrapper coroutine awaits the task, turns
 * whatever it throws into text, and is itself waited for.
 */
#pragma once

#include "tests/support/task_wait.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace jointest {

// The exception's text when the task throws, or none when it completed.
template <typename T> std::optional<std::string> failureOf(QCoro::Task<T> task, std::string_view what)
{
    // Passed as a parameter, the task is kept in the coroutine frame and does not depend on the
    // lambda object.
    return testsupport::await(
        [](QCoro::Task<T> t) -> QCoro::Task<std::optional<std::string>> {
            try {
                co_await std::move(t);
            } catch (const std::exception &e) {
                co_return std::string(e.what());
            } catch (...) {
                co_return std::string("unknown error");
            }
            co_return std::nullopt;
        }(std::move(task)),
        what);
}

} // namespace jointest
