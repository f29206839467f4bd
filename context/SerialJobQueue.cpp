#include "context/SerialJobQueue.h"

#include "core/runtime/Async.h"
#include "core/runtime/Error.h"
#include "core/runtime/Log.h"

namespace vx {

SerialJobQueue::SerialJobQueue(Executor& executor, QString name)
    : executor_(executor), name_(std::move(name))
{
}

void SerialJobQueue::enqueue(std::function<QCoro::Task<void>()> job)
{
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        if (draining_)
            return;
        draining_ = true;
    }
    executor_.post([this] { detach(drain(), "SerialJobQueue"); });
}

bool SerialJobQueue::isBusy() const
{
    std::lock_guard lock(mutex_);
    return draining_;
}

QCoro::Task<void> SerialJobQueue::drain()
{
    for (;;) {
        std::function<QCoro::Task<void>()> job;
        {
            std::lock_guard lock(mutex_);
            if (jobs_.empty()) {
                draining_ = false;
                co_return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        try {
            co_await job();
        } catch (...) {
            log::error("SerialJobQueue", name_ + QStringLiteral(": job failed: ") + describe(std::current_exception()));
        }
    }
}

} // namespace vx
