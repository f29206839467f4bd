#pragma once

#include "core/runtime/Actor.h"
#include "core/runtime/Async.h"

#include <QCoroTask>
#include <QString>

#include <atomic>
#include <coroutine>
#include <deque>
#include <functional>
#include <memory>

namespace vx {

// Asynchronous jobs that run one after another on an executor: each holds the queue until it
// has finished, its own waits (network, keyring, other applications) included, and the next
// starts only then, in the order the jobs arrived. The queue must outlive its jobs.
class SerialQueue {
public:
    // Jobs run on `executor`, which must outlive the queue.
    SerialQueue(Executor& executor, QString name);
    // Jobs run on an actor of the queue's own, named `name` (e.g. "com.vextaro.Vextaro.x").
    explicit SerialQueue(QString name);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const QString& name() const { return name_; }
    Executor& executor() const { return executor_; }

    // Runs `job` when its turn comes and resumes the caller on its own executor with the
    // result or the failure. The caller must be on the GUI thread or an actor.
    template <typename T>
    QCoro::Task<T> run(std::function<QCoro::Task<T>()> job)
    {
        ++pending_;
        const Pending done(*this);
        // `job` lives in this frame until the work on the executor is over.
        auto work = [this, &job]() -> QCoro::Task<T> {
            co_await Admission{*this};
            const Turn turn(*this);
            co_return co_await job();
        };
        co_return co_await runOn(executor_, std::move(work));
    }

    // Queues a job that nobody waits for, from any thread; a failure is logged and the queue
    // goes on.
    void enqueue(std::function<QCoro::Task<void>()> job);

    // Whether a job runs or waits.
    bool isBusy() const { return pending_.load() > 0; }

private:
    // Waits (on the executor) until the queue is free, then holds it.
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
    struct Pending {
        SerialQueue& queue;
        explicit Pending(SerialQueue& owner) : queue(owner) {}
        ~Pending() { --queue.pending_; }
    };

    QCoro::Task<void> runQueued(std::function<QCoro::Task<void>()> job);

    std::unique_ptr<Actor> ownActor_;
    Executor& executor_;
    const QString name_;
    std::atomic<int> pending_{0};
    // Touched only on the executor.
    bool held_ = false;
    std::deque<std::coroutine_handle<>> waiters_;
};

// A gate that admits one holder at a time (one web sign-in or sign-out).
class Barrier {
public:
    virtual ~Barrier() = default;

    // Takes the gate; false when it was already taken.
    virtual bool raise() = 0;
    virtual void lower() = 0;
};

// A barrier whose flag lives on an actor: raise and lower run there synchronously, so raising
// is an atomic test-and-set. Neither may be called from work already running on that actor.
class QueueBarrier final : public Barrier {
public:
    explicit QueueBarrier(Actor& actor) : actor_(actor) {}

    bool raise() override;
    void lower() override;

private:
    Actor& actor_;
    bool isRaised_ = false; // touched only on the actor
};

} // namespace vx
