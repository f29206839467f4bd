#include "embeddings/array/Parallel.h"

#include "embeddings/array/Array.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace vx::embeddings {
namespace {

thread_local bool insideLoop = false;

// OpenBLAS keeps a fixed table of work buffers (twice its 64 threads in Debian's build), one per
// call in flight; more workers than that could exhaust it.
constexpr int maximumThreads = 64;

int defaultThreadCount()
{
    int count = 0;
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        count = CPU_COUNT(&set);
    if (count <= 0)
        count = int(std::thread::hardware_concurrency());
    return std::clamp(count, 1, maximumThreads);
}

class Pool {
public:
    ~Pool() { stopWorkers(); }

    int threads()
    {
        std::lock_guard lock(stateMutex_);
        return threads_;
    }

    void setThreads(int count)
    {
        std::lock_guard job(jobMutex_);
        stopWorkers();
        std::lock_guard lock(stateMutex_);
        threads_ = count > 0 ? std::min(count, maximumThreads) : defaultThreadCount();
    }

    void run(std::size_t count, void (*invoke)(void*, std::size_t, int), void* context)
    {
        if (count == 0)
            return;
        std::unique_lock job(jobMutex_, std::try_to_lock);
        if (insideLoop || !job.owns_lock() || count == 1 || threads() == 1) {
            runInline(count, invoke, context);
            return;
        }
        startWorkers();
        {
            std::lock_guard lock(stateMutex_);
            invoke_ = invoke;
            context_ = context;
            count_ = count;
            next_.store(0, std::memory_order_relaxed);
            failed_.store(false, std::memory_order_relaxed);
            error_ = nullptr;
            busyWorkers_ = int(workers_.size());
            ++generation_;
        }
        wake_.notify_all();
        insideLoop = true;
        work(0);
        insideLoop = false;
        std::unique_lock lock(stateMutex_);
        done_.wait(lock, [this] { return busyWorkers_ == 0; });
        if (error_)
            std::rethrow_exception(error_);
    }

private:
    static void runInline(std::size_t count, void (*invoke)(void*, std::size_t, int), void* context)
    {
        const bool outer = !insideLoop;
        insideLoop = true;
        try {
            for (std::size_t i = 0; i < count; ++i)
                invoke(context, i, 0);
        } catch (...) {
            if (outer)
                insideLoop = false;
            throw;
        }
        if (outer)
            insideLoop = false;
    }

    void work(int worker)
    {
        for (;;) {
            const std::size_t index = next_.fetch_add(1, std::memory_order_relaxed);
            if (index >= count_)
                return;
            if (failed_.load(std::memory_order_relaxed))
                continue;
            try {
                invoke_(context_, index, worker);
            } catch (...) {
                std::lock_guard lock(errorMutex_);
                if (!error_)
                    error_ = std::current_exception();
                failed_.store(true, std::memory_order_relaxed);
            }
        }
    }

    // `seen` is the generation when the worker was made: a job posted before the thread gets to
    // run is still its to join.
    void workerLoop(int worker, std::uint64_t seen)
    {
        insideLoop = true;
        std::unique_lock lock(stateMutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_)
                return;
            seen = generation_;
            lock.unlock();
            work(worker);
            lock.lock();
            if (--busyWorkers_ == 0)
                done_.notify_one();
        }
    }

    // Called with jobMutex_ held.
    void startWorkers()
    {
        std::lock_guard lock(stateMutex_);
        if (!workers_.empty() || threads_ <= 1)
            return;
        stopping_ = false;
        for (int worker = 1; worker < threads_; ++worker)
            workers_.emplace_back([this, worker, seen = generation_] { workerLoop(worker, seen); });
    }

    // Called with jobMutex_ held (or at destruction).
    void stopWorkers()
    {
        {
            std::lock_guard lock(stateMutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& thread : workers_)
            thread.join();
        workers_.clear();
    }

    std::mutex jobMutex_; // held by the thread whose loop uses the workers
    std::mutex stateMutex_;
    std::mutex errorMutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::vector<std::thread> workers_;
    int threads_ = defaultThreadCount();
    bool stopping_ = false;
    std::uint64_t generation_ = 0;
    int busyWorkers_ = 0;

    void (*invoke_)(void*, std::size_t, int) = nullptr;
    void* context_ = nullptr;
    std::size_t count_ = 0;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> failed_{false};
    std::exception_ptr error_;
};

Pool& pool()
{
    static Pool instance;
    return instance;
}

} // namespace

int threadCount() noexcept
{
    return pool().threads();
}

void setThreadCount(int count)
{
    if (count < 0)
        throw ArrayError("A thread count cannot be negative");
    pool().setThreads(count);
}

namespace detail {

void parallelForImpl(std::size_t count, void (*invoke)(void*, std::size_t, int), void* context)
{
    pool().run(count, invoke, context);
}

} // namespace detail
} // namespace vx::embeddings
