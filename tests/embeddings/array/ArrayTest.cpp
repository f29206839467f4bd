// The array value itself: half-precision conversions, views and copies, type conversion,
// memory accounting, and the parallel loop everything runs on.

#include "ArrayTestSupport.h"

#include "embeddings/array/Ops.h"
#include "embeddings/array/Parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace vx::embeddings {
namespace {

std::uint32_t bitsOf(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

TEST(ArrayTest, HalfPrecisionConversionsRoundToNearestEven)
{
    const float smallest = std::ldexp(1.0f, -24); // the smallest float16 subnormal
    struct Case {
        float value;
        std::uint16_t half;
        std::uint16_t bfloat;
    };
    const Case cases[] = {
        {1.0f, 0x3c00, 0x3f80},
        {-0.0f, 0x8000, 0x8000},
        {65504.0f, 0x7bff, 0x4780},
        {65520.0f, 0x7c00, 0x4780}, // rounds up to infinity in float16
        {smallest, 0x0001, 0x3380},
        {smallest / 2, 0x0000, 0x3300},                 // a tie, to the even zero
        {smallest * 1.5f, 0x0002, 0x33c0},              // a tie, to the even 2
        {1.0f + std::ldexp(1.0f, -11), 0x3c00, 0x3f80}, // ties to even in both
        {1.0f + 3 * std::ldexp(1.0f, -11), 0x3c02, 0x3f80},
        {1.0f + std::ldexp(1.0f, -8), 0x3c04, 0x3f80},
        {1.0f + 3 * std::ldexp(1.0f, -8), 0x3c0c, 0x3f82},
        {std::numeric_limits<float>::infinity(), 0x7c00, 0x7f80},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(floatToHalf(c.value), c.half) << c.value;
        EXPECT_EQ(floatToBfloat16(c.value), c.bfloat) << c.value;
    }
    EXPECT_TRUE(std::isnan(halfToFloat(floatToHalf(std::nanf("")))));
    EXPECT_TRUE(std::isnan(bfloat16ToFloat(floatToBfloat16(std::nanf("")))));
    // Every float16 value, subnormals included, survives a round trip through float32.
    for (std::uint32_t bits = 0; bits <= 0xffff; ++bits) {
        const float value = halfToFloat(std::uint16_t(bits));
        if (!std::isnan(value)) {
            ASSERT_EQ(floatToHalf(value), bits) << std::hex << bits;
        }
        EXPECT_EQ(bitsOf(bfloat16ToFloat(std::uint16_t(bits))), bits << 16);
    }
    EXPECT_EQ(halfToFloat(0x0001), smallest);
    EXPECT_EQ(halfToFloat(0x03ff), std::ldexp(1023.0f, -24));
}

TEST(ArrayTest, ViewsShareStorageAndCopiesComeOutRowMajor)
{
    const Array x = Array::from<float>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {3, 4});
    const Array t = transpose(x, {1, 0});
    EXPECT_EQ(t.shape(), (Shape{4, 3}));
    EXPECT_EQ(t.strides(), (Strides{1, 4}));
    EXPECT_FALSE(t.isContiguous());
    EXPECT_EQ(t.toFloats(), (std::vector<float>{0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11}));
    EXPECT_TRUE(t.contiguous().isContiguous());

    EXPECT_EQ(reshape(x, {2, -1}).shape(), (Shape{2, 6}));
    EXPECT_EQ(reshape(t, {-1}).toFloats(), t.toFloats());
    EXPECT_EQ(slice(x, 1, 1, 3).toFloats(), (std::vector<float>{1, 2, 5, 6, 9, 10}));
    EXPECT_EQ(squeeze(slice(x, 0, 2, 3), 0).toFloats(), (std::vector<float>{8, 9, 10, 11}));
    EXPECT_EQ(expandDims(x, -1).shape(), (Shape{3, 4, 1}));
    const Array row = Array::from<float>({1, 2, 3, 4}, {4});
    EXPECT_EQ(broadcastTo(row, {2, 4}).toFloats(), (std::vector<float>{1, 2, 3, 4, 1, 2, 3, 4}));

    EXPECT_THROW(reshape(x, {5, -1}), ArrayError);
    EXPECT_THROW(reshape(x, {-1, -1}), ArrayError);
    EXPECT_THROW(broadcastTo(row, {3}), ArrayError);
    EXPECT_THROW(x + Array::zeros({3, 3}), ArrayError);
    EXPECT_THROW(transpose(x, {0, 0}), ArrayError);
    EXPECT_THROW(slice(x, 1, 2, 5), ArrayError);
    EXPECT_THROW(squeeze(x, 0), ArrayError);
    EXPECT_THROW(x.dim(2), ArrayError);
    EXPECT_THROW(x.data<std::int32_t>(), ArrayError);
}

TEST(ArrayTest, TypeConversionTruncatesSaturatesAndComparesExactly)
{
    const Array values = Array::from<float>({-2.7f, 0.5f, 3e9f, -0.0f, NAN}, {5});
    EXPECT_EQ(values.astype(DType::int32).toVector<std::int32_t>(), (std::vector<std::int32_t>{-2, 0, 2147483647, 0, 0}));
    EXPECT_EQ(values.astype(DType::uint32).toVector<std::uint32_t>(), (std::vector<std::uint32_t>{0, 0, 3000000000u, 0, 0}));
    EXPECT_EQ(values.astype(DType::boolean).toVector<bool>(), (std::vector<bool>{true, true, true, false, true}));

    // ids != pad, the runner's attention mask: exact for integers beyond float precision.
    const Array ids = Array::from<std::int32_t>({16777217, 16777216, 5, 0}, {2, 2});
    EXPECT_EQ(notEqual(ids, Array::from<std::int32_t>({16777216}, {})).toVector<bool>(),
              (std::vector<bool>{true, false, true, true}));
    EXPECT_EQ(notEqual(ids, Array::from<std::int32_t>({5, 0}, {2})).toVector<bool>(),
              (std::vector<bool>{true, true, false, false}));
}

TEST(ArrayTest, PlaceholdersHaveAShapeButNoValue)
{
    const Array parameter = Array::placeholder({4096, 4096}, DType::float32);
    EXPECT_FALSE(parameter.hasValue());
    EXPECT_EQ(parameter.size(), 4096 * 4096);
    EXPECT_THROW(parameter.data<float>(), ArrayError);
    EXPECT_THROW(parameter + 1.0f, ArrayError);
}

TEST(ArrayTest, AttentionRefusesArgumentsThatDoNotFit)
{
    const Array q = Array::zeros({1, 4, 5, 8});
    const Array kv = Array::zeros({1, 2, 5, 8});
    AttentionOptions options;
    EXPECT_THROW(scaledDotProductAttention(q, Array::zeros({1, 3, 5, 8}), Array::zeros({1, 3, 5, 8}), options),
                 ArrayError); // 4 query heads cannot share 3
    EXPECT_THROW(scaledDotProductAttention(q, Array::zeros({1, 2, 5, 7}), kv, options), ArrayError);
    EXPECT_THROW(scaledDotProductAttention(Array::zeros({4, 5, 8}), kv, kv, options), ArrayError);
    options.lengths = {5, 5};
    EXPECT_THROW(scaledDotProductAttention(q, kv, kv, options), ArrayError);
    options.lengths.clear();
    options.mask = Array::zeros({1, 1, 1, 5}, DType::int32);
    EXPECT_THROW(scaledDotProductAttention(q, kv, kv, options), ArrayError);
    options.mask = Array::zeros({1, 1, 1, 6});
    EXPECT_THROW(scaledDotProductAttention(q, kv, kv, options), ArrayError);
    options.mask = Array::zeros({1, 1, 1, 5}).astype(DType::bfloat16);
    EXPECT_EQ(scaledDotProductAttention(q, kv, kv, options).shape(), (Shape{1, 4, 5, 8}));
}

TEST(ArrayTest, MemoryStatisticsFollowAllocations)
{
    const std::size_t before = memoryStatistics().activeBytes;
    resetPeakMemory();
    {
        const Array big = Array::zeros({1024, 1024});
        EXPECT_EQ(memoryStatistics().activeBytes, before + 4 * 1024 * 1024);
    }
    EXPECT_EQ(memoryStatistics().activeBytes, before);
    EXPECT_GE(memoryStatistics().peakBytes, before + 4 * 1024 * 1024);
}

TEST(ArrayTest, FreedLargeBlocksAreReusedUpToTheCacheLimit)
{
    const std::size_t bytes = 2 * 1024 * 1024;
    ASSERT_EQ(setCacheLimit(3 * bytes), 0u);
    const void* first = nullptr;
    {
        const Array block = Array::zeros({std::int64_t(bytes / 4)});
        first = block.rawData();
    }
    EXPECT_EQ(cachedBytes(), bytes);
    {
        // The same size takes the kept block (not counted as active while cached).
        const std::size_t active = memoryStatistics().activeBytes;
        const Array again = Array::zeros({std::int64_t(bytes / 4)});
        EXPECT_EQ(again.rawData(), first);
        EXPECT_EQ(again.toFloats()[12345], 0.0f);
        EXPECT_EQ(cachedBytes(), 0u);
        EXPECT_EQ(memoryStatistics().activeBytes, active + bytes);
        // Small arrays and blocks past the limit are never kept: of 2, 4 and 8 MB (freed last
        // first) the 4 and the 2 MB blocks stay.
        const Array small = Array::zeros({1000});
        const Array four = Array::zeros({std::int64_t(bytes / 2)});
        const Array eight = Array::zeros({std::int64_t(bytes)});
    }
    EXPECT_EQ(cachedBytes(), 3 * bytes);
    // Lowering the limit frees what no longer fits, largest first; clearing frees the rest.
    EXPECT_EQ(setCacheLimit(bytes), 3 * bytes);
    EXPECT_EQ(cachedBytes(), bytes);
    clearCache();
    EXPECT_EQ(cachedBytes(), 0u);
    setCacheLimit(0);
    {
        const Array block = Array::zeros({std::int64_t(bytes / 4)});
    }
    EXPECT_EQ(cachedBytes(), 0u);
}

TEST(ParallelTest, EveryIndexRunsOnceOnDistinctWorkers)
{
    for (const int threads : {1, 3, 8}) {
        setThreadCount(threads);
        EXPECT_EQ(threadCount(), threads);
        std::vector<std::atomic<int>> seen(1000);
        std::vector<std::atomic<int>> busy(static_cast<std::size_t>(threads));
        std::atomic<bool> overlap{false};
        parallelFor(seen.size(), [&](std::size_t i, int worker) {
            ASSERT_GE(worker, 0);
            ASSERT_LT(worker, threads);
            if (busy[std::size_t(worker)].fetch_add(1) != 0)
                overlap = true;
            seen[i].fetch_add(1);
            busy[std::size_t(worker)].fetch_sub(1);
        });
        for (const auto& count : seen)
            EXPECT_EQ(count.load(), 1);
        EXPECT_FALSE(overlap.load());
    }
    setThreadCount(0);
}

TEST(ParallelTest, NestedLoopsRunInlineAndErrorsReachTheCaller)
{
    setThreadCount(4);
    std::atomic<int> inner{0};
    parallelFor(8, [&](std::size_t, int) {
        parallelFor(5, [&](std::size_t, int worker) {
            EXPECT_EQ(worker, 0);
            inner.fetch_add(1);
        });
    });
    EXPECT_EQ(inner.load(), 40);
    EXPECT_THROW(parallelFor(100,
                             [](std::size_t i, int) {
                                 if (i == 37)
                                     throw std::runtime_error("index 37");
                             }),
                 std::runtime_error);
    // The pool is usable afterwards.
    std::atomic<int> count{0};
    parallelFor(64, [&](std::size_t, int) { count.fetch_add(1); });
    EXPECT_EQ(count.load(), 64);
    setThreadCount(0);
}

} // namespace
} // namespace vx::embeddings
