#pragma once

#include "core/runtime/Executor.h"

#include <atomic>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

namespace vx {

// Awaits an operation that reports through a callback: `co_await CallbackAwaiter<R>(begin)`
// calls begin(callback) and resumes, on the awaiting executor, with the first value given to
// the callback (later ones are ignored). The callback may be called at once or later, from
// any thread.
template <typename R>
class CallbackAwaiter {
public:
    using Callback = std::function<void(R)>;

    explicit CallbackAwaiter(std::function<void(Callback)> begin)
        : begin_(std::move(begin))
        , state_(std::make_shared<State>())
    {
    }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> waiter)
    {
        Executor* executor = Executor::current();
        state_->waiter = waiter;
        state_->executor = executor ? executor : &Executor::main();
        begin_([state = state_](R result) {
            if (state->claimed.exchange(true))
                return;
            state->value.emplace(std::move(result));
            // Resumed through the executor's queue, never inside begin() or the caller of
            // the callback.
            state->executor->post([state] { state->waiter.resume(); });
        });
    }

    R await_resume() { return std::move(*state_->value); }

private:
    struct State {
        std::atomic<bool> claimed{false};
        std::optional<R> value;
        std::coroutine_handle<> waiter;
        Executor* executor = nullptr;
    };

    std::function<void(Callback)> begin_;
    std::shared_ptr<State> state_;
};

} // namespace vx
