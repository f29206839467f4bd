#include "embeddings/runner/ModelPool.h"

#include "embeddings/array/Array.h"
#include "embeddings/loading/ModelContainer.h"
#include "core/config/BundleIdentifier.h"
#include "core/runtime/Actor.h"
#include "core/runtime/Scheduler.h"

#include <malloc.h>
#include <mutex>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <coroutine>
#include <map>
#include <set>
#include <vector>

namespace vx::embeddings {

namespace {

class SystemMemoryControls final : public MemoryControls {
public:
    std::size_t activeBytes() override { return memoryStatistics().activeBytes; }
    std::size_t memoryLimit() override
    {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGESIZE);
        return pages > 0 && pageSize > 0 ? std::size_t(pages) * std::size_t(pageSize) : 0;
    }
    std::size_t cacheLimit() override { return embeddings::cacheLimit(); }
    std::size_t setCacheLimit(std::size_t bytes) override { return embeddings::setCacheLimit(bytes); }
    // The array layer's cache of freed blocks, then the allocator's own free lists, back to the
    // system.
    void clearCache() override
    {
        embeddings::clearCache();
        malloc_trim(0);
    }
};

void systemLog(const QString& line)
{
    syslog(LOG_NOTICE, "%s", line.toUtf8().constData());
}

QString megabytes(qint64 bytes)
{
    return QString::number(bytes / 1048576) + QStringLiteral("MB");
}

constexpr double maxIdleTime = 60.0;
constexpr Milliseconds memoryCheckInterval{15000};
constexpr int maxCacheSize = 4;
constexpr int maxConcurrentInferences = 3;

struct ModelUsageInfo {
    TimePoint lastUsedTime;
    qint64 usageCount = 0;
    TimePoint loadTime;
};

// One load that later callers for the same id wait for instead of loading again.
struct SharedLoad {
    bool done = false;
    std::shared_ptr<EmbeddingRunner> runner;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;
};

struct LoadArrival {
    std::shared_ptr<SharedLoad> load;
    bool await_ready() const { return load->done; }
    void await_suspend(std::coroutine_handle<> waiter) { load->waiters.push_back(waiter); }
    void await_resume() const {}
};

double seconds(TimePoint later, TimePoint earlier)
{
    return std::chrono::duration<double>(later - earlier).count();
}

} // namespace

ModelPoolError ModelPoolError::modelNotFoundLocally(const QString& id)
{
    return ModelPoolError(
        Case::modelNotFoundLocally,
        QStringLiteral("Model '%1' not found locally. ModelPool only works with locally available models.").arg(id));
}

ModelPoolError ModelPoolError::failedToLoadModel(const QString& id, const std::exception_ptr& underlying)
{
    return ModelPoolError(Case::failedToLoadModel,
                          QStringLiteral("Failed to load model '%1': %2").arg(id, describe(underlying)));
}

MemoryControls& MemoryControls::system()
{
    static SystemMemoryControls controls;
    return controls;
}

struct ModelPool::State {
    Executor* executor = nullptr;
    Scheduler* scheduler = nullptr;
    Loader loader;
    MemoryControls* memory = nullptr;
    std::function<void(const QString&)> log;
    EmbeddingRunner::Options runnerOptions;

    // Touched only on the executor.
    bool maintenanceStarted = false;
    bool stopped = false;
    TimerHandle maintenanceTimer;
    int runningInferences = 0;
    std::set<QString> runningModels;
    std::map<QString, std::shared_ptr<EmbeddingRunner>> embeddingRunnerCache;
    std::map<QString, ModelUsageInfo> modelUsageInfo;
    std::map<QString, std::shared_ptr<SharedLoad>> loads;

    // Read from any thread.
    mutable std::mutex statusMutex;
    std::map<QString, ModelLoadStatus> loadStatuses;
    void updateStatus(const QString& id, const std::function<void(ModelLoadStatus&)>& change)
    {
        std::lock_guard lock(statusMutex);
        change(loadStatuses[id]);
    }

    TimePoint now() const { return scheduler->now(); }
};

