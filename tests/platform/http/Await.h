#pragma once

// QCoro::waitFor never returns when the awaited task throws; this runs the task to its end
// and rethrows its failure on the caller's side.

#include <QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

namespace vx::test {

template <typename T>
T await(QCoro::Task<T> task)
{
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor([&]() -> QCoro::Task<void> {
            try {
                co_await task;
            } catch (...) {
                failure = std::current_exception();
            }
        }());
        if (failure)
            std::rethrow_exception(failure);
    } else {
        std::optional<T> result;
        QCoro::waitFor([&]() -> QCoro::Task<void> {
            try {
                result.emplace(co_await task);
            } catch (...) {
                failure = std::current_exception();
            }
        }());
        if (failure)
            std::rethrow_exception(failure);
        return std::move(*result);
    }
}

} // namespace vx::test
