// The model pool in virtual time: admission of at most three runs, usage records, idle and
// pressure eviction with their log lines, the shared first load, failed loads, clearing and
// the release of memory.
#include "embeddings/runner/ModelPool.h"

#include "RunnerTestSupport.h"
#include "tests/support/TaskResults.h"
#include "tests/support/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace vx::embeddings {
namespace {

using vx::test::resultOf;

class FakeMemory final : public MemoryControls {
public:
    std::size_t active = 0;
    std::size_t limit = 0;
    QStringList calls;

    std::size_t activeBytes() override { return active; }
    std::size_t memoryLimit() override { return 8ull << 30; }
    std::size_t cacheLimit() override
    {
        calls << QStringLiteral("read limit");
        return limit;
    }
    std::size_t setCacheLimit(std::size_t bytes) override
    {
        calls << QStringLiteral("limit %1").arg(bytes);
        return std::exchange(limit, bytes);
    }
    void clearCache() override
    {
        calls << QStringLiteral("clear");
        // Freed models give their memory back.
        active = active >= (5u << 20) ? active - (5u << 20) : 0;
    }
};

class ModelPoolTest : public ::testing::Test {
protected:
    vx::test::VirtualScheduler clock;
    FakeMemory memory;
    QStringList log;
    QStringList loads;
    std::set<QString> failingLoads;
    Milliseconds loadTime{0};

    std::unique_ptr<ModelPool> makePool()
    {
        ModelPool::Options options;
        options.executor = &Executor::main();
        options.scheduler = &clock;
        options.memory = &memory;
        options.log = [this](const QString& line) { log << line; };
        options.runnerOptions = {&Executor::main(), &clock};
        options.loader = [this](QString id, DownloadProgressHandler) -> QCoro::Task<std::shared_ptr<ModelContainer>> {
            loads << id;
            if (loadTime.count() > 0)
                co_await clock.sleep(loadTime);
            if (failingLoads.count(id))
                throw EmbedderError(QStringLiteral("cannot load ") + id);
            memory.active += 100u << 20;
            co_return std::make_shared<ModelContainer>(std::make_shared<test::RecordingModel>(), test::byteLevelTokenizer());
        };
        return std::make_unique<ModelPool>(std::move(options));
    }

    // Starts a use of `id` that holds its run for `duration` of virtual time.
    QCoro::Task<void> use(ModelPool& pool, QString id, Milliseconds duration, std::vector<TimePoint>* started = nullptr)
    {
        auto work = [this, duration, started](std::shared_ptr<EmbeddingRunner>) -> QCoro::Task<int> {
            if (started)
                started->push_back(clock.now());
            if (duration.count() > 0)
                co_await clock.sleep(duration);
            co_return 1;
        };
        co_await pool.withModel(id, std::move(work));
    }

    void advance(Milliseconds delta)
    {
        clock.advance(delta);
        QCoreApplication::processEvents();
    }

