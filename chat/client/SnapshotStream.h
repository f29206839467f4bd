#pragma once

// The snapshots of one streamed answer, handed from the reader to one consumer. The channel
// keeps only the newest undelivered snapshot: the reader never waits for the consumer, and a
// slow consumer skips intermediate snapshots (each is the whole message so far).

#include "api/schemas/ChatMessageTypes.h"
#include "core/runtime/Executor.h"

#include <QCoroTask>

#include <atomic>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace vx {

// Shared by the reader (any thread) and the consumer (the thread that awaits next()).
class SnapshotChannel {
public:
    // Replaces an undelivered snapshot. Ignored once the channel has finished.
    void yield(API::ChatMessage snapshot);
    // Ends the stream: normally with no failure, else with it (a MessageStreamError). An
    // undelivered snapshot is still delivered first. Only the first call counts.
    void finish(std::exception_ptr failure = nullptr);
    bool isFinished() const;
    // How the stream ended: null while running or after a normal end.
    std::exception_ptr failure() const;

    // Set when the consumer has gone; the reader checks it before each event.
    bool isCancelled() const noexcept { return cancelled_.load(); }
    void cancel();

    // Snapshots yielded so far (for measurements and tests).
    std::size_t yieldedCount() const noexcept { return yielded_.load(); }

private:
    friend class SnapshotStream;
    struct Waiter;
    bool readyLocked() const { return latest_.has_value() || finished_; }
    void wake(std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex_;
    std::optional<API::ChatMessage> latest_;
    bool finished_ = false;
    std::exception_ptr failure_;
    std::coroutine_handle<> waiter_;
    Executor* waiterExecutor_ = nullptr;
    std::atomic<bool> cancelled_ = false;
    std::atomic<std::size_t> yielded_ = 0;
};

// The consumer's end: an asynchronous sequence of snapshots of the assistant's message that
// fails only with MessageStreamError. Dropping it (or calling cancel()) tells the reader that
// the consumer has gone; the reader then stops at its next event.
class SnapshotStream {
public:
    explicit SnapshotStream(std::shared_ptr<SnapshotChannel> channel) : channel_(std::move(channel)) {}
    SnapshotStream(SnapshotStream&&) noexcept = default;
    SnapshotStream& operator=(SnapshotStream&&) noexcept = default;
    SnapshotStream(const SnapshotStream&) = delete;
    SnapshotStream& operator=(const SnapshotStream&) = delete;
    ~SnapshotStream();

    // The newest snapshot not yet delivered; nothing at the normal end. Throws the stream's
    // MessageStreamError once the undelivered snapshot (if any) has been taken. Resumes on the
    // thread it was called from, which must have an executor.
    QCoro::Task<std::optional<API::ChatMessage>> next();

    void cancel();

    // The channel behind the stream, for measurements and tests.
    const std::shared_ptr<SnapshotChannel>& channel() const { return channel_; }

private:
    std::shared_ptr<SnapshotChannel> channel_;
};

} // namespace vx
