#include "core/runtime/SerialQueue.h"

#include "core/runtime/Error.h"

#include "tests/support/TaskResults.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <mutex>
#include <vector>

using namespace vx;

namespace {

// A job that records its start, waits a little (so a later job could overtake it if the queue
// let it) and records its end.
std::function<QCoro::Task<void>()> recordingJob(std::vector<QString>& log, std::mutex& mutex, QString name, int waitMs)
{
    return [&log, &mutex, name, waitMs]() -> QCoro::Task<void> {
        {
            std::lock_guard lock(mutex);
            log.push_back(name + QStringLiteral(" start"));
        }
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(waitMs);
        co_await timer;
        std::lock_guard lock(mutex);
        log.push_back(name + QStringLiteral(" end"));
    };
}

} // namespace

TEST(SerialQueue, JobsRunOneAfterAnotherInArrivalOrderWaitsIncluded)
{
    SerialQueue queue(QStringLiteral("com.vextaro.Vextaro.test.serial"));
    std::vector<QString> log;
    std::mutex mutex;
    queue.enqueue(recordingJob(log, mutex, QStringLiteral("a"), 30));
    queue.enqueue(recordingJob(log, mutex, QStringLiteral("b"), 1));
    vx::test::resultOf(queue.run<void>(recordingJob(log, mutex, QStringLiteral("c"), 1)));
    EXPECT_FALSE(queue.isBusy());
    const std::vector<QString> expected = {QStringLiteral("a start"), QStringLiteral("a end"),   QStringLiteral("b start"),
                                           QStringLiteral("b end"),   QStringLiteral("c start"), QStringLiteral("c end")};
    EXPECT_EQ(log, expected);
}

TEST(SerialQueue, RunGivesBackTheResultOrTheFailureOnTheCallersThread)
{
    SerialQueue queue(QStringLiteral("com.vextaro.Vextaro.test.results"));
    QThread* ranOn = nullptr;
    const int value = vx::test::resultOf(queue.run<int>([&]() -> QCoro::Task<int> {
        ranOn = QThread::currentThread();
        co_return 7;
    }));
    EXPECT_EQ(value, 7);
    EXPECT_NE(ranOn, QThread::currentThread());

    const QString failure = describe(vx::test::failureOf(queue.run<int>([]() -> QCoro::Task<int> {
        throw Error(QStringLiteral("refused"));
        co_return 0;
    })));
    EXPECT_EQ(failure, QStringLiteral("refused"));
}

TEST(SerialQueue, AFailedQueuedJobIsLoggedAndTheQueueGoesOn)
{
    SerialQueue queue(Executor::main(), QStringLiteral("main"));
    bool laterRan = false;
    queue.enqueue([]() -> QCoro::Task<void> {
        throw Error(QStringLiteral("broken"));
        co_return;
    });
    queue.enqueue([&]() -> QCoro::Task<void> {
        laterRan = true;
        co_return;
    });
    EXPECT_TRUE(queue.isBusy());
    EXPECT_TRUE(vx::test::waitUntil([&] { return laterRan && !queue.isBusy(); }));
}
