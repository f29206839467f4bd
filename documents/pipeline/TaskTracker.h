#pragma once

#include "core/runtime/Executor.h"

#include <QCoroTask>

#include <atomic>
#include <functional>
#include <memory>
#include <string_view>

namespace vx {

// The tasks a pipeline service starts and nobody awaits (one per notification, per file, per
// timer tick). It counts them so that the service, when it goes, can wait for them: they use
// its state and its executors until they end. A failure is logged under the service's name.
class TaskTracker {
public:
    explicit TaskTracker(std::string_view typeName) : typeName_(typeName) {}
    TaskTracker(const TaskTracker&) = delete;
    TaskTracker& operator=(const TaskTracker&) = delete;

    // Starts `work` on `executor` at its next turn (never inside this call), from any thread.
    void start(Executor& executor, std::function<QCoro::Task<void>()> work);

    bool isIdle() const { return running_->load() == 0; }
    // Runs the GUI thread's events until every task started here has ended. GUI thread only.
    void waitUntilIdle() const;

private:
    std::string_view typeName_;
    std::shared_ptr<std::atomic<int>> running_ = std::make_shared<std::atomic<int>>(0);
};

} // namespace vx
