#include "core/runtime/Scheduler.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <coroutine>
#include <limits>

namespace vx {

void TimerHandle::cancel()
{
    if (!state_ || !state_->active)
        return;
    state_->active = false;
    state_->scheduler->disarm(state_);
}

bool TimerHandle::isActive() const
{
    return state_ && state_->active;
}

TimePoint TimerHandle::fireTime() const
{
    return state_ ? state_->fireTime : TimePoint{};
}

TimerHandle Scheduler::schedule(Milliseconds delay, std::function<void()> callback)
{
    return start(delay, Milliseconds{0}, std::move(callback));
}

TimerHandle Scheduler::scheduleRepeating(Milliseconds interval, std::function<void()> callback)
{
    if (interval <= Milliseconds{0})
        interval = Milliseconds{1};
    return start(interval, interval, std::move(callback));
}

TimerHandle Scheduler::start(Milliseconds delay, Milliseconds interval, std::function<void()> callback)
{
    auto state = std::make_shared<detail::TimerState>();
    state->scheduler = this;
    state->callback = std::move(callback);
    state->interval = interval;
    state->fireTime = now() + std::max(delay, Milliseconds{0});
    arm(state, std::max(delay, Milliseconds{0}));
    return TimerHandle(state);
}

void Scheduler::fire(const std::shared_ptr<detail::TimerState>& state)
{
    if (!state->active)
        return;
    if (state->interval > Milliseconds{0}) {
        state->fireTime += state->interval;
        arm(state, state->interval);
    } else {
        state->active = false;
    }
    // Copy: the callback may cancel or drop the last handle.
    auto callback = state->callback;
    callback();
}

QCoro::Task<void> Scheduler::sleep(Milliseconds delay)
{
    struct Awaiter {
        Scheduler& scheduler;
        Milliseconds delay;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            scheduler.schedule(delay, [handle] { handle.resume(); });
        }
        void await_resume() const noexcept {}
    };
    co_await Awaiter{*this, delay};
}

namespace {

class SystemScheduler final : public Scheduler {
public:
    TimePoint now() const override { return WallClock::now(); }

protected:
    void arm(const std::shared_ptr<detail::TimerState>& state, Milliseconds delay) override
    {
        // A repeating timer re-arms from inside its own callback: reuse its QTimer.
        if (auto existing = std::static_pointer_cast<QPointer<QTimer>>(state->backend); existing && *existing) {
            (*existing)->start(int(delay.count()));
            return;
        }
        auto* timer = new QTimer;
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        // The timer keeps its state alive until it fires or is cancelled, so a timer whose
        // handle was dropped still fires.
        QObject::connect(timer, &QTimer::timeout, timer, [this, state, timer] {
            if (state->active)
                fire(state);
            if (!state->active)
                timer->deleteLater();
        });
        state->backend = std::make_shared<QPointer<QTimer>>(timer);
        timer->start(int(std::min<long long>(delay.count(), std::numeric_limits<int>::max())));
    }

    void disarm(const std::shared_ptr<detail::TimerState>& state) override
    {
        auto pointer = std::static_pointer_cast<QPointer<QTimer>>(state->backend);
        if (!pointer || !*pointer)
            return;
        QTimer* timer = *pointer;
        if (timer->thread() == QThread::currentThread()) {
            timer->stop();
            timer->deleteLater();
        } else {
            QMetaObject::invokeMethod(timer, [timer] {
                timer->stop();
                timer->deleteLater();
            });
        }
    }
};

} // namespace

Scheduler& Scheduler::system()
{
    static SystemScheduler scheduler;
    return scheduler;
}

Scheduler& systemScheduler()
{
    return Scheduler::system();
}

} // namespace vx
