#pragma once

#include "core/runtime/Executor.h"

#include <QCoroTask>

#include <deque>
#include <functional>
#include <mutex>

namespace vx {

// Asynchronous jobs that run one after another on an executor: each runs to its end, its
// waits included, before the next one starts, in the order they were queued. A failure is
// logged and the queue goes on. Jobs may be queued from any thread. The queue must outlive
// its jobs.
class SerialJobQueue {
public:
    explicit SerialJobQueue(Executor& executor, QString name);
    SerialJobQueue(const SerialJobQueue&) = delete;
    SerialJobQueue& operator=(const SerialJobQueue&) = delete;

    void enqueue(std::function<QCoro::Task<void>()> job);
    // Whether a job runs or waits.
    bool isBusy() const;
    Executor& executor() const { return executor_; }

private:
    QCoro::Task<void> drain();

    Executor& executor_;
    const QString name_;
    mutable std::mutex mutex_;
    std::deque<std::function<QCoro::Task<void>()>> jobs_;
    bool draining_ = false;
};

} // namespace vx
