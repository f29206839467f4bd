#include "core/runtime/ThreadPool.h"

#include "core/runtime/Actor.h"
#include "core/runtime/Error.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <memory>
#include <semaphore>

using namespace vx;

TEST(ThreadPool, RunsTheWorkOffTheCallerAndResumesItOnItsOwnThread)
{
    QThread* ranOn = nullptr;
    QThread* resumedOn = nullptr;
    const int result = QCoro::waitFor([&]() -> QCoro::Task<int> {
        auto work = [&] {
            ranOn = QThread::currentThread();
            return 41;
        };
        const int value = co_await runInPool(std::move(work));
        resumedOn = QThread::currentThread();
        co_return value + 1;
    }());
    EXPECT_EQ(result, 42);
    EXPECT_NE(ranOn, nullptr);
    EXPECT_NE(ranOn, QThread::currentThread());
    EXPECT_EQ(resumedOn, QThread::currentThread());

    // From an actor, the caller comes back to the actor.
    Actor actor(QStringLiteral("com.vextaro.Vextaro.test"));
    bool backOnActor = false;
    QCoro::waitFor(actor.run([&]() -> QCoro::Task<void> {
        auto work = [] { return QThread::currentThread(); };
        QThread* pool = co_await runInPool(std::move(work));
        backOnActor = actor.isCurrent() && pool != QThread::currentThread();
    }));
    EXPECT_TRUE(backOnActor);
}

TEST(ThreadPool, AnExceptionOfTheWorkReachesTheCaller)
{
    QString message;
    bool caughtOnCaller = false;
    QCoro::waitFor([&]() -> QCoro::Task<void> {
        auto work = []() -> void { throw Error(QStringLiteral("unreadable")); };
        try {
            co_await runInPool(std::move(work));
        } catch (const Error& error) {
            message = error.localizedDescription();
            caughtOnCaller = QThread::currentThread() == QCoreApplication::instance()->thread();
        }
    }());
    EXPECT_EQ(message, QStringLiteral("unreadable"));
    EXPECT_TRUE(caughtOnCaller);
}

namespace {

// An owner of pool work that may be destroyed while the work runs.
class Caller : public QObject {
public:
    std::vector<int> results;

    QCoro::Task<void> load(std::binary_semaphore& started, std::binary_semaphore& release, bool& finished)
    {
        QPointer<Caller> self(this);
        auto payload = std::make_shared<std::vector<int>>(1000, 7);
        auto work = [&started, &release, payload] {
            started.release();
            release.acquire();
            return *payload;
        };
        std::vector<int> loaded = co_await runInPool(std::move(work));
        finished = true;
        if (!self)
            co_return;
        results = std::move(loaded);
    }
};

} // namespace

TEST(ThreadPool, ACallerDestroyedBeforeTheWorkEndsIsNotTouched)
{
    std::binary_semaphore started(0);
    std::binary_semaphore release(0);
    bool finished = false;
    auto* caller = new Caller;
    {
        // Nobody keeps the task: it runs to its end on its own.
        QCoro::Task<void> dropped = caller->load(started, release, finished);
    }
    started.acquire();
    delete caller;
    release.release();
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_TRUE(finished);
}
