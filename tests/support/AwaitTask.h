#pragma once

#include <QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

namespace dovrek::test {

// Runs a task to completion in a nested event loop and returns its result or
// rethrows its exception. (QCoro::waitFor never returns when the task throws.)
template <typename T> T awaitTask(QCoro::Task<T> &&task) {
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        auto run = [&]() -> QCoro::Task<void> {
            try {
                co_await task;
            } catch (...) {
                error = std::current_exception();
            }
        };
        QCoro::waitFor(run());
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> result;
        auto run = [&]() -> QCoro::Task<void> {
            try {
                result.emplace(co_await task);
            } catch (...) {
                error = std::current_exception();
            }
        };
        QCoro::waitFor(run());
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }
}

} // namespace dovrek::test
