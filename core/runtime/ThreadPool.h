#pragma once

// Blocking work (folder walks, file reads, image decoding) on Qt's global thread pool, awaited
// from the GUI thread or an actor. Unlike an actor, the pool lets several such jobs run at once.

#include "core/runtime/Executor.h"

#include <QCoroTask>
#include <QThreadPool>

#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>

namespace vx {
namespace detail {

// Lives in the awaiting coroutine's frame, which stays until the resume posted here runs:
// QCoro never destroys a suspended coroutine, a dropped task included.
template <typename F>
class PoolAwaiter {
public:
    using Result = std::invoke_result_t<F&>;

    explicit PoolAwaiter(F work) : work_(std::move(work)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        Executor* caller = Executor::current();
        if (!caller)
            caller = &Executor::main();
        QThreadPool::globalInstance()->start([this, handle, caller] {
            try {
                if constexpr (std::is_void_v<Result>)
                    work_();
                else
                    result_.emplace(work_());
            } catch (...) {
                error_ = std::current_exception();
            }
            // The queued post orders these writes before the reads in await_resume.
            caller->post([handle] { handle.resume(); });
        });
    }
    Result await_resume()
    {
        if (error_)
            std::rethrow_exception(error_);
        if constexpr (!std::is_void_v<Result>)
            return std::move(*result_);
    }

private:
    F work_;
    std::conditional_t<std::is_void_v<Result>, std::optional<int>, std::optional<Result>> result_;
    std::exception_ptr error_;
};

} // namespace detail

// Runs `work` on the pool and resumes the caller on its own executor (the GUI thread when it
// has none) with the result, or the exception `work` threw. The task runs to its end even if
// dropped; a caller that may be destroyed meanwhile checks that it lives before going on.
template <typename F>
QCoro::Task<std::invoke_result_t<F&>> runInPool(F work)
{
    detail::PoolAwaiter<F> awaiter(std::move(work));
    co_return co_await awaiter;
}

} // namespace vx
