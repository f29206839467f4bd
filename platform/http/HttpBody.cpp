#include "platform/http/HttpBody.h"

#include "core/runtime/Executor.h"

#include <coroutine>
#include <deque>
#include <mutex>

namespace vx::http {

struct Body::State {
    mutable std::mutex mutex;
    std::optional<qint64> length;
    std::deque<QByteArray> pieces;
    qint64 pending = 0;
    bool finished = false;
    bool cancelled = false;
    std::exception_ptr error;
    std::function<void()> onCancel;
    // A reader suspended until something arrives, and where to resume it.
    std::coroutine_handle<> waiter;
    Executor* waiterExecutor = nullptr;

    // Call without the lock held.
    static void wake(std::coroutine_handle<> handle, Executor* executor)
    {
        if (!handle)
            return;
        if (executor)
            executor->post([handle] { handle.resume(); });
        else
            handle.resume();
    }

    void push(QByteArray bytes)
    {
        std::coroutine_handle<> handle;
        Executor* executor = nullptr;
        {
            std::lock_guard lock(mutex);
            if (finished || cancelled || bytes.isEmpty())
                return;
            pending += bytes.size();
            pieces.push_back(std::move(bytes));
            handle = std::exchange(waiter, {});
            executor = waiterExecutor;
        }
        wake(handle, executor);
    }

    void end(std::exception_ptr failure)
    {
        std::coroutine_handle<> handle;
        Executor* executor = nullptr;
        {
            std::lock_guard lock(mutex);
            if (finished)
                return;
            finished = true;
            error = failure;
            handle = std::exchange(waiter, {});
            executor = waiterExecutor;
        }
        wake(handle, executor);
    }
};

// Held only by the copies of a Body: when the last one goes, the reader is gone.
struct Body::Handle {
    explicit Handle(std::shared_ptr<State> s) : state(std::move(s)) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    std::shared_ptr<State> state;

    ~Handle()
    {
        std::function<void()> onCancel;
        {
            std::lock_guard lock(state->mutex);
            if (state->finished && state->pieces.empty())
                return;
            state->cancelled = true;
            state->pieces.clear();
            state->pending = 0;
            onCancel = std::move(state->onCancel);
        }
        if (onCancel)
            onCancel();
    }
};

Body Body::fromBytes(QByteArray bytes)
{
    auto state = std::make_shared<State>();
    state->length = bytes.size();
    if (!bytes.isEmpty()) {
        state->pending = bytes.size();
        state->pieces.push_back(std::move(bytes));
    }
    state->finished = true;
    return Body(std::make_shared<Handle>(std::move(state)));
}

std::pair<Body, std::shared_ptr<BodyWriter>> Body::makeStream(std::optional<qint64> length)
{
    auto state = std::make_shared<State>();
    state->length = length;
    auto writer = std::make_shared<BodyWriter>(state);
    return {Body(std::make_shared<Handle>(std::move(state))), std::move(writer)};
}

std::optional<qint64> Body::length() const
{
    std::lock_guard lock(handle_->state->mutex);
    return handle_->state->length;
}

QCoro::Task<std::optional<QByteArray>> Body::next() const
{
    // Keep the stream alive while this read is in flight.
    const std::shared_ptr<Handle> handle = handle_;
    State& state = *handle->state;

    struct Arrival {
        State& state;
        bool await_ready()
        {
            std::lock_guard lock(state.mutex);
            return !state.pieces.empty() || state.finished;
        }
        bool await_suspend(std::coroutine_handle<> waiting)
        {
            std::lock_guard lock(state.mutex);
            if (!state.pieces.empty() || state.finished)
                return false;
            Q_ASSERT_X(!state.waiter, "Body::next", "a body has one reader at a time");
            state.waiter = waiting;
            state.waiterExecutor = Executor::current();
            return true;
        }
        void await_resume() const noexcept {}
    };

    Arrival arrival{state};
    co_await arrival;
    std::lock_guard lock(state.mutex);
    if (!state.pieces.empty()) {
        QByteArray bytes = std::move(state.pieces.front());
        state.pieces.pop_front();
        state.pending -= bytes.size();
        co_return std::optional<QByteArray>(std::move(bytes));
    }
    if (state.error)
        std::rethrow_exception(state.error);
    co_return std::nullopt;
}

QCoro::Task<QByteArray> Body::collect() const
{
    QByteArray all;
    while (auto piece = co_await next()) {
        if (all.isEmpty())
            all = std::move(*piece);
        else
            all += *piece;
    }
    co_return all;
}

void BodyWriter::write(QByteArray bytes)
{
    state_->push(std::move(bytes));
}

void BodyWriter::finish()
{
    state_->end(nullptr);
}

void BodyWriter::fail(std::exception_ptr error)
{
    state_->end(error);
}

void BodyWriter::setOnCancel(std::function<void()> onCancel)
{
    bool callNow = false;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->cancelled)
            callNow = true;
        else
            state_->onCancel = onCancel;
    }
    if (callNow && onCancel)
        onCancel();
}

bool BodyWriter::isCancelled() const
{
    std::lock_guard lock(state_->mutex);
    return state_->cancelled;
}

qint64 BodyWriter::pendingBytes() const
{
    std::lock_guard lock(state_->mutex);
    return state_->pending;
}

} // namespace vx::http
