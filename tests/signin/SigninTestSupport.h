#pragma once

#include <QCoroTask>

#include <exception>
#include <optional>

namespace vx::test {

// Runs the task to its end and gives its failure, or null when it succeeded.
template <typename T>
std::exception_ptr failureOf(QCoro::Task<T> task)
{
    try {
        QCoro::waitFor(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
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