    std::map<QString, qint64> usage(ModelPool& pool)
    {
        std::map<QString, qint64> counts;
        for (const auto& [id, count] : resultOf(pool.usageCounts()))
            counts[id] = count;
        return counts;
    }
};

TEST_F(ModelPoolTest, AtMostThreeRunsAtOnceAndTheFourthStartsWithinAPoll)
{
    auto pool = makePool();
    std::vector<TimePoint> started;
    const TimePoint start = clock.now();
    std::vector<QCoro::Task<void>> runs;
    for (int i = 0; i < 4; ++i)
        runs.push_back(use(*pool, QStringLiteral("acme/m"), Milliseconds(1000), &started));
    advance(Milliseconds(0));
    EXPECT_EQ(started.size(), 3u);
    EXPECT_EQ(loads, QStringList{QStringLiteral("acme/m")}); // one load, shared
    advance(Milliseconds(999));
    EXPECT_EQ(started.size(), 3u);
    advance(Milliseconds(51));
    ASSERT_EQ(started.size(), 4u);
    EXPECT_GE(started[3] - start, Milliseconds(1000));
    EXPECT_LE(started[3] - start, Milliseconds(1050));
    advance(Milliseconds(2000));
    for (auto& run : runs)
        EXPECT_TRUE(run.isReady());
    // The first use leaves 2, each further one adds 1.
    EXPECT_EQ(usage(*pool), (std::map<QString, qint64>{{QStringLiteral("acme/m"), 5}}));
    EXPECT_EQ(resultOf(pool->heldModels()), QStringList{QStringLiteral("acme/m")});
    // Creating the pool capped the cache at a tenth of the memory limit.
    EXPECT_EQ(memory.calls.first(), QStringLiteral("limit %1").arg((8ull << 30) / 10));
}

TEST_F(ModelPoolTest, IdleModelsGoAtTheFirstPassAfterSixtySeconds)
{
    auto pool = makePool();
    resultOf(use(*pool, QStringLiteral("a/old"), Milliseconds(0)));
    advance(Milliseconds(10'000));
    resultOf(use(*pool, QStringLiteral("b/new"), Milliseconds(0)));
    // Passes at 15, 30, 45 and 60 s: "a/old" idle for exactly 60 s at the fourth stays.
    advance(Milliseconds(50'000));
    EXPECT_TRUE(log.isEmpty()) << log.join(QLatin1Char('\n')).toStdString();
    memory.active = 300u << 20;
    advance(Milliseconds(15'000)); // pass at 75 s: "a/old" idle 75 s, "b/new" 65 s
    advance(Milliseconds(300));    // the releases' pauses
    EXPECT_EQ(log,
              (QStringList{
                  QStringLiteral("ModelPool: Found 2 idle models for cleanup: [\"a/old\", \"b/new\"]"),
                  QStringLiteral(
                      "ModelPool: Evicted model a/old - idle timeout (75.0s). Released 15MB active memory. Active: 285MB"),
                  QStringLiteral(
                      "ModelPool: Evicted model b/new - idle timeout (65.0s). Released 15MB active memory. Active: 270MB"),
              }));
    EXPECT_TRUE(resultOf(pool->heldModels()).isEmpty());
    EXPECT_TRUE(usage(*pool).empty());
    // The release: clear, read the limit, limit 0, clear, pause, clear, limit back.
    const QStringList release{QStringLiteral("clear"),   QStringLiteral("read limit"),
                              QStringLiteral("limit 0"), QStringLiteral("clear"),
                              QStringLiteral("clear"),   QStringLiteral("limit %1").arg((8ull << 30) / 10)};
    EXPECT_EQ(memory.calls.mid(1, 6), release);
}

TEST_F(ModelPoolTest, AFifthModelEvictsTheLeastValuableFirst)
{
    auto pool = makePool();
    // "m/busy" is used often; "m/stale" was used once, long ago.
    resultOf(use(*pool, QStringLiteral("m/stale"), Milliseconds(0)));
    advance(Milliseconds(1000));
    for (int i = 0; i < 5; ++i)
        resultOf(use(*pool, QStringLiteral("m/busy"), Milliseconds(0)));
    resultOf(use(*pool, QStringLiteral("m/c"), Milliseconds(0)));
    resultOf(use(*pool, QStringLiteral("m/d"), Milliseconds(0)));
    advance(Milliseconds(2000));
    log.clear();
    auto fifth = use(*pool, QStringLiteral("m/fifth"), Milliseconds(0));
    advance(Milliseconds(200));
    EXPECT_TRUE(fifth.isReady());
    ASSERT_GE(log.size(), 2);
    EXPECT_EQ(log[0], QStringLiteral("ModelPool: Cache size (4) at limit (4). Performing memory pressure cleanup."));
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("ModelPool: Evicted model m/stale - memory pressure (cache size: 4).")))
        << log[1].toStdString();
    QStringList held = resultOf(pool->heldModels());
    EXPECT_EQ(held, (QStringList{QStringLiteral("m/busy"), QStringLiteral("m/c"), QStringLiteral("m/d"),
                                 QStringLiteral("m/fifth")}));
}

TEST_F(ModelPoolTest, ConcurrentFirstUsesShareOneLoadAndAFailedLoadReleasesItsSlot)
{
    auto pool = makePool();
    loadTime = Milliseconds(500);
    std::vector<std::shared_ptr<EmbeddingRunner>> runners;
    auto grab = [&](QString id) -> QCoro::Task<void> {
        auto work = [&runners](std::shared_ptr<EmbeddingRunner> runner) -> QCoro::Task<void> {
            runners.push_back(runner);
            co_return;
        };
        co_await pool->withModel(id, std::move(work));
    };
    auto first = grab(QStringLiteral("a/m"));
    auto second = grab(QStringLiteral("a/m"));
    advance(Milliseconds(600));
    ASSERT_EQ(runners.size(), 2u);
    EXPECT_EQ(runners[0], runners[1]);
    EXPECT_EQ(loads, QStringList{QStringLiteral("a/m")});

    // A failing load: the error comes through unchanged, to every caller sharing it.
    failingLoads.insert(QStringLiteral("b/broken"));
    std::exception_ptr one, two;
    auto failing = [&](std::exception_ptr& out) -> QCoro::Task<void> {
        try {
            co_await grab(QStringLiteral("b/broken"));
        } catch (...) {
            out = std::current_exception();
        }
    };
    auto x = failing(one);
    auto y = failing(two);
    advance(Milliseconds(600));
    ASSERT_TRUE(one && two);
    EXPECT_EQ(describe(one), QStringLiteral("cannot load b/broken"));
    EXPECT_EQ(describe(two), QStringLiteral("cannot load b/broken"));
    // Their slots are free again: three runs are admitted at once.
    std::vector<TimePoint> started;
    std::vector<QCoro::Task<void>> runs;
    for (int i = 0; i < 3; ++i)
        runs.push_back(use(*pool, QStringLiteral("a/m"), Milliseconds(100), &started));
    advance(Milliseconds(0));
    EXPECT_EQ(started.size(), 3u);
    advance(Milliseconds(200));
    // The failed id keeps its usage record, so the maintenance pass later evicts it.
    EXPECT_TRUE(usage(*pool).count(QStringLiteral("b/broken")));
    log.clear();
    advance(Milliseconds(75'000));
    advance(Milliseconds(300));
    EXPECT_TRUE(log.filter(QStringLiteral("ModelPool: Evicted model b/broken - idle timeout")).size() == 1)
        << log.join('\n').toStdString();
}

TEST_F(ModelPoolTest, ARunningModelIsNotEvictedAndClearingReleasesInTheBackground)
{
    auto pool = makePool();
    resultOf(use(*pool, QStringLiteral("a/first"), Milliseconds(0)));
    advance(Milliseconds(1000));
    resultOf(use(*pool, QStringLiteral("b/second"), Milliseconds(0)));
    // Both idle at the pass at 75 s; while "a/first" is being evicted, "b/second" starts a run.
    advance(Milliseconds(74'000));
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0], QStringLiteral("ModelPool: Found 2 idle models for cleanup: [\"a/first\", \"b/second\"]"));
    auto running = use(*pool, QStringLiteral("b/second"), Milliseconds(10'000));
    advance(Milliseconds(100));
    ASSERT_EQ(log.size(), 3);
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("ModelPool: Evicted model a/first - idle timeout (75.0s).")));
    EXPECT_EQ(log[2], QStringLiteral("ModelPool: Skipping eviction of b/second - currently running"));
    EXPECT_EQ(resultOf(pool->heldModels()), QStringList{QStringLiteral("b/second")});

    // Clearing: the initiated line at once, the cleared line after the release's pause; the
    // running work goes on with its runner.
    log.clear();
    memory.active = 200u << 20;
    resultOf(pool->clearCache());
    EXPECT_EQ(log, QStringList{QStringLiteral("ModelPool: Cache clearing initiated for 1 models")});
    advance(Milliseconds(100));
    EXPECT_EQ(log.last(), QStringLiteral("ModelPool: Cache cleared (1 models). Released 15MB active memory. Active: 185MB"));
    EXPECT_TRUE(resultOf(pool->heldModels()).isEmpty());
    EXPECT_TRUE(usage(*pool).empty());
    advance(Milliseconds(10'000));
    EXPECT_TRUE(running.isReady());

    // unload and the runner store.
    auto runner = std::make_shared<EmbeddingRunner>(
        std::make_shared<ModelContainer>(std::make_shared<test::RecordingModel>(), test::byteLevelTokenizer()));
    resultOf(pool->storeRunner(runner, QStringLiteral("c/stored")));
    EXPECT_EQ(resultOf(pool->cachedRunner(QStringLiteral("c/stored"))), runner);
    resultOf(pool->unload(QStringLiteral("c/stored")));
    EXPECT_EQ(resultOf(pool->cachedRunner(QStringLiteral("c/stored"))), nullptr);
}

} // namespace
} // namespace vx::embeddings
