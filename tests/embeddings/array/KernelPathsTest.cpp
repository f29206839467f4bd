// Every vector path gives bit for bit what the plain path gives: the same operations run on
// each path, forced in turn, over lengths around the 16-lane blocks and with extreme values.

#include "ArrayTestSupport.h"

#include "embeddings/array/Ops.h"
#include "embeddings/array/Quantization.h"
#include "embeddings/array/kernels/Kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

namespace vx::embeddings {
namespace {

using kernels::Path;

// Random values with the troublesome ones mixed in: zeros of both signs, large magnitudes where
// exp saturates, values around the tanh shortcut and the erf clamp.
Array awkwardValues(const Shape& shape, std::uint32_t seed)
{
    Array x = test::randomArray(shape, seed, -12.0f, 12.0f);
    float* values = x.mutableData<float>();
    const float specials[] = {0.0f, -0.0f, 1e-30f, -3e-4f, 4e-4f, 3.99f, -4.01f, 87.0f, -88.0f, 95.0f, -120.0f, 7.9f, 1e-7f};
    for (std::size_t i = 0; i < std::size(specials) && std::int64_t(i * 7) < x.size(); ++i)
        values[i * 7] = specials[i];
    return x;
}

std::vector<Array> runAll()
{
    std::vector<Array> outputs;
    for (const std::int64_t width : {1, 15, 16, 17, 63, 64, 65, 200}) {
        const Array x = awkwardValues({3, width}, std::uint32_t(width));
        const Array y = test::randomArray({3, width}, std::uint32_t(width + 1), 0.5f, 2.0f);
        const Array w = test::randomArray({width}, std::uint32_t(width + 2));
        outputs.push_back(silu(x));
        outputs.push_back(gelu(x));
        outputs.push_back(tanh(x));
        outputs.push_back(softmax(x));
        outputs.push_back(layerNorm(x, w, y.withLayout({width}, {1}, 0), 1e-5f));
        outputs.push_back(layerNorm(x, std::nullopt, std::nullopt, 1e-12f));
        outputs.push_back(rmsNorm(x, w, 1e-6f));
        outputs.push_back(x + y);
        outputs.push_back(x - 2.5f);
        outputs.push_back(x * y);
        outputs.push_back(3.0f / y);
        outputs.push_back(maximum(x, y));
        outputs.push_back(sum(x, -1));
        outputs.push_back(sum(x, 0));
        outputs.push_back(norm(x));
    }
    const Array rows = test::randomArray({2, 3, 11, 40}, 5);
    outputs.push_back(rope(rows, 40, false, 10000.0f, 1.0f, 3));
    outputs.push_back(rope(rows, 34, true, 500000.0f, 0.5f));

    const Array w = test::randomArray({24, 256}, 6);
    for (const int bits : {4, 8}) {
        const QuantizedMatrix q = quantize(w, 64, bits);
        outputs.push_back(dequantize(q.weight, q.scales, q.biases, 64, bits));
        outputs.push_back(quantizedMatmul(test::randomArray({5, 256}, 7), q.weight, q.scales, q.biases, 64, bits));
        outputs.push_back(quantizedTake(q.weight, q.scales, q.biases, Array::from<std::int32_t>({3, 0, 23}, {3}), 64, bits));
    }
    // Several depth blocks, and rows and columns that fill no panel of any path evenly.
    const QuantizedMatrix deep = quantize(test::randomArray({70, 640}, 11), 128, 4);
    outputs.push_back(quantizedMatmul(test::randomArray({29, 640}, 12), deep.weight, deep.scales, deep.biases, 128, 4,
                                      test::randomArray({70}, 13)));
    // More rows than one tile of the gated unit holds.
    const QuantizedMatrix gate = quantize(test::randomArray({70, 256}, 14), 128, 4);
    const QuantizedMatrix up = quantize(test::randomArray({70, 256}, 15), 64, 8);
    outputs.push_back(quantizedGatedMatmul(test::randomArray({560, 256}, 16),
                                           {gate.weight, gate.scales, gate.biases, 128, 4},
                                           {up.weight, up.scales, up.biases, 64, 8}));

    AttentionOptions options;
    options.scale = 0.125f;
    options.causal = true;
    options.lengths = {70, 33};
    const Array q = test::randomArray({2, 4, 70, 64}, 8);
    const Array k = test::randomArray({2, 2, 70, 64}, 9);
    const Array v = test::randomArray({2, 2, 70, 64}, 10);
    outputs.push_back(scaledDotProductAttention(q, k, v, options));
    return outputs;
}

class KernelPathsTest : public ::testing::TestWithParam<Path> {
protected:
    void TearDown() override { kernels::useBestPath(); }
};

TEST_P(KernelPathsTest, GivesTheScalarPathsResultsBitForBit)
{
    if (!kernels::isSupported(GetParam()))
        GTEST_SKIP() << "this processor has no " << kernels::pathName(GetParam());
    kernels::forcePath(Path::scalar);
    const std::vector<Array> expected = runAll();
    kernels::forcePath(GetParam());
    ASSERT_EQ(kernels::active().path, GetParam());
    const std::vector<Array> actual = runAll();
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_TRUE(test::identical(actual[i], expected[i])) << "output " << i << " on " << kernels::pathName(GetParam());
}

INSTANTIATE_TEST_SUITE_P(AllPaths, KernelPathsTest, ::testing::Values(Path::avx2, Path::avx512),
                         [](const ::testing::TestParamInfo<Path>& info) {
                             return info.param == Path::avx2 ? std::string("AVX2") : std::string("AVX512");
                         });

TEST(KernelDispatchTest, PicksTheWidestSupportedPathAndRefusesMissingOnes)
{
    kernels::useBestPath();
    EXPECT_EQ(kernels::active().path, kernels::bestPath());
    EXPECT_TRUE(kernels::isSupported(Path::scalar));
    if (kernels::isSupported(Path::avx512Vnni)) {
        EXPECT_EQ(kernels::bestPath(), Path::avx512Vnni);
    } else if (kernels::isSupported(Path::avx512)) {
        EXPECT_EQ(kernels::bestPath(), Path::avx512);
    }
    for (const Path path : {Path::avx2, Path::avx512, Path::avx512Vnni}) {
        if (!kernels::isSupported(path)) {
            EXPECT_THROW(kernels::forcePath(path), ArrayError);
        }
    }
}

// The exact product of x and the dequantised matrix (float64 sums) and the float32 product's
// error bound: K eps (|x| |w|ᵀ) + 2 eps |x wᵀ|, as the numpy oracle allows.
struct ExactProduct {
    std::vector<double> value;
    std::vector<double> bound;
};

ExactProduct exactProduct(const Array& x, const Array& w, const Array& bias)
{
    const std::int64_t m = x.dim(0), k = x.dim(1), n = w.dim(0);
    const float* px = x.data<float>();
    const float* pw = w.data<float>();
    ExactProduct result{std::vector<double>(std::size_t(m * n)), std::vector<double>(std::size_t(m * n))};
    for (std::int64_t r = 0; r < m; ++r)
        for (std::int64_t c = 0; c < n; ++c) {
            double total = bias.data<float>()[c], magnitude = 0;
            for (std::int64_t i = 0; i < k; ++i) {
                total += double(px[r * k + i]) * double(pw[c * k + i]);
                magnitude += std::abs(double(px[r * k + i]) * double(pw[c * k + i]));
            }
            result.value[std::size_t(r * n + c)] = total;
            result.bound[std::size_t(r * n + c)] =
                double(k) * test::epsilon * magnitude + 2 * test::epsilon * std::abs(total);
        }
    return result;
}

// The largest error of a product against the exact one, in units of the float32 bound.
double boundFraction(const Array& product, const ExactProduct& exact)
{
    const std::vector<float> values = product.toFloats();
    double worst = 0;
    for (std::size_t i = 0; i < values.size(); ++i)
        worst = std::max(worst, std::abs(double(values[i]) - exact.value[i]) / exact.bound[i]);
    return worst;
}

// How the activations of a case are spread within each group of the weights.
enum class Spread {
    even,      // random values of one magnitude
    dominated, // one value per group (of either sign, anywhere in it) a thousand times the rest
    lone,      // one value per group, the rest zeros
    halves,    // multiples of the largest / 254: every code sits halfway between two bytes
};

Array activations(std::int64_t rows, std::int64_t depth, int groupSize, Spread spread, std::uint32_t seed)
{
    Array x = test::randomArray({rows, depth}, seed);
    float* values = x.mutableData<float>();
    std::mt19937 generator(seed);
    for (std::int64_t g = 0; g < rows * depth / groupSize; ++g) {
        float* group = values + g * groupSize;
        const auto at = std::int64_t(generator() % std::uint32_t(groupSize));
        const float sign = generator() % 2 ? 1.0f : -1.0f;
        switch (spread) {
        case Spread::even:
            break;
        case Spread::dominated:
            for (std::int64_t i = 0; i < groupSize; ++i)
                group[i] *= 0.25f;
            group[at] = sign * 250.0f;
            break;
        case Spread::lone:
            std::fill(group, group + groupSize, 0.0f);
            group[at] = sign * 3.0f;
            break;
        case Spread::halves:
            for (std::int64_t i = 0; i < groupSize; ++i)
                group[i] = float(2 * std::int64_t(generator() % 127) - 125) * 0.5f / 127.0f;
            group[at] = sign;
            break;
        }
    }
    return x;
}

// The integer codes keep each activation to a fraction of the largest in its group, with a
// third byte where one value dominates, and leave rows of a few large values to the float
// product: on every spread of values they stay within the float product's error bound, as the
// scalar reference does.
TEST(KernelDispatchTest, IntegerCodesStayWithinTheFloatProductsBoundLikeTheReference)
{
    if (!kernels::isSupported(Path::avx512Vnni))
        GTEST_SKIP() << "this processor has no AVX-512 VNNI";
    struct Case {
        std::int64_t rows, outputs, depth;
        int groupSize, bits;
        Spread spread;
        bool integer; // whether the integer codes run, so the result is not the float chain's
    };
    // Rows and outputs around the panels (6 x 32) and the 16 lanes; depths of one group, of
    // several depth blocks (256) with a short last one.
    const Case cases[] = {{1, 1, 64, 64, 4, Spread::even, false}, // all zeros
                          {5, 15, 128, 32, 4, Spread::even, true},        {6, 16, 256, 64, 4, Spread::even, true},
                          {7, 17, 320, 64, 4, Spread::even, true},        {13, 33, 640, 128, 4, Spread::even, true},
                          {29, 70, 384, 128, 8, Spread::even, true},      {12, 32, 256, 32, 8, Spread::even, true},
                          {37, 48, 1024, 64, 4, Spread::even, true},      {2, 100, 3072, 64, 4, Spread::even, true},
                          {61, 9, 512, 128, 8, Spread::even, true},       {9, 40, 96, 32, 8, Spread::even, true},
                          {9, 40, 96, 32, 8, Spread::dominated, false},   {8, 33, 384, 128, 4, Spread::dominated, false},
                          {9, 40, 320, 32, 8, Spread::dominated, true},   {13, 70, 1024, 64, 4, Spread::dominated, true},
                          {8, 33, 2048, 128, 4, Spread::dominated, true}, {7, 64, 3072, 64, 4, Spread::dominated, true},
                          {11, 35, 64, 64, 8, Spread::lone, false},       {6, 48, 512, 32, 4, Spread::lone, true},
                          {10, 50, 256, 64, 8, Spread::halves, true}};
    std::uint32_t seed = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " x " << c.depth << " by " << c.outputs << ", groups of " << c.groupSize
                                        << ", " << c.bits << " bits, spread " << int(c.spread));
        Array x = activations(c.rows, c.depth, c.groupSize, c.spread, ++seed);
        float* values = x.mutableData<float>();
        // A group of zeros, and a row of tiny values.
        std::fill(values, values + c.groupSize, 0.0f);
        if (c.rows > 1)
            for (std::int64_t i = 0; i < c.depth; ++i)
                values[c.depth + i] *= 1e-30f;
        const QuantizedMatrix q = quantize(test::randomArray({c.outputs, c.depth}, ++seed), c.groupSize, c.bits);
        const Array bias = test::randomArray({c.outputs}, ++seed);
        const ExactProduct exact = exactProduct(x, dequantize(q.weight, q.scales, q.biases, c.groupSize, c.bits), bias);