namespace {

using State = ModelPool::State;

QCoro::Task<void> releaseMemory(std::shared_ptr<State> state)
{
    state->memory->clearCache();
    const std::size_t limit = state->memory->cacheLimit();
    state->memory->setCacheLimit(0);
    state->memory->clearCache();
    co_await state->scheduler->sleep(Milliseconds(100));
    state->memory->clearCache();
    state->memory->setCacheLimit(limit);
}

QCoro::Task<void> evictModel(std::shared_ptr<State> state, QString id, QString reason)
{
    if (state->runningModels.count(id)) {
        state->log(QStringLiteral("ModelPool: Skipping eviction of %1 - currently running").arg(id));
        co_return;
    }
    const auto before = qint64(state->memory->activeBytes());
    state->embeddingRunnerCache.erase(id);
    state->modelUsageInfo.erase(id);
    co_await releaseMemory(state);
    const auto after = qint64(state->memory->activeBytes());
    state->log(QStringLiteral("ModelPool: Evicted model %1 - %2. Released %3 active memory. Active: %4")
                   .arg(id, reason, megabytes(before - after), megabytes(after)));
}

std::vector<std::pair<QString, double>> idleModelCandidates(const State& state)
{
    std::vector<std::pair<QString, double>> candidates;
    const TimePoint now = state.now();
    for (const auto& [id, info] : state.modelUsageInfo) {
        if (state.runningModels.count(id))
            continue;
        const double idle = seconds(now, info.lastUsedTime);
        if (idle > maxIdleTime)
            candidates.emplace_back(id, idle);
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return candidates;
}

std::vector<std::pair<QString, double>> pressureEvictionCandidates(const State& state)
{
    std::vector<std::pair<QString, double>> candidates;
    const TimePoint now = state.now();
    for (const auto& [id, info] : state.modelUsageInfo) {
        if (state.runningModels.count(id))
            continue;
        const double idle = seconds(now, info.lastUsedTime);
        const double age = seconds(now, info.loadTime);
        const double rate = double(info.usageCount) / age;
        candidates.emplace_back(id, idle / 60.0 + age / 3600.0 + (-100.0 * rate));
    }
    // A record made this very instant scores NaN or -inf: it sorts last.
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        if (std::isnan(a.second) || std::isnan(b.second))
            return !std::isnan(a.second) && std::isnan(b.second);
        return a.second > b.second;
    });
    return candidates;
}

QCoro::Task<void> cleanupIdleModels(std::shared_ptr<State> state)
{
    const auto candidates = idleModelCandidates(*state);
    if (candidates.empty())
        co_return;
    QStringList quoted;
    for (const auto& [id, idle] : candidates)
        quoted << QLatin1Char('"') + id + QLatin1Char('"');
    state->log(QStringLiteral("ModelPool: Found %1 idle models for cleanup: [%2]")
                   .arg(candidates.size())
                   .arg(quoted.join(QStringLiteral(", "))));
    for (const auto& [id, idle] : candidates)
        co_await evictModel(state, id, QString::asprintf("idle timeout (%.1fs)", idle));
}

QCoro::Task<void> checkMemoryPressure(std::shared_ptr<State> state)
{
    const auto held = qint64(state->embeddingRunnerCache.size());
    if (held < maxCacheSize)
        co_return;
    state->log(QStringLiteral("ModelPool: Cache size (%1) at limit (%2). Performing memory pressure cleanup.")
                   .arg(held)
                   .arg(maxCacheSize));
    const auto candidates = pressureEvictionCandidates(*state);
    if (!candidates.empty())
        co_await evictModel(state, candidates.front().first, QStringLiteral("memory pressure (cache size: %1)").arg(held));
}

void scheduleMaintenance(const std::shared_ptr<State>& state);

QCoro::Task<void> maintenancePass(std::shared_ptr<State> state)
{
    co_await cleanupIdleModels(state);
    if (!state->stopped)
        scheduleMaintenance(state);
}

// The next pass 15 s after the last one ended. The timer holds the pool weakly.
void scheduleMaintenance(const std::shared_ptr<State>& state)
{
    std::weak_ptr<State> weak = state;
    state->maintenanceTimer = state->scheduler->schedule(memoryCheckInterval, [weak] {
        if (auto alive = weak.lock(); alive && !alive->stopped)
            detach(maintenancePass(alive), "ModelPool");
    });
}

} // namespace

