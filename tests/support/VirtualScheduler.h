#pragma once

#include "core/runtime/Scheduler.h"

#include <cstdint>
#include <vector>

namespace vx::test {

// Virtual time: timers fire only when the test advances the clock, in fire-time order, on
// the test's thread. After each timer the Qt events it posted (queued calls, main-thread
// hops) are delivered, so "start a task on the main thread" chains run too.
class VirtualScheduler final : public Scheduler {
public:
    // Starts at 2026-01-01 00:00:00 UTC unless told otherwise.
    explicit VirtualScheduler(TimePoint start = defaultStart());

    TimePoint now() const override { return now_; }

    // Moves the clock forward by `delta`, firing every timer that falls due on the way.
    void advance(Milliseconds delta);
    // Moves the clock to the next timer and fires it (and any due at the same instant).
    // False when no timer is pending.
    bool advanceToNextTimer();
    // Fires timers that are due now without moving the clock.
    void runDue();
    size_t pendingTimers() const;
    // The fire time of the earliest pending timer.
    std::optional<TimePoint> nextFireTime() const;

    static TimePoint defaultStart();

protected:
    void arm(const std::shared_ptr<detail::TimerState>& state, Milliseconds delay) override;
    void disarm(const std::shared_ptr<detail::TimerState>& state) override;

private:
    struct Entry {
        TimePoint due;
        std::uint64_t sequence;
        std::shared_ptr<detail::TimerState> state;
    };
    bool fireNextDue(TimePoint limit);

    TimePoint now_;
    std::uint64_t sequence_ = 0;
    std::vector<Entry> entries_;
};

} // namespace vx::test
