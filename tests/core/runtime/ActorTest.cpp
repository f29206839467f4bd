#include "core/runtime/Actor.h"
#include "core/runtime/Error.h"
#include "core/runtime/Log.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QThread>

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <memory>
#include <vector>

using namespace vx;

namespace {

QCoro::Task<int> hopAndAdd(Actor& actor, QThread*& seenOnActor, QThread*& seenAfter)
{
    const int value = co_await actor.run([&] {
        seenOnActor = QThread::currentThread();
        return 40;
    });
    seenAfter = QThread::currentThread();
    co_return value + 2;
}

// What a thread leaves for its end: libraries free their per-thread state from a C++
// thread_local's destructor or from a thread-specific data key's (OpenSSL does the latter).
struct ThreadEndMark {
    std::atomic<bool>* ended = nullptr;
    ~ThreadEndMark()
    {
        if (ended)
            ended->store(true);
    }
};

thread_local ThreadEndMark threadLocalMark;

void markThreadLocal(std::atomic<bool>& ended)
{
    threadLocalMark.ended = &ended;
}

void markThreadSpecific(std::atomic<bool>& ended)
{
    static const pthread_key_t key = [] {
        pthread_key_t made;
        pthread_key_create(&made, [](void* value) { static_cast<std::atomic<bool>*>(value)->store(true); });
        return made;
    }();
    pthread_setspecific(key, &ended);
}

// Makes the calling thread (an actor's) give way to the test's thread: both on `cpu`, this one
// at idle priority. Whatever this thread still has to do after waking the test's thread waits
// until that thread sleeps again.
void giveWayTo(const cpu_set_t& cpu)
{
    pthread_setaffinity_np(pthread_self(), sizeof cpu, &cpu);
    sched_param idle{};
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);
}

} // namespace

TEST(Actor, RunsWorkOnItsThreadAndResumesTheCallerOnMain)
{
    Actor actor(QStringLiteral("com.vextaro.Vextaro.test"));
    QThread* onActor = nullptr;
    QThread* after = nullptr;
    const int result = QCoro::waitFor(hopAndAdd(actor, onActor, after));

    EXPECT_EQ(result, 42);
    ASSERT_NE(onActor, nullptr);
    EXPECT_NE(onActor, QThread::currentThread());
    EXPECT_EQ(onActor->objectName(), QStringLiteral("com.vextaro.Vextaro.test"));
    EXPECT_EQ(after, QThread::currentThread());
}

TEST(Actor, ExceptionsReachTheCallerAfterTheHopBack)
{
    Actor actor(QStringLiteral("failing"));
    QThread* caughtOn = nullptr;
    QString message;
    QCoro::waitFor([&]() -> QCoro::Task<void> {
        try {
            co_await actor.run([]() -> int { throw Error(QStringLiteral("boom")); });
        } catch (const Error& error) {
            caughtOn = QThread::currentThread();
            message = error.localizedDescription();
        }
    }());
    EXPECT_EQ(caughtOn, QThread::currentThread());
    EXPECT_EQ(message, QStringLiteral("boom"));
}

TEST(Actor, AwaitsCoroutinesOnTheActorAndKnowsItIsCurrent)
{
    Actor actor(QStringLiteral("nested"));
    Actor other(QStringLiteral("other"));
    bool currentInside = false;
    bool otherCurrentInside = true;
    Executor* executorInside = nullptr;
    const QString text = QCoro::waitFor(actor.run([&]() -> QCoro::Task<QString> {
        currentInside = actor.isCurrent();
        otherCurrentInside = other.isCurrent();
        executorInside = Executor::current();
        // A hop from one actor to another comes back to the first.
        const int n = co_await other.run([] { return 7; });
        co_return QStringLiteral("%1 %2").arg(n).arg(actor.isCurrent());
    }));
    EXPECT_TRUE(currentInside);
    EXPECT_FALSE(otherCurrentInside);
    EXPECT_EQ(executorInside, &actor);
    EXPECT_EQ(text, QStringLiteral("7 1"));
    EXPECT_EQ(Executor::current(), &Executor::main());
}

TEST(Actor, RunsPostedJobsOneAtATimeInOrder)
{
    Actor actor(QStringLiteral("serial"));
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<int> overlaps{0};
    for (int i = 0; i < 200; ++i) {
        actor.post([&, i] {
            if (running.fetch_add(1) != 0)
                ++overlaps;
            order.push_back(i);
            running.fetch_sub(1);
        });
    }
    actor.runBlocking([] {});
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(order[size_t(i)], i);
    EXPECT_EQ(overlaps.load(), 0);
}

TEST(Actor, RunBlockingRethrowsAndRunsInlineOnItsOwnThread)
{
    Actor actor(QStringLiteral("blocking"));
    EXPECT_THROW(actor.runBlocking([] { throw Error(QStringLiteral("x")); }), Error);
    bool inlineRan = false;
    actor.runBlocking([&] { actor.runBlocking([&] { inlineRan = true; }); });
    EXPECT_TRUE(inlineRan);
}

// Once destroyed, nothing of the actor's thread runs any more, its per-thread cleanup included:
// an actor destroyed during exit must not leave that cleanup racing the exit handlers that
// free what it uses.
TEST(Actor, ItsThreadHasEndedWhenItIsDestroyed)
{
    const struct {
        const char* name;
        void (*mark)(std::atomic<bool>&);
    } cases[] = {
        {"thread_local destructor", markThreadLocal},
        {"thread-specific data destructor", markThreadSpecific},
    };
    // The test's thread runs on one CPU, the actor's thread too at lower priority: when the
    // destructor returns early, the check below runs before the thread's cleanup.
    cpu_set_t before;
    pthread_getaffinity_np(pthread_self(), sizeof before, &before);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    pthread_setaffinity_np(pthread_self(), sizeof one, &one);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> ended{false};
        auto actor = std::make_unique<Actor>(QStringLiteral("ending"));
        actor->runBlocking([&] {
            c.mark(ended);
            giveWayTo(one);
        });
        actor.reset();
        EXPECT_TRUE(ended.load());
    }
    pthread_setaffinity_np(pthread_self(), sizeof before, &before);
}

TEST(Detach, LogsAFailureInsteadOfLosingIt)
{
    std::vector<QString> lines;
    log::setSink([&](const QString& line) { lines.push_back(line); });
    detach(
        []() -> QCoro::Task<void> {
            throw Error(QStringLiteral("lost"));
            co_return;
        }(),
        "Uploader");
    log::setSink({});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], QStringLiteral("[ERROR] Uploader: task failed: lost"));
}
