#pragma once

// One forward pass at a time gets every core: the array layer spreads its loops and its matrix
// products over a small pool of worker threads of its own. The pool exists because the two
// ready-made choices fight each other: OpenBLAS's own threads and OpenMP's both spin after a
// call, so alternating between them leaves cores busy-waiting. Here OpenBLAS runs single-threaded
// inside each worker, and idle workers sleep. They are plain threads with no event loop and touch
// no Qt object.

#include <cstddef>
#include <type_traits>

namespace vx::embeddings {

// Threads a parallel loop uses, the calling thread included.
int threadCount() noexcept;
// For tests and benchmarks, while no array operation runs; 0 restores the default (the
// processors this process may run on, at most 64).
void setThreadCount(int count);

namespace detail {
void parallelForImpl(std::size_t count, void (*invoke)(void*, std::size_t, int), void* context);
}

// Calls body(index, worker) once for every index in [0, count), spread over the workers and
// the calling thread; worker is in [0, threadCount()) and no two calls with the same worker run
// at once. Returns when all are done and rethrows the first exception (indices not yet started
// are then skipped). A loop started inside another, or while another thread's loop holds the
// pool, runs on the calling thread alone.
template <typename F>
void parallelFor(std::size_t count, F&& body)
{
    using Body = std::remove_reference_t<F>;
    detail::parallelForImpl(
        count, [](void* context, std::size_t index, int worker) { (*static_cast<Body*>(context))(index, worker); },
        const_cast<void*>(static_cast<const void*>(&body)));
}

} // namespace vx::embeddings
