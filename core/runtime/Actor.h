#pragma once

#include "core/runtime/Async.h"
#include "core/runtime/Executor.h"

#include <atomic>
#include <future>
#include <thread>

class QObject;
class QThread;

namespace vx {

// A serial executor on a thread of its own: the home of an actor's state. Hop onto it with
// `co_await actor.run(...)` (or resumeOn) and every access to that state is serialised.
// An Actor lives as long as the service that owns it; jobs still queued when it is
// destroyed are dropped, and its destructor returns once the thread has ended completely,
// the libraries' per-thread cleanup included.
class Actor final : public Executor {
public:
    // The name becomes the thread's name, e.g. "com.vextaro.Vextaro.traversal".
    explicit Actor(QString name);
    ~Actor() override;
    Actor(const Actor&) = delete;
    Actor& operator=(const Actor&) = delete;

    void post(std::function<void()> job) override;
    bool isCurrent() const override;
    QString name() const override;

    // Runs `work` on this actor, then resumes the caller where it was.
    template <typename F>
    QCoro::Task<detail::RunResult<F>> run(F work)
    {
        return runOn(*this, std::move(work));
    }

    // Runs a plain callable on this actor and blocks the caller until it returns (inline when
    // already on this actor). For the few places that must finish synchronously; never call
    // it from a job that this actor's work waits for.
    void runBlocking(const std::function<void()>& work);

private:
    void loop(std::promise<void>& started);

    const QString name_;
    QThread* qthread_ = nullptr; // Qt's handle on the thread
    QObject* context_ = nullptr; // lives on the thread, for as long as its event loop runs
    std::atomic<bool> stopping_{false};
    std::thread::id threadId_;
    std::thread thread_;
};

} // namespace vx