ModelPool& ModelPool::shared()
{
    // Never destroyed: work may still run on its actor while the process ends.
    static ModelPool* pool = new ModelPool();
    return *pool;
}

ModelPool::ModelPool() : ModelPool(Options{}) {}

ModelPool::ModelPool(Options options) : state_(std::make_shared<State>())
{
    if (options.executor) {
        state_->executor = options.executor;
    } else {
        ownActor_ = std::make_unique<Actor>(QString::fromLatin1(bundleIdentifier) + QStringLiteral(".ModelPool"));
        state_->executor = ownActor_.get();
    }
    state_->scheduler = options.scheduler ? options.scheduler : &Scheduler::system();
    state_->memory = options.memory ? options.memory : &MemoryControls::system();
    state_->log = options.log ? std::move(options.log) : std::function<void(const QString&)>(systemLog);
    state_->runnerOptions = options.runnerOptions;
    if (options.loader) {
        state_->loader = std::move(options.loader);
    } else {
        // Loading reads and converts every weight: it runs on an actor of its own, so the
        // pool keeps admitting work for the models it holds meanwhile.
        static Actor* loading = new Actor(QString::fromLatin1(bundleIdentifier) + QStringLiteral(".ModelLoading"));
        state_->loader = [](QString id, DownloadProgressHandler progress) -> QCoro::Task<std::shared_ptr<ModelContainer>> {
            auto load = [id, progress] { return EmbeddingRunner::loadModelContainer(id, progress); };
            std::shared_ptr<ModelContainer> container = co_await runOn(*loading, std::move(load));
            co_return container;
        };
    }
    state_->memory->setCacheLimit(state_->memory->memoryLimit() / 10);
}

ModelPool::~ModelPool()
{
    std::shared_ptr<State> state = state_;
    auto stop = [state] {
        state->stopped = true;
        state->maintenanceTimer.cancel();
    };
    if (ownActor_)
        ownActor_->runBlocking(stop);
    else
        stop();
    // Tasks still holding the state end with the actor: their remaining jobs are dropped.
}

Executor& ModelPool::executor() const
{
    return *state_->executor;
}

QCoro::Task<std::shared_ptr<EmbeddingRunner>> ModelPool::acquire(QString id)
{
    const std::shared_ptr<State> state = state_;
    if (!state->maintenanceStarted) {
        state->maintenanceStarted = true;
        scheduleMaintenance(state);
    }

    const TimePoint now = state->now();
    auto record = state->modelUsageInfo.find(id);
    if (record == state->modelUsageInfo.end())
        record = state->modelUsageInfo.emplace(id, ModelUsageInfo{now, 1, now}).first;
    record->second.lastUsedTime = now;
    record->second.usageCount += 1;

    // Not cut short by cancellation: a waiting caller keeps its place until a slot frees.
    while (state->runningInferences >= maxConcurrentInferences)
        co_await state->scheduler->sleep(Milliseconds(50));
    state->runningInferences += 1;
    state->runningModels.insert(id);

    if (const auto cached = state->embeddingRunnerCache.find(id); cached != state->embeddingRunnerCache.end())
        co_return std::shared_ptr<EmbeddingRunner>(cached->second);

    std::shared_ptr<SharedLoad> load;
    bool loadsHere = false;
    if (const auto pending = state->loads.find(id); pending != state->loads.end()) {
        load = pending->second;
    } else {
        load = std::make_shared<SharedLoad>();
        state->loads.emplace(id, load);
        loadsHere = true;
    }
    if (loadsHere) {
        state->updateStatus(id, [](ModelLoadStatus& status) {
            status.loading = true;
            status.download = {};
        });
        try {
            co_await checkMemoryPressure(state);
            std::weak_ptr<State> weak = state;
            DownloadProgressHandler progress = [weak, id](const DownloadProgress& download) {
                if (const auto alive = weak.lock())
                    alive->updateStatus(id, [&](ModelLoadStatus& status) { status.download = download; });
            };
            std::shared_ptr<ModelContainer> container = co_await state->loader(id, std::move(progress));
            load->runner = std::make_shared<EmbeddingRunner>(std::move(container), state->runnerOptions);
            state->embeddingRunnerCache.insert_or_assign(id, load->runner);
        } catch (...) {
            load->error = std::current_exception();
        }
        const std::optional<QString> failure = load->error ? std::optional<QString>(describe(load->error)) : std::nullopt;
        state->updateStatus(id, [&](ModelLoadStatus& status) {
            status.loading = false;
            status.failure = failure;
        });
        state->loads.erase(id);
        load->done = true;
        for (std::coroutine_handle<> waiter : std::exchange(load->waiters, {}))
            state->executor->post([waiter] { waiter.resume(); });
    } else {
        // Named: g++ 12 destroys an awaiter temporary twice.
        LoadArrival arrival{load};
        co_await arrival;
    }
    if (load->error) {
        release(id);
        std::rethrow_exception(load->error);
    }
    co_return std::shared_ptr<EmbeddingRunner>(load->runner);
}

