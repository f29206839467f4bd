#include "core/runtime/SerialQueue.h"

#include "core/runtime/Error.h"
#include "core/runtime/Log.h"

namespace vx {

SerialQueue::SerialQueue(Executor& executor, QString name) : executor_(executor), name_(std::move(name)) {}

SerialQueue::SerialQueue(QString name)
    : ownActor_(std::make_unique<Actor>(name))
    , executor_(*ownActor_)
    , name_(std::move(name))
{
}

SerialQueue::~SerialQueue() = default;

bool SerialQueue::Admission::await_ready()
{
    if (queue.held_)
        return false;
    queue.held_ = true;
    return true;
}

void SerialQueue::Admission::await_suspend(std::coroutine_handle<> waiter)
{
    queue.waiters_.push_back(waiter);
}

SerialQueue::Turn::~Turn()
{
    if (queue.waiters_.empty()) {
        queue.held_ = false;
        return;
    }
    // The queue stays held and passes to the next job, which starts on a later turn of the
    // executor's loop rather than inside this one.
    const auto next = queue.waiters_.front();
    queue.waiters_.pop_front();
    queue.executor_.post([next] { next.resume(); });
}

void SerialQueue::enqueue(std::function<QCoro::Task<void>()> job)
{
    ++pending_;
    executor_.post([this, job = std::move(job)]() mutable { detach(runQueued(std::move(job)), "SerialQueue"); });
}

QCoro::Task<void> SerialQueue::runQueued(std::function<QCoro::Task<void>()> job)
{
    const Pending done(*this);
    co_await Admission{*this};
    const Turn turn(*this);
    try {
        co_await job();
    } catch (...) {
        log::error("SerialQueue", name_ + QStringLiteral(": job failed: ") + describe(std::current_exception()));
    }
}

bool QueueBarrier::raise()
{
    bool raised = false;
    actor_.runBlocking([&] {
        if (isRaised_)
            return;
        isRaised_ = true;
        raised = true;
    });
    return raised;
}

void QueueBarrier::lower()
{
    actor_.runBlocking([&] { isRaised_ = false; });
}

} // namespace vx
