#include "documents/pipeline/TaskTracker.h"

#include "core/runtime/Async.h"

#include <QCoreApplication>
#include <QThread>

namespace vx {

namespace {

QCoro::Task<void> runTracked(std::function<QCoro::Task<void>()> work, std::shared_ptr<std::atomic<int>> running)
{
    struct Done {
        std::shared_ptr<std::atomic<int>> running;
        ~Done() { --*running; }
    } done{std::move(running)};
    co_await work();
}

} // namespace

void TaskTracker::start(Executor& executor, std::function<QCoro::Task<void>()> work)
{
    ++*running_;
    executor.post([running = running_, work = std::move(work), name = typeName_]() mutable {
        detach(runTracked(std::move(work), std::move(running)), name);
    });
}

void TaskTracker::waitUntilIdle() const
{
    Q_ASSERT(Executor::main().isCurrent());
    while (!isIdle()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!isIdle())
            QThread::usleep(200);
    }
}

} // namespace vx
