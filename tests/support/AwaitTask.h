#pragma once

#include "core/config/Error.h"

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

// Runs a task and hands back the dovrek::Error it threw.
template <typename T> std::optional<Error> failureOf(QCoro::Task<T> &&task) {
    try {
        awaitTask(std::move(task));
    } catch (const Error &e) {
        return e;
    }
    return std::nullopt;
}

} // namespace dovrek::test
