#pragma once

#include <QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

namespace vx::test {

// Running a task to its end in a test. QCoro::waitFor never returns when the task throws, so
// these catch the failure inside.

// Runs the task to its end and gives its failure, or null when it succeeded.
template <typename T>
std::exception_ptr failureOf(QCoro::Task<T> task)
{
    std::exception_ptr failure;
    QCoro::waitFor([](QCoro::Task<T> running, std::exception_ptr& out) -> QCoro::Task<void> {
        try {
            co_await std::move(running);
        } catch (...) {
            out = std::current_exception();
        }
    }(std::move(task), failure));
    return failure;
}

// Runs the task to its end and gives its value, or rethrows its failure.
template <typename T>
T resultOf(QCoro::Task<T> task)
{
    std::optional<T> value;
    std::exception_ptr failure;
    QCoro::waitFor([](QCoro::Task<T> running, std::optional<T>& out, std::exception_ptr& error) -> QCoro::Task<void> {
        try {
            out.emplace(co_await std::move(running));
        } catch (...) {
            error = std::current_exception();
        }
    }(std::move(task), value, failure));
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*value);
}

inline void resultOf(QCoro::Task<void> task)
{
    if (auto failure = failureOf(std::move(task)))
        std::rethrow_exception(failure);
}

// The failure as an E, or nothing when it is another kind (or there is none).
template <typename E>
std::optional<E> errorAs(const std::exception_ptr& failure)
{
    if (!failure)
        return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const E& error) {
        return error;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace vx::test
