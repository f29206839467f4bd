#pragma once

#include "core/runtime/Clock.h"

#include <QCoroTask>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

namespace vx {

class Scheduler;

namespace detail {
struct TimerState;
}

// A handle on a scheduled timer; copies refer to the same timer. An empty handle is inactive.
class TimerHandle {
public:
    TimerHandle() = default;

    // Stops the timer; idempotent. After it returns on the timer's own thread the callback
    // will not run again.
    void cancel();
    // Scheduled and neither cancelled nor (for a one-shot timer) fired.
    bool isActive() const;
    // When the timer fires next (its last fire time once it is inactive).
    TimePoint fireTime() const;

private:
    friend class Scheduler;
    explicit TimerHandle(std::shared_ptr<detail::TimerState> state) : state_(std::move(state)) {}
    std::shared_ptr<detail::TimerState> state_;
};

// A timer owned by one object: cancelled when the owner destroys it, arms another in its place
// or cancels it. Move-only, so exactly one owner can stop it.
// `timer_ = scheduler.schedule(...)` re-arms; a moved-from ScopedTimer is empty.
class ScopedTimer {
public:
    ScopedTimer() = default;
    explicit ScopedTimer(TimerHandle handle) : handle_(std::move(handle)) {}
    ~ScopedTimer() { handle_.cancel(); }
    ScopedTimer(ScopedTimer&& other) noexcept : handle_(std::exchange(other.handle_, TimerHandle())) {}
    ScopedTimer& operator=(ScopedTimer&& other) noexcept
    {
        if (this != &other) {
            handle_.cancel();
            handle_ = std::exchange(other.handle_, TimerHandle());
        }
        return *this;
    }
    ScopedTimer& operator=(TimerHandle handle)
    {
        handle_.cancel();
        handle_ = std::move(handle);
        return *this;
    }
    ScopedTimer(const ScopedTimer&) = delete;
    ScopedTimer& operator=(const ScopedTimer&) = delete;

    void cancel() { handle_.cancel(); }
    bool isActive() const { return handle_.isActive(); }
    TimePoint fireTime() const { return handle_.fireTime(); }

private:
    TimerHandle handle_;
};

// The source of time and timers. Components take a Scheduler& (defaulting to system()) so
// that tests of timed behaviour run in virtual time. Callbacks run on the thread that
// scheduled them, which must run an event loop (the GUI thread or an actor).
class Scheduler {
public:
    friend class TimerHandle;
    virtual ~Scheduler() = default;

    virtual TimePoint now() const = 0;

    // One-shot timer. A delay at or below zero fires at the next turn of the event loop.
    TimerHandle schedule(Milliseconds delay, std::function<void()> callback);
    // Fires every `interval` until cancelled.
    TimerHandle scheduleRepeating(Milliseconds interval, std::function<void()> callback);
    // Suspends the calling coroutine for `delay`.
    QCoro::Task<void> sleep(Milliseconds delay);

    // Real time with QTimer.
    static Scheduler& system();

protected:
    // Arms `state` to fire after `delay`; on firing, call fire(state).
    virtual void arm(const std::shared_ptr<detail::TimerState>& state, Milliseconds delay) = 0;
    // Stops an armed timer early (optional; a cancelled timer that still fires does nothing).
    virtual void disarm(const std::shared_ptr<detail::TimerState>& state) { (void)state; }
    // Runs the callback unless cancelled and re-arms repeating timers.
    void fire(const std::shared_ptr<detail::TimerState>& state);

private:
    TimerHandle start(Milliseconds delay, Milliseconds interval, std::function<void()> callback);
};

namespace detail {
struct TimerState {
    Scheduler* scheduler = nullptr;
    std::function<void()> callback;
    Milliseconds interval{0}; // zero: one-shot
    TimePoint fireTime;
    std::atomic<bool> active{true};
    std::shared_ptr<void> backend; // the scheduler's own data (the QTimer, a queue slot)
};
} // namespace detail

} // namespace vx
