#pragma once

#include "core/runtime/Timer.h"

#include <QCoroTask>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

namespace vx {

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
