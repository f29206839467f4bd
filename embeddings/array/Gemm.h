#pragma once

// Matrix products through OpenBLAS, for the array layer's own use. OpenBLAS runs
// single-threaded inside each call; parallelGemm spreads tiles of one product over the pool.

#include <cstdint>

namespace vx::embeddings::detail {

// Puts OpenBLAS in single-threaded mode (once per process, and again if something changed it).
// Call on the thread that starts a parallel loop, before the loop.
void prepareBlas();

// Row-major C[M, N] = alpha · op(A)[M, K] · op(B)[K, N] + beta · C on the calling thread.
// op transposes when the flag is set; lda, ldb, ldc are the row strides as stored.
void sgemm(bool transA, bool transB, std::int64_t m, std::int64_t n, std::int64_t k, float alpha, const float* a,
           std::int64_t lda, const float* b, std::int64_t ldb, float beta, float* c, std::int64_t ldc);

// The same product split into tiles run on the pool.
void parallelGemm(bool transA, bool transB, std::int64_t m, std::int64_t n, std::int64_t k, float alpha, const float* a,
                  std::int64_t lda, const float* b, std::int64_t ldb, float beta, float* c, std::int64_t ldc);

// How to cut an M x N product into about `target` tiles: tile sizes and counts.
struct Tiling {
    std::int64_t tileM = 0;
    std::int64_t tileN = 0;
    std::int64_t tilesM = 0;
    std::int64_t tilesN = 0;
    std::int64_t count() const { return tilesM * tilesN; }
};
Tiling tilesFor(std::int64_t m, std::int64_t n, std::int64_t target, std::int64_t minimumTileN = 128);

} // namespace vx::embeddings::detail
