#include "tests/support/VirtualScheduler.h"

#include <QCoreApplication>

#include <algorithm>

namespace vx::test {

VirtualScheduler::VirtualScheduler(TimePoint start) : now_(start) {}

TimePoint VirtualScheduler::defaultStart()
{
    return TimePoint(std::chrono::seconds(1767225600)); // 2026-01-01T00:00:00Z
}

void VirtualScheduler::arm(const std::shared_ptr<detail::TimerState>& state, Milliseconds delay)
{
    entries_.push_back(Entry{now_ + delay, sequence_++, state});
}

void VirtualScheduler::disarm(const std::shared_ptr<detail::TimerState>& state)
{
    std::erase_if(entries_, [&](const Entry& entry) { return entry.state == state; });
}

bool VirtualScheduler::fireNextDue(TimePoint limit)
{
    std::erase_if(entries_, [](const Entry& entry) { return !entry.state->active; });
    auto next = std::min_element(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
        return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
    });
    if (next == entries_.end() || next->due > limit)
        return false;
    Entry entry = *next;
    entries_.erase(next);
    now_ = std::max(now_, entry.due);
    fire(entry.state);
    if (QCoreApplication::instance())
        QCoreApplication::sendPostedEvents();
    return true;
}

void VirtualScheduler::advance(Milliseconds delta)
{
    const TimePoint target = now_ + delta;
    while (fireNextDue(target)) {
    }
    now_ = target;
}

bool VirtualScheduler::advanceToNextTimer()
{
    const auto due = nextFireTime();
    if (!due)
        return false;
    while (fireNextDue(*due)) {
    }
    return true;
}

void VirtualScheduler::runDue()
{
    while (fireNextDue(now_)) {
    }
}

size_t VirtualScheduler::pendingTimers() const
{
    return size_t(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.state->active.load(); }));
}

std::optional<TimePoint> VirtualScheduler::nextFireTime() const
{
    std::optional<TimePoint> earliest;
    for (const Entry& entry : entries_) {
        if (entry.state->active && (!earliest || entry.due < *earliest))
            earliest = entry.due;
    }
    return earliest;
}

} // namespace vx::test
