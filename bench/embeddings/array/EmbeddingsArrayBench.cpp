// The array layer at the shapes of the document model (a 0.6B decoder: width 1024, MLP 3072,
// 16 query heads and 8 key/value heads of 128), for 512 tokens:
// - the 4-bit quantised product (groups of 64) against OpenBLAS sgemm with its own threads on
//   the same shapes in float32, in GFLOP/s, on one thread and on all (the third argument, 0
//   for all); the product also on the float AVX-512 chain and on the integer codes with VNNI
//   where the processor has them (BM_QuantizedMatmulPath, the fourth argument the path);
// - blockwise attention against the naive form that holds the whole score matrix, for 512 and
//   4,096 tokens: time, and the peak of the array layer's allocations during one call.
// Run: build/bench/embeddings/embeddings_array_bench

#include "embeddings/array/Ops.h"
#include "embeddings/array/Parallel.h"
#include "embeddings/array/Quantization.h"
#include "embeddings/array/kernels/Kernels.h"

#include <benchmark/benchmark.h>
#include <cblas.h>

#include <cmath>
#include <limits>
#include <random>

namespace vx::embeddings {
namespace {

constexpr std::int64_t tokens = 512;

Array randomArray(const Shape& shape, std::uint32_t seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> distribution(-1.0f, 1.0f);
    Array array = Array::empty(shape);
    float* out = array.mutableData<float>();
    for (std::int64_t i = 0; i < array.size(); ++i)
        out[i] = distribution(generator);
    return array;
}

// Sets the array layer's threads for one benchmark and restores the default afterwards.
struct Threads {
    explicit Threads(std::int64_t count) { setThreadCount(int(count)); }
    ~Threads() { setThreadCount(0); }
};

void productCounters(benchmark::State& state, std::int64_t inputs, std::int64_t outputs)
{
    state.counters["GFLOP/s"] =
        benchmark::Counter(double(2 * tokens * inputs * outputs) * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_QuantizedMatmul(benchmark::State& state)
{
    const std::int64_t inputs = state.range(0), outputs = state.range(1);
    const Threads threads(state.range(2));
    const Array x = randomArray({tokens, inputs}, 1);
    const QuantizedMatrix w = quantize(randomArray({outputs, inputs}, 2), 64, 4);
    for (auto _ : state)
        benchmark::DoNotOptimize(quantizedMatmul(x, w.weight, w.scales, w.biases, 64, 4));
    productCounters(state, inputs, outputs);
    const double packed = double(w.weight.nbytes() + w.scales.nbytes() + w.biases.nbytes());
    state.counters["f32/packed"] = double(outputs * inputs * 4) / packed;
}

// The same product on one kernel path, to compare the float chain with the integer codes.
void BM_QuantizedMatmulPath(benchmark::State& state)
{
    const auto path = kernels::Path(state.range(3));
    if (!kernels::isSupported(path)) {
        state.SkipWithError("the processor lacks the path");
        return;
    }
    kernels::forcePath(path);
    BM_QuantizedMatmul(state);
    kernels::useBestPath();
    state.SetLabel(kernels::pathName(path));
}

// OpenBLAS's own threaded sgemm: x times the transposed weight, as a linear layer computes.
void BM_SgemmF32(benchmark::State& state)
{
    const std::int64_t inputs = state.range(0), outputs = state.range(1);
    const Threads threads(state.range(2));
    const Array x = randomArray({tokens, inputs}, 1);
    const Array w = randomArray({outputs, inputs}, 2);
    Array y = Array::empty({tokens, outputs});
    openblas_set_num_threads(threadCount());
    for (auto _ : state) {
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, int(tokens), int(outputs), int(inputs), 1.0f, x.data<float>(),
                    int(inputs), w.data<float>(), int(inputs), 0.0f, y.mutableData<float>(), int(outputs));
        benchmark::ClobberMemory();
    }
    openblas_set_num_threads(1);
    productCounters(state, inputs, outputs);
}

// The float32 linear layer of the array layer (tiles of single-threaded sgemm on its workers).
void BM_LinearF32(benchmark::State& state)
{
    const std::int64_t inputs = state.range(0), outputs = state.range(1);
    const Threads threads(state.range(2));
    const Array x = randomArray({tokens, inputs}, 1);
    const Array w = randomArray({outputs, inputs}, 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(linear(x, w));
    productCounters(state, inputs, outputs);
}

void layerShapes(benchmark::internal::Benchmark* benchmark)
{
    for (const std::int64_t threads : {1, 0})
        benchmark->Args({1024, 3072, threads})->Args({3072, 1024, threads})->Args({1024, 1024, threads});
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_QuantizedMatmul)->Apply(layerShapes);

void pathShapes(benchmark::internal::Benchmark* benchmark)
{
    for (const auto path : {kernels::Path::avx512, kernels::Path::avx512Vnni})
        for (const std::int64_t threads : {1, 0})
            benchmark->Args({1024, 3072, threads, std::int64_t(path)})->Args({3072, 1024, threads, std::int64_t(path)});
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_QuantizedMatmulPath)->Apply(pathShapes);
BENCHMARK(BM_SgemmF32)->Apply(layerShapes);
BENCHMARK(BM_LinearF32)->Apply(layerShapes);

constexpr std::int64_t heads = 16, kvHeads = 8, depth = 128;

struct AttentionInputs {
    Array q, k, v;
    explicit AttentionInputs(std::int64_t length)
        : q(transpose(randomArray({1, length, heads, depth}, 3), {0, 2, 1, 3}))
        , k(transpose(randomArray({1, length, kvHeads, depth}, 4), {0, 2, 1, 3}))
        , v(transpose(randomArray({1, length, kvHeads, depth}, 5), {0, 2, 1, 3}))
    {
    }
};

void memoryCounter(benchmark::State& state, std::size_t baseline)
{
    state.counters["peakMB"] = double(memoryStatistics().peakBytes - baseline) / (1024.0 * 1024.0);
}

void BM_AttentionBlockwise(benchmark::State& state)
{
    const std::int64_t length = state.range(0);
    const AttentionInputs in(length);
    AttentionOptions options;
    options.scale = 1.0f / std::sqrt(float(depth));
    options.causal = true;
    const std::size_t baseline = memoryStatistics().activeBytes;
    resetPeakMemory();
    for (auto _ : state)
        benchmark::DoNotOptimize(scaledDotProductAttention(in.q, in.k, in.v, options));
    memoryCounter(state, baseline);
}

// The whole [heads, L, L] score matrix, an additive causal mask, softmax, then the values.
void BM_AttentionNaive(benchmark::State& state)
{
    const std::int64_t length = state.range(0);
    const AttentionInputs in(length);
    Array causal = Array::empty({length, length});
    float* mask = causal.mutableData<float>();
    for (std::int64_t i = 0; i < length; ++i)
        for (std::int64_t j = 0; j < length; ++j)
            mask[i * length + j] = j <= i ? 0.0f : -std::numeric_limits<float>::infinity();
    const float scale = 1.0f / std::sqrt(float(depth));
    // Each key/value head serves two query heads: [1, 8, 2, L, D] against [1, 8, 1, ...].
    const Array q = reshape(in.q, {1, kvHeads, heads / kvHeads, length, depth});
    const Array kT = expandDims(transpose(in.k, {0, 1, 3, 2}), 2);
    const Array v = expandDims(in.v, 2);
    const std::size_t baseline = memoryStatistics().activeBytes;
    resetPeakMemory();
    for (auto _ : state) {
        // One step at a time, so at most two score-sized arrays are alive together.
        Array scores = matmul(q, kT);
        scores = scores * scale;
        scores = scores + causal;
        scores = softmax(scores);
        benchmark::DoNotOptimize(matmul(scores, v));
    }
    memoryCounter(state, baseline);
}

BENCHMARK(BM_AttentionBlockwise)->Arg(512)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AttentionNaive)->Arg(512)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace vx::embeddings

int main(int argc, char** argv)
{
    // Freed blocks are kept for reuse, as the model pool has it in the application (a tenth of
    // memory there); otherwise every call pays for fresh pages.
    vx::embeddings::setCacheLimit(std::size_t(2) << 30);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
