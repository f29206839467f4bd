#include "signin/SerialQueue.h"

namespace vx {

SerialQueue::SerialQueue(QString name)
    : actor_(std::move(name))
{
}

bool SerialQueue::Admission::await_ready()
{
    if (queue.busy_)
        return false;
    queue.busy_ = true;
    return true;
}

void SerialQueue::Admission::await_suspend(std::coroutine_handle<> waiter)
{
    queue.waiters_.push_back(waiter);
}

SerialQueue::Turn::~Turn()
{
    if (queue.waiters_.empty()) {
        queue.busy_ = false;
        return;
    }
    // The queue stays held and passes to the next job, which starts on a later turn of the
    // actor's loop rather than inside this one.
    const auto next = queue.waiters_.front();
    queue.waiters_.pop_front();
    queue.actor_.post([next] { next.resume(); });
}

} // namespace vx
