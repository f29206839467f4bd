#pragma once

// The process-wide owner of the loaded embedding models, and the only way the application
// computes embeddings: withModel(id, work) admits at most three runs at once across all
// models (a waiting caller looks again every 50 ms), loads a model on first use (concurrent
// first uses of one id share that load) and keeps its runner; a maintenance pass every 15 s
// evicts models idle for more than 60 s, and a fifth model first evicts the least valuable of
// four. Every eviction hands freed memory back to the system. Log lines ("ModelPool: ...") go to
// the system log.
//
// The documents pipeline calls, for the texts of one file's chunks (the closure named first:
// g++ 12 destroys a capturing closure written inside co_await twice):
//   auto work = [texts](std::shared_ptr<EmbeddingRunner> runner) { return runner->embed(texts); };
//   co_await ModelPool::shared().withModel(id, std::move(work));
#include "embeddings/hub/ModelHubClient.h"
#include "embeddings/runner/EmbeddingRunner.h"

#include "core/runtime/Async.h"

#include <QCoroTask>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace vx {
class Actor;
}

namespace vx::embeddings {

// The memory controls the pool uses: the array layer's active bytes, and the release of freed
// memory to the system (with a limit on what may stay cached).
class MemoryControls {
public:
    virtual ~MemoryControls() = default;
    virtual std::size_t activeBytes() = 0;
    virtual std::size_t memoryLimit() = 0;
    virtual std::size_t cacheLimit() = 0;
    // Returns the limit in force before.
    virtual std::size_t setCacheLimit(std::size_t bytes) = 0;
    virtual void clearCache() = 0;

    // The array layer's statistics; clearing returns the allocator's free memory to the system.
    static MemoryControls& system();
};

// Errors for the pool's users; the pool itself passes the errors of loading and of the work on
// unchanged and raises neither.
class ModelPoolError : public Error {
public:
    enum class Case { modelNotFoundLocally, failedToLoadModel };

    // "Model '<id>' not found locally. ModelPool only works with locally available models."
    static ModelPoolError modelNotFoundLocally(const QString& id);
    // "Failed to load model '<id>': <the underlying error's description>".
    static ModelPoolError failedToLoadModel(const QString& id, const std::exception_ptr& underlying);

    Case errorCase() const noexcept { return case_; }

private:
    ModelPoolError(Case errorCase, QString description) : Error(std::move(description)), case_(errorCase) {}
    Case case_;
};

// How the load of one model stands: under way (its download's progress, when there is one),
// or the reason the last one failed (until a later one succeeds).
struct ModelLoadStatus {
    bool loading = false;
    DownloadProgress download;
    std::optional<QString> failure;
};

class ModelPool {
public:
    // Loads a model, reporting its download's progress (from any thread).
    using Loader =
        std::function<QCoro::Task<std::shared_ptr<ModelContainer>>(QString modelId, DownloadProgressHandler progress)>;

    struct Options {
        // Where the pool's state lives; an actor of its own when null.
        Executor* executor = nullptr;
        Scheduler* scheduler = nullptr;
        // EmbeddingRunner::loadModelContainer when empty.
        Loader loader;
        MemoryControls* memory = nullptr;
        // Each log line; the system log ("%s") when empty.
        std::function<void(const QString&)> log;
        // Given to the runners the pool makes.
        EmbeddingRunner::Options runnerOptions;
    };

    // Created on first use (at application start-up) and kept for the process's lifetime.
    static ModelPool& shared();

    ModelPool();
    explicit ModelPool(Options options);
    ~ModelPool();
    ModelPool(const ModelPool&) = delete;
    ModelPool& operator=(const ModelPool&) = delete;

    // Runs `work(runner)` (returning a QCoro::Task) with the model of `id`, loading it if
    // needed; gives the work's value. The load's and the work's errors pass through unchanged.
    template <typename Work>
    auto withModel(QString id, Work work)
        -> QCoro::Task<typename vx::detail::TaskValue<std::invoke_result_t<Work&, std::shared_ptr<EmbeddingRunner>>>::type>
    {
        using R = typename vx::detail::TaskValue<std::invoke_result_t<Work&, std::shared_ptr<EmbeddingRunner>>>::type;
        auto body = [this, id, work = std::move(work)]() mutable -> QCoro::Task<R> {
            std::shared_ptr<EmbeddingRunner> runner = co_await acquire(id);
            std::exception_ptr failure;
            if constexpr (std::is_void_v<R>) {
                try {
                    co_await work(runner);
                } catch (...) {
                    failure = std::current_exception();
                }
                release(id);
                if (failure)
                    std::rethrow_exception(failure);
            } else {
                std::optional<R> value;
                try {
                    value.emplace(co_await work(runner));
                } catch (...) {
                    failure = std::current_exception();
                }
                release(id);
                if (failure)
                    std::rethrow_exception(failure);
                co_return std::move(*value);
            }
        };
        return runOn(executor(), std::move(body));
    }

    // Drops every held model (running work keeps its runner) and releases memory in the
    // background.
    QCoro::Task<void> clearCache();
    // Drops one model without a log line.
    QCoro::Task<void> unload(QString id);
    QCoro::Task<std::shared_ptr<EmbeddingRunner>> cachedRunner(QString id);
    QCoro::Task<void> storeRunner(std::shared_ptr<EmbeddingRunner> runner, QString id);

    // How the load of `id` stands; from any thread.
    ModelLoadStatus loadStatus(const QString& id) const;

    // For tests: the ids with a usage record and their use counts, and the held ids.
    QCoro::Task<std::vector<std::pair<QString, qint64>>> usageCounts();
    QCoro::Task<QStringList> heldModels();

    struct State;

private:
    Executor& executor() const;
    // Steps before the work: records the use, waits for a run slot, finds or loads the runner.
    QCoro::Task<std::shared_ptr<EmbeddingRunner>> acquire(QString id);
    void release(const QString& id);

    std::unique_ptr<Actor> ownActor_;
    std::shared_ptr<State> state_;
};

} // namespace vx::embeddings
