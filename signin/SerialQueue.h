#pragma once

#include "core/runtime/Actor.h"

#include <QCoroTask>

#include <coroutine>
#include <deque>
#include <functional>

namespace vx {

// A serial queue for asynchronous jobs: each job runs on the queue's actor and holds the
// queue until it has finished, its own waits (network, keyring) included; the next job
// starts only then, in submission order. Callers resume on their own executor.
class SerialQueue {
public:
    explicit SerialQueue(QString name);
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    QString name() const { return actor_.name(); }

    template <typename T>
    QCoro::Task<T> run(std::function<QCoro::Task<T>()> job)
    {
        // `job` lives in this frame until the work on the actor is over.
        co_return co_await actor_.run([this, &job]() -> QCoro::Task<T> {
            co_await Admission{*this};
            const Turn turn(*this);
            co_return co_await job();
        });
    }

private:
    // Waits (on the actor) until the queue is free, then holds it.
    struct Admission {
        SerialQueue& queue;
        bool await_ready();
        void await_suspend(std::coroutine_handle<> waiter);
        void await_resume() const noexcept {}
    };
    // Hands the queue to the next waiter, or frees it, when the job ends.
    struct Turn {
        SerialQueue& queue;
        explicit Turn(SerialQueue& owner) : queue(owner) {}
        ~Turn();
    };

    Actor actor_;
    // Touched only on the actor.
    bool busy_ = false;
    std::deque<std::coroutine_handle<>> waiters_;
};

} // namespace vx
