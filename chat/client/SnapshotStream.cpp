#include "chat/client/SnapshotStream.h"

namespace vx {

struct SnapshotChannel::Waiter {
    SnapshotChannel& channel;

    bool await_ready() const
    {
        std::lock_guard lock(channel.mutex_);
        return channel.readyLocked();
    }
    bool await_suspend(std::coroutine_handle<> handle)
    {
        std::lock_guard lock(channel.mutex_);
        if (channel.readyLocked())
            return false;
        channel.waiter_ = handle;
        channel.waiterExecutor_ = Executor::current();
        if (!channel.waiterExecutor_)
            channel.waiterExecutor_ = &Executor::main();
        return true;
    }
    void await_resume() const noexcept {}
};

void SnapshotChannel::wake(std::unique_lock<std::mutex>& lock)
{
    auto handle = std::exchange(waiter_, nullptr);
    Executor* executor = std::exchange(waiterExecutor_, nullptr);
    lock.unlock();
    if (handle)
        executor->post([handle] { handle.resume(); });
}

void SnapshotChannel::yield(API::ChatMessage snapshot)
{
    std::unique_lock lock(mutex_);
    if (finished_)
        return;
    latest_ = std::move(snapshot);
    ++yielded_;
    wake(lock);
}

void SnapshotChannel::finish(std::exception_ptr failure)
{
    std::unique_lock lock(mutex_);
    if (finished_)
        return;
    finished_ = true;
    failure_ = std::move(failure);
    wake(lock);
}

bool SnapshotChannel::isFinished() const
{
    std::lock_guard lock(mutex_);
    return finished_;
}

std::exception_ptr SnapshotChannel::failure() const
{
    std::lock_guard lock(mutex_);
    return failure_;
}

void SnapshotChannel::cancel()
{
    cancelled_ = true;
    std::lock_guard lock(mutex_);
    // A consumer that cancels no longer waits.
    waiter_ = nullptr;
    waiterExecutor_ = nullptr;
}

SnapshotStream::~SnapshotStream()
{
    cancel();
}

void SnapshotStream::cancel()
{
    if (channel_)
        channel_->cancel();
}

QCoro::Task<std::optional<API::ChatMessage>> SnapshotStream::next()
{
    auto channel = channel_;
    if (!channel)
        co_return std::nullopt;
    SnapshotChannel::Waiter waiter{*channel};
    co_await waiter;
    std::lock_guard lock(channel->mutex_);
    if (channel->latest_) {
        std::optional<API::ChatMessage> snapshot = std::move(channel->latest_);
        channel->latest_.reset();
        co_return snapshot;
    }
    if (channel->failure_)
        std::rethrow_exception(channel->failure_);
    co_return std::nullopt;
}

} // namespace vx
