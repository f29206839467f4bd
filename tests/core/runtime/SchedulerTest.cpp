#include "core/runtime/Scheduler.h"
#include "tests/support/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QCoreApplication>
#include <QDeadlineTimer>

#include <vector>

using namespace vx;
using namespace std::chrono_literals;
using test::VirtualScheduler;

TEST(VirtualScheduler, FiresDueTimersInTimeThenSchedulingOrder)
{
    VirtualScheduler scheduler;
    const TimePoint start = scheduler.now();
    std::vector<int> fired;
    scheduler.schedule(300ms, [&] { fired.push_back(3); });
    scheduler.schedule(100ms, [&] { fired.push_back(1); });
    scheduler.schedule(100ms, [&] { fired.push_back(2); });
    auto late = scheduler.schedule(1s, [&] { fired.push_back(9); });

    scheduler.advance(299ms);
    EXPECT_EQ(fired, (std::vector<int>{1, 2}));
    EXPECT_EQ(scheduler.now(), start + 299ms);
    scheduler.advance(1ms);
    EXPECT_EQ(fired, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(late.isActive());
    EXPECT_EQ(late.fireTime(), start + 1s);
    EXPECT_EQ(scheduler.pendingTimers(), 1u);
}

TEST(VirtualScheduler, CancelledTimersNeverFire)
{
    VirtualScheduler scheduler;
    int fired = 0;
    auto handle = scheduler.schedule(5s, [&] { ++fired; });
    handle.cancel();
    handle.cancel();
    scheduler.advance(10s);
    EXPECT_EQ(fired, 0);
    EXPECT_FALSE(handle.isActive());
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
}

TEST(VirtualScheduler, RepeatingTimerKeepsItsHandleUntilCancelledFromItsCallback)
{
    VirtualScheduler scheduler;
    const TimePoint start = scheduler.now();
    std::vector<TimePoint> firings;
    TimerHandle handle;
    handle = scheduler.scheduleRepeating(5s, [&] {
        firings.push_back(scheduler.now());
        if (firings.size() == 3)
            handle.cancel();
    });
    scheduler.advance(60s);
    EXPECT_EQ(firings, (std::vector<TimePoint>{start + 5s, start + 10s, start + 15s}));
    EXPECT_FALSE(handle.isActive());
}

TEST(VirtualScheduler, CallbacksMayScheduleMoreTimersInsideTheSameAdvance)
{
    VirtualScheduler scheduler;
    std::vector<int> fired;
    scheduler.schedule(1s, [&] {
        fired.push_back(1);
        scheduler.schedule(1s, [&] { fired.push_back(2); });
        scheduler.schedule(0ms, [&] { fired.push_back(0); });
    });
    scheduler.advance(2s);
    EXPECT_EQ(fired, (std::vector<int>{1, 0, 2}));
}

TEST(VirtualScheduler, SleepingCoroutineResumesWhenTimeArrives)
{
    VirtualScheduler scheduler;
    bool done = false;
    // The closure must outlive the suspended coroutine that refers to its captures.
    auto body = [&]() -> QCoro::Task<void> {
        co_await scheduler.sleep(30s);
        done = true;
    };
    auto task = body();
    scheduler.advance(29s);
    EXPECT_FALSE(done);
    EXPECT_TRUE(scheduler.advanceToNextTimer());
    EXPECT_TRUE(done);
    EXPECT_FALSE(scheduler.advanceToNextTimer());
}

TEST(VirtualScheduler, DeliversMainThreadPostsAfterEachTimer)
{
    VirtualScheduler scheduler;
    bool hopped = false;
    scheduler.schedule(1s, [&] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { hopped = true; }, Qt::QueuedConnection);
    });
    scheduler.advance(1s);
    EXPECT_TRUE(hopped);
}

// The real scheduler only has to deliver; when is the event loop's business.
TEST(SystemScheduler, FiresOneShotAndSleepAndHonoursCancel)
{
    Scheduler& scheduler = Scheduler::system();
    int fired = 0;
    int cancelledFired = 0;
    scheduler.schedule(1ms, [&] { ++fired; });
    auto cancelled = scheduler.schedule(1ms, [&] { ++cancelledFired; });
    cancelled.cancel();
    QCoro::waitFor(scheduler.sleep(20ms));
    QDeadlineTimer deadline(5000);
    while (fired == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(cancelledFired, 0);
}

TEST(SystemScheduler, RepeatingTimerStopsWhenCancelled)
{
    Scheduler& scheduler = Scheduler::system();
    int count = 0;
    TimerHandle handle;
    handle = scheduler.scheduleRepeating(1ms, [&] {
        if (++count == 3)
            handle.cancel();
    });
    QDeadlineTimer deadline(5000);
    while (handle.isActive() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoro::waitFor(scheduler.sleep(20ms));
    EXPECT_EQ(count, 3);
}

TEST(ScopedTimer, StopsWhenDestroyedOrArmedAgainAndFiresOnceWhenMoved)
{
    VirtualScheduler scheduler;
    std::vector<int> fired;
    {
        ScopedTimer destroyed(scheduler.schedule(1s, [&] { fired.push_back(1); }));
        ScopedTimer repeating(scheduler.scheduleRepeating(1s, [&] { fired.push_back(2); }));
    }
    scheduler.advance(5s);
    EXPECT_EQ(fired, std::vector<int>{});
    EXPECT_EQ(scheduler.pendingTimers(), 0u);

    // Armed again: only the last one fires.
    ScopedTimer rearmed;
    rearmed = scheduler.schedule(1s, [&] { fired.push_back(3); });
    rearmed = scheduler.schedule(2s, [&] { fired.push_back(4); });
    rearmed = ScopedTimer(scheduler.schedule(1s, [&] { fired.push_back(5); }));
    scheduler.advance(5s);
    EXPECT_EQ(fired, std::vector<int>{5});
    EXPECT_FALSE(rearmed.isActive());

    // Moved: the new owner has it, and it fires once; the old owner stops nothing.
    fired.clear();
    ScopedTimer first(scheduler.schedule(1s, [&] { fired.push_back(6); }));
    ScopedTimer second(std::move(first));
    EXPECT_FALSE(first.isActive());
    EXPECT_TRUE(second.isActive());
    ScopedTimer third;
    third = std::move(second);
    first.cancel();
    {
        ScopedTimer gone(std::move(second));
    }
    scheduler.advance(5s);
    EXPECT_EQ(fired, std::vector<int>{6});

    // Cancelled by hand, it stays cancelled.
    fired.clear();
    ScopedTimer cancelled(scheduler.schedule(1s, [&] { fired.push_back(7); }));
    cancelled.cancel();
    scheduler.advance(5s);
    EXPECT_EQ(fired, std::vector<int>{});
}
