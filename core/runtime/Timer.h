#pragma once

#include "core/runtime/Clock.h"

#include <memory>
#include <utility>

namespace vx {

// What a header needs to hold timers and to take a Scheduler (defaulting to the system one)
// without the scheduler's definition, so that its change does not rebuild every holder.
class Scheduler;

// The real-time scheduler, Scheduler::system(); declared here for default arguments.
Scheduler& systemScheduler();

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

} // namespace vx