void ModelPool::release(const QString& id)
{
    state_->runningInferences = std::max(0, state_->runningInferences - 1);
    state_->runningModels.erase(id);
}

QCoro::Task<void> ModelPool::clearCache()
{
    const std::shared_ptr<State> state = state_;
    auto work = [state] {
        const auto before = qint64(state->memory->activeBytes());
        const auto held = qint64(state->embeddingRunnerCache.size());
        state->embeddingRunnerCache.clear();
        state->modelUsageInfo.clear();
        auto release = [](std::shared_ptr<State> pool, qint64 before, qint64 held) -> QCoro::Task<void> {
            co_await releaseMemory(pool);
            const auto now = qint64(pool->memory->activeBytes());
            pool->log(QStringLiteral("ModelPool: Cache cleared (%1 models). Released %2 active memory. Active: %3")
                          .arg(held)
                          .arg(megabytes(before - now), megabytes(now)));
        };
        detach(release(state, before, held), "ModelPool");
        state->log(QStringLiteral("ModelPool: Cache clearing initiated for %1 models").arg(held));
    };
    co_await runOn(*state->executor, std::move(work));
}

QCoro::Task<void> ModelPool::unload(QString id)
{
    const std::shared_ptr<State> state = state_;
    auto work = [state, id] {
        state->embeddingRunnerCache.erase(id);
        state->modelUsageInfo.erase(id);
        state->memory->clearCache();
    };
    co_await runOn(*state->executor, std::move(work));
}

QCoro::Task<std::shared_ptr<EmbeddingRunner>> ModelPool::cachedRunner(QString id)
{
    const std::shared_ptr<State> state = state_;
    auto work = [state, id]() -> std::shared_ptr<EmbeddingRunner> {
        const auto found = state->embeddingRunnerCache.find(id);
        return found == state->embeddingRunnerCache.end() ? nullptr : found->second;
    };
    std::shared_ptr<EmbeddingRunner> runner = co_await runOn(*state->executor, std::move(work));
    co_return runner;
}

QCoro::Task<void> ModelPool::storeRunner(std::shared_ptr<EmbeddingRunner> runner, QString id)
{
    const std::shared_ptr<State> state = state_;
    auto work = [state, runner, id] { state->embeddingRunnerCache.insert_or_assign(id, runner); };
    co_await runOn(*state->executor, std::move(work));
}

ModelLoadStatus ModelPool::loadStatus(const QString& id) const
{
    std::lock_guard lock(state_->statusMutex);
    const auto found = state_->loadStatuses.find(id);
    return found == state_->loadStatuses.end() ? ModelLoadStatus{} : found->second;
}

QCoro::Task<std::vector<std::pair<QString, qint64>>> ModelPool::usageCounts()
{
    const std::shared_ptr<State> state = state_;
    auto work = [state] {
        std::vector<std::pair<QString, qint64>> counts;
        for (const auto& [id, info] : state->modelUsageInfo)
            counts.emplace_back(id, info.usageCount);
        return counts;
    };
    std::vector<std::pair<QString, qint64>> counts = co_await runOn(*state->executor, std::move(work));
    co_return counts;
}

QCoro::Task<QStringList> ModelPool::heldModels()
{
    const std::shared_ptr<State> state = state_;
    auto work = [state] {
        QStringList ids;
        for (const auto& [id, runner] : state->embeddingRunnerCache)
            ids << id;
        return ids;
    };
    QStringList ids = co_await runOn(*state->executor, std::move(work));
    co_return ids;
}

} // namespace vx::embeddings
