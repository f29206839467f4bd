#pragma once

#include "core/runtime/Executor.h"

#include <QCoroTask>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>

namespace vx {

// co_await resumeOn(executor): the rest of the coroutine runs on that executor's thread.
// Does not suspend when already there.
class ResumeOn {
public:
    explicit ResumeOn(Executor& executor) : executor_(executor) {}
    bool await_ready() const { return executor_.isCurrent(); }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        executor_.post([handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}

private:
    Executor& executor_;
};

inline ResumeOn resumeOn(Executor& executor)
{
    return ResumeOn(executor);
}
inline ResumeOn resumeOnMain()
{
    return ResumeOn(Executor::main());
}

namespace detail {

template <typename T>
struct TaskValue {
    using type = void;
    static constexpr bool isTask = false;
};
template <typename T>
struct TaskValue<QCoro::Task<T>> {
    using type = T;
    static constexpr bool isTask = true;
};

template <typename F>
using CallResult = std::invoke_result_t<F&>;

template <typename F>
using RunResult =
    std::conditional_t<TaskValue<CallResult<F>>::isTask, typename TaskValue<CallResult<F>>::type, CallResult<F>>;

void logDetachedFailure(std::string_view typeName, std::exception_ptr error);

} // namespace detail

// Runs `work` on `target` and resumes the caller on the executor it was called from.
// `work` may be a plain callable or return a QCoro::Task (awaited on `target`). Exceptions
// thrown by `work` reach the caller after the hop back. The caller must be on the GUI thread
// or an actor, so that a coroutine always ends on the thread it started on.
template <typename F>
QCoro::Task<detail::RunResult<F>> runOn(Executor& target, F work)
{
    using R = detail::RunResult<F>;
    Executor* caller = Executor::current();
    Q_ASSERT_X(caller, "vx::runOn", "called from a thread without an executor");
    if (!caller)
        caller = &Executor::main();

    co_await resumeOn(target);
    std::exception_ptr error;
    if constexpr (std::is_void_v<R>) {
        try {
            if constexpr (detail::TaskValue<detail::CallResult<F>>::isTask)
                co_await work();
            else
                work();
        } catch (...) {
            error = std::current_exception();
        }
        co_await resumeOn(*caller);
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<R> result;
        try {
            if constexpr (detail::TaskValue<detail::CallResult<F>>::isTask)
                result.emplace(co_await work());
            else
                result.emplace(work());
        } catch (...) {
            error = std::current_exception();
        }
        co_await resumeOn(*caller);
        if (error)
            std::rethrow_exception(error);
        co_return std::move(*result);
    }
}

// Lets a task run to its end without an owner (the analogue of an unstructured task).
// A failure is logged as "[ERROR] typeName: ..." instead of being lost.
inline void detach(QCoro::Task<void>&& task, std::string_view typeName)
{
    [](QCoro::Task<void> running, std::string_view name) -> QCoro::Task<void> {
        try {
            co_await running;
        } catch (...) {
            detail::logDetachedFailure(name, std::current_exception());
        }
    }(std::move(task), typeName);
}

// Starts `start(*owner)` (a member coroutine, or a callable returning a task) and holds the
// owner until that task ends, so the coroutine may use `this` across its waits whoever else
// lets go of the owner. A failure is logged as detach(task) logs it.
template <typename Owner, typename Start>
void detach(std::shared_ptr<Owner> owner, Start start, std::string_view typeName)
{
    [](std::shared_ptr<Owner> held, Start begin, std::string_view name) -> QCoro::Task<void> {
        try {
            auto task = std::invoke(begin, *held);
            co_await task;
        } catch (...) {
            detail::logDetachedFailure(name, std::current_exception());
        }
    }(std::move(owner), std::move(start), typeName);
}

} // namespace vx