        kernels::forcePath(Path::scalar);
        const Array reference = quantizedMatmul(x, q.weight, q.scales, q.biases, c.groupSize, c.bits, bias);
        kernels::forcePath(Path::avx512Vnni);
        const Array integer = quantizedMatmul(x, q.weight, q.scales, q.biases, c.groupSize, c.bits, bias);
        kernels::useBestPath();
        EXPECT_EQ(integer.shape(), reference.shape());
        EXPECT_LE(boundFraction(reference, exact), 1.0);
        EXPECT_LE(boundFraction(integer, exact), 1.0);
        EXPECT_EQ(test::identical(integer, reference), !c.integer);
    }
}

// Rows the integer codes cannot hold as the float product would take them: values that are not
// finite, subnormal ones, and rows of one or two values (with no bias to hide the rounding of
// the weights they meet), among ordinary rows that stay on the codes.
TEST(KernelDispatchTest, IntegerCodesGiveTheFloatProductsResultOnAwkwardRows)
{
    if (!kernels::isSupported(Path::avx512Vnni))
        GTEST_SKIP() << "this processor has no AVX-512 VNNI";
    // Rows 6 to 11 make a panel of ordinary rows that stays on the codes; the panels around it
    // each hold an awkward row.
    const std::int64_t rows = 26, depth = 256, outputs = 200;
    Array x = test::randomArray({rows, depth}, 300);
    float* values = x.mutableData<float>();
    values[1 * depth + 70] = std::numeric_limits<float>::infinity();
    values[2 * depth + 3] = std::numeric_limits<float>::quiet_NaN();
    for (std::int64_t i = 0; i < depth; ++i)
        values[3 * depth + i] *= 1e-39f;
    std::fill(values + 13 * depth, values + 14 * depth, 0.0f);
    values[13 * depth + 100] = 1.5f;
    std::fill(values + 19 * depth, values + 20 * depth, 0.0f);
    values[19 * depth + 7] = -2.0f;
    values[19 * depth + 200] = 1e-3f;
    for (const int bits : {4, 8}) {
        SCOPED_TRACE(testing::Message() << bits << " bits");
        const QuantizedMatrix q = quantize(test::randomArray({outputs, depth}, 301), 64, bits);
        const ExactProduct exact =
            exactProduct(x, dequantize(q.weight, q.scales, q.biases, 64, bits), Array::full({outputs}, 0.0f));
        kernels::forcePath(Path::scalar);
        const std::vector<float> reference = quantizedMatmul(x, q.weight, q.scales, q.biases, 64, bits).toFloats();
        kernels::forcePath(Path::avx512Vnni);
        const Array product = quantizedMatmul(x, q.weight, q.scales, q.biases, 64, bits);
        const std::vector<float> integer = product.toFloats();
        EXPECT_FALSE(
            std::equal(integer.begin() + 6 * outputs, integer.begin() + 12 * outputs, reference.begin() + 6 * outputs));
        for (std::size_t i = 0; i < integer.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "row " << i / outputs << ", output " << i % outputs);
            if (std::isfinite(reference[i])) {
                EXPECT_LE(std::abs(double(integer[i]) - exact.value[i]), exact.bound[i]);
            } else {
                EXPECT_EQ(std::isnan(integer[i]), std::isnan(reference[i]));
                EXPECT_EQ(integer[i] > 0, reference[i] > 0);
            }
        }
        // The gated unit's tiles mix the two kinds of rows alike.
        const QuantizedMatrix up = quantize(test::randomArray({outputs, depth}, 302), 64, bits);
        const Array gated =
            quantizedGatedMatmul(x, {q.weight, q.scales, q.biases, 64, bits}, {up.weight, up.scales, up.biases, 64, bits});
        EXPECT_TRUE(test::identical(gated, silu(product) * quantizedMatmul(x, up.weight, up.scales, up.biases, 64, bits)));
        kernels::useBestPath();
    }
}

TEST(KernelDispatchTest, ExpIsExactlyZeroFarBelowAndSaturatesAbove)
{
    // Excluded attention scores are -infinity; they must weigh exactly nothing.
    const float inputs[] = {-std::numeric_limits<float>::infinity(), -1000.0f, -88.0f, 0.0f, 1.0f, 100.0f};
    float out[std::size(inputs)];
    for (const Path path : {Path::scalar, Path::avx2, Path::avx512}) {
        if (!kernels::isSupported(path))
            continue;
        kernels::forcePath(path);
        kernels::active().unary(kernels::UnaryOp::exp, inputs, out, std::size(inputs));
        EXPECT_EQ(out[0], 0.0f) << kernels::pathName(path);
        EXPECT_EQ(out[1], 0.0f);
        EXPECT_EQ(out[2], 0.0f);
        EXPECT_EQ(out[3], 1.0f);
        EXPECT_NEAR(out[4], std::exp(1.0f), 2 * test::epsilon * std::exp(1.0f));
        EXPECT_TRUE(std::isfinite(out[5]));
    }
    kernels::useBestPath();
}

} // namespace
} // namespace vx::embeddings
