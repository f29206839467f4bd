// The array operations against numpy (float64 references) on random inputs of odd shapes.
// Tolerances are in units of eps, one float32 rounding step at 1 (2^-23): a dot product of K
// terms may be off by K·eps times the sum of the terms' magnitudes, an element-wise function
// by a few eps of its value.

#include "ArrayTestSupport.h"

#include "embeddings/array/Ops.h"
#include "embeddings/array/Quantization.h"

#include <gtest/gtest.h>

#include <cctype>

namespace vx::embeddings {
namespace {

using test::allWithin;
using test::randomArray;
using test::randomIntegers;
using test::runNumpy;

TEST(OpsNumericsTest, MatrixProductsMatchNumpyWithinTheDotProductBound)
{
    // Transposed views, broadcast batch dimensions, tiles over several workers, and a linear layer.
    const Array wide = randomArray({9, 13}, 1);
    const Array tall = randomArray({31, 9}, 2);
    const ArrayMap inputs{
        {"a0", randomArray({3, 17, 33}, 3)}, {"b0", randomArray({33, 29}, 4)},   {"a1", randomArray({2, 1, 5, 7}, 5)},
        {"b1", randomArray({3, 7, 11}, 6)},  {"a2", transpose(wide, {1, 0})},    {"b2", transpose(tall, {1, 0})},
        {"a3", randomArray({130, 257}, 7)},  {"b3", randomArray({257, 190}, 8)}, {"x4", randomArray({2, 5, 67}, 9)},
        {"w4", randomArray({45, 67}, 10)},   {"bias4", randomArray({45}, 11)},   {"x5", randomArray({300, 513}, 12)},
        {"w5", randomArray({700, 513}, 13)},
    };
    const ArrayMap results{
        {"c0", matmul(inputs.at("a0"), inputs.at("b0"))},
        {"c1", matmul(inputs.at("a1"), inputs.at("b1"))},
        {"c2", matmul(transpose(wide, {1, 0}), transpose(tall, {1, 0}))},
        {"c3", matmul(inputs.at("a3"), inputs.at("b3"))},
        {"c4", linear(inputs.at("x4"), inputs.at("w4"), inputs.at("bias4"))},
        {"c5", linear(inputs.at("x5"), inputs.at("w5"))},
    };
    const ArrayMap expected = runNumpy(R"(
eps = float(np.finfo(np.float32).eps)
def product(name, a, b, bias=None):
    a = a.astype(np.float64); b = b.astype(np.float64)
    c = a @ b
    bound = a.shape[-1] * eps * (np.abs(a) @ np.abs(b))
    if bias is not None:
        c = c + bias
        bound = bound + eps * np.abs(c)
    outputs[name] = c
    outputs[name + "_bound"] = bound + eps * np.abs(c) + 1e-30
for i in range(4):
    product("c%d" % i, inputs["a%d" % i], inputs["b%d" % i])
product("c4", inputs["x4"], inputs["w4"].T, inputs["bias4"])
product("c5", inputs["x5"], inputs["w5"].T)
)",
                                       inputs);
    for (const auto& [name, actual] : results)
        EXPECT_TRUE(allWithin(actual, expected.at(name), expected.at(name + "_bound"))) << name;
}

TEST(OpsNumericsTest, ElementWiseArithmeticBroadcastsLikeNumpy)
{
    const Array base = randomArray({5, 3}, 20);
    const ArrayMap inputs{
        {"a", randomArray({3, 1, 5}, 21)},    {"b", randomArray({4, 5}, 22, 0.5f, 2.0f)},
        {"t", transpose(base, {1, 0})}, // [3, 5], not contiguous
        {"big", randomArray({3, 70000}, 23)}, {"row", randomArray({70000}, 24, 0.5f, 2.0f)},
    };
    const Array& a = inputs.at("a");
    const Array& b = inputs.at("b");
    const ArrayMap results{
        {"add", a + b},
        {"subtract", a - b},
        {"multiply", a * b},
        {"divide", a / b},
        {"maximum", maximum(a, b)},
        {"strided", inputs.at("t") * b.withLayout({1, 5}, {5, 1}, 0)},
        {"scalarLeft", 1.0f - a},
        {"bigDivide", inputs.at("big") / inputs.at("row")},
    };
    const ArrayMap expected = runNumpy(R"(
a = inputs["a"].astype(np.float64); b = inputs["b"].astype(np.float64)
outputs["add"] = a + b
outputs["subtract"] = a - b
outputs["multiply"] = a * b
outputs["divide"] = a / b
outputs["maximum"] = np.maximum(a, b)
outputs["strided"] = inputs["t"].astype(np.float64) * b[:1]
outputs["scalarLeft"] = 1.0 - a
outputs["bigDivide"] = inputs["big"].astype(np.float64) / inputs["row"]
)",
                                       inputs);
    // One correctly rounded operation: within half a step of the value.
    for (const auto& [name, actual] : results) {
        const Array& reference = expected.at(name);
        EXPECT_TRUE(allWithin(actual, reference,
                              multiply(Array::scalar(float(test::epsilon)), maximum(reference, 0.0f - reference))))
            << name;
    }
}

TEST(OpsNumericsTest, ActivationsNormsAndSoftmaxMatchNumpy)
{
    const ArrayMap inputs{
        {"x", randomArray({7, 129}, 30, -6.0f, 6.0f)},       {"wide", randomArray({5, 301}, 31, -3.0f, 5.0f)},
        {"weight", randomArray({301}, 32, 0.5f, 1.5f)},      {"bias", randomArray({301}, 33)},
        {"scores", randomArray({6, 77}, 34, -30.0f, 30.0f)},
    };
    const Array& x = inputs.at("x");
    const Array& wide = inputs.at("wide");
    const ArrayMap results{
        {"silu", silu(x)},
        {"gelu", gelu(x)},
        {"tanh", tanh(x)},
        {"softmax", softmax(inputs.at("scores"))},
        {"layerNorm", layerNorm(wide, inputs.at("weight"), inputs.at("bias"), 1e-5f)},
        {"layerNormPlain", layerNorm(wide, std::nullopt, std::nullopt, 1e-12f)},
        {"rmsNorm", rmsNorm(wide, inputs.at("weight"), 1e-6f)},
    };
    const ArrayMap expected = runNumpy(R"(
import math
eps = float(np.finfo(np.float32).eps)
x = inputs["x"].astype(np.float64)
erf = np.vectorize(math.erf)
outputs["silu"] = x / (1 + np.exp(-x))
outputs["silu_bound"] = 8 * eps * np.abs(outputs["silu"])
outputs["gelu"] = x * (1 + erf(x / math.sqrt(2))) / 2
# erf within 4 eps absolute (the 1 + erf of negative inputs cancels), then 4 eps relative.
outputs["gelu_bound"] = 0.5 * np.abs(x) * 4 * eps + 4 * eps * np.abs(outputs["gelu"])
outputs["tanh"] = np.tanh(x)
outputs["tanh_bound"] = 6 * eps * np.abs(outputs["tanh"])
s = inputs["scores"].astype(np.float64)
e = np.exp(s - s.max(axis=-1, keepdims=True))
outputs["softmax"] = e / e.sum(axis=-1, keepdims=True)
# x - max is rounded to float32 before exp: half a step of its size moves p by as much.
outputs["softmax_bound"] = (8 + s.shape[-1] / 8 + np.abs(s - s.max(axis=-1, keepdims=True))) * eps * outputs["softmax"] + 1e-45
w = inputs["wide"].astype(np.float64)
mean = w.mean(axis=-1, keepdims=True)
normalised = (w - mean) / np.sqrt(w.var(axis=-1, keepdims=True) + 1e-5)
outputs["layerNorm"] = normalised * inputs["weight"] + inputs["bias"]
outputs["layerNorm_bound"] = 32 * eps * (np.abs(normalised * inputs["weight"]) + np.abs(inputs["bias"]) + 1)
plain = (w - mean) / np.sqrt(w.var(axis=-1, keepdims=True) + 1e-12)
outputs["layerNormPlain"] = plain
outputs["layerNormPlain_bound"] = 32 * eps * (np.abs(plain) + 1)
rms = w / np.sqrt((w * w).mean(axis=-1, keepdims=True) + 1e-6) * inputs["weight"]
outputs["rmsNorm"] = rms
outputs["rmsNorm_bound"] = 16 * eps * (np.abs(rms) + 1e-3)
)",
                                       inputs);
    for (const auto& [name, actual] : results)
        EXPECT_TRUE(allWithin(actual, expected.at(name), expected.at(name + "_bound"))) << name;
}

TEST(OpsNumericsTest, RotaryEmbeddingMatchesNumpyInBothLayouts)
{
    const ArrayMap inputs{
        {"x", randomArray({2, 3, 37, 24}, 40)},
        {"far", randomArray({1, 2, 300, 20}, 41)},
        // Heads split off a projection: [B, L, H, D] viewed as [B, H, L, D].
        {"heads", transpose(randomArray({2, 37, 3, 24}, 42), {0, 2, 1, 3})},
    };
    const ArrayMap results{
        {"halves", rope(inputs.at("x"), 24, false, 10000.0f, 1.0f)},
        {"pairsPartial", rope(inputs.at("x"), 16, true, 1000000.0f, 0.25f, 5)},
        {"farPositions", rope(inputs.at("far"), 20, false, 1000000.0f, 1.0f, 4000)},
        {"headsView", rope(inputs.at("heads"), 24, false, 1000000.0f, 1.0f)},
    };
    const ArrayMap expected = runNumpy(R"(
eps = float(np.finfo(np.float32).eps)
def rope(x, dims, traditional, base, scale, offset):
    x = x.astype(np.float64)
    L = x.shape[-2]
    half = dims // 2
    freq = base ** (-2.0 * np.arange(half) / dims)
    angle = (offset + np.arange(L))[:, None] * scale * freq[None, :]
    c, s = np.cos(angle), np.sin(angle)
    out = x.copy()
    if traditional:
        x1, x2 = x[..., 0:dims:2], x[..., 1:dims:2]
        out[..., 0:dims:2] = x1 * c - x2 * s
        out[..., 1:dims:2] = x2 * c + x1 * s
    else:
        x1, x2 = x[..., :half], x[..., half:dims]
        out[..., :half] = x1 * c - x2 * s
        out[..., half:dims] = x2 * c + x1 * s
    # cos and sin rounded to float32, two products and a sum: 4 eps of the inputs' size.
    bound = np.zeros_like(out)
    magnitude = np.abs(x[..., :dims]).reshape(x.shape[:-1] + (2, half) if not traditional else x.shape[:-1] + (half, 2))
    pair = magnitude.sum(axis=-2 if not traditional else -1)
    if traditional:
        bound[..., 0:dims:2] = bound[..., 1:dims:2] = 4 * eps * pair
    else:
        bound[..., :half] = bound[..., half:dims] = 4 * eps * pair
    return out, bound + 1e-30
for name, args in [("halves", ("x", 24, False, 10000.0, 1.0, 0)),
                   ("pairsPartial", ("x", 16, True, 1000000.0, 0.25, 5)),
                   ("farPositions", ("far", 20, False, 1000000.0, 1.0, 4000)),
                   ("headsView", ("heads", 24, False, 1000000.0, 1.0, 0))]:
    outputs[name], outputs[name + "_bound"] = rope(inputs[args[0]], *args[1:])
)",
                                       inputs);
    for (const auto& [name, actual] : results)
        EXPECT_TRUE(allWithin(actual, expected.at(name), expected.at(name + "_bound"))) << name;

    // Heads viewed out of a projection keep its order in memory; the fused normalisation gives
    // what the two steps give.
    const Array& heads = inputs.at("heads");
    EXPECT_EQ(results.at("headsView").strides(), heads.strides());
    const Array weight = randomArray({24}, 43, 0.5f, 1.5f);
    EXPECT_TRUE(test::identical(rmsNormRope(heads, weight, 1e-6f, 24, false, 1000000.0f, 1.0f),
                                rope(rmsNorm(heads, weight, 1e-6f), 24, false, 1000000.0f, 1.0f)));
    EXPECT_TRUE(test::identical(rmsNormRope(inputs.at("x"), weight, 1e-5f, 16, true, 10000.0f, 0.5f, 7),
                                rope(rmsNorm(inputs.at("x"), weight, 1e-5f), 16, true, 10000.0f, 0.5f, 7)));
}

TEST(OpsNumericsTest, ReductionsAndLookupsMatchNumpy)
{
    const Array table = randomArray({50, 19}, 51);
    const ArrayMap inputs{
        {"x", randomArray({4, 6, 33}, 50)},
        {"table", table},
        {"tableHalf", table.astype(DType::bfloat16)},
        {"ids", randomIntegers({3, 4}, 52, 0, 50)},
        {"mask", randomIntegers({4, 6}, 53, 0, 2).astype(DType::boolean)},
    };
    const Array& x = inputs.at("x");
    const ArrayMap results{
        {"sum0", sum(x, 0, true)},
        {"sum1", sum(x, 1)},
        {"sum2", sum(x, -1)},
        {"norm", norm(x, true)},
        {"take", take(table, inputs.at("ids"))},
        {"takeHalf", take(inputs.at("tableHalf"), inputs.at("ids"))},
        {"countMask", sum(inputs.at("mask"), 1)},
    };
    const ArrayMap expected = runNumpy(R"(
eps = float(np.finfo(np.float32).eps)
x = inputs["x"].astype(np.float64)
for name, axis, keep in [("sum0", 0, True), ("sum1", 1, False), ("sum2", -1, False)]:
    outputs[name] = x.sum(axis=axis, keepdims=keep)
    outputs[name + "_bound"] = x.shape[axis] * eps * np.abs(x).sum(axis=axis, keepdims=keep)
outputs["norm"] = np.sqrt((x * x).sum(axis=-1, keepdims=True))
outputs["norm_bound"] = x.shape[-1] * eps * outputs["norm"]
outputs["take"] = inputs["table"][inputs["ids"]]
outputs["take_bound"] = np.zeros(1)
outputs["takeHalf"] = inputs["tableHalf"][inputs["ids"]]
outputs["takeHalf_bound"] = np.zeros(1)
outputs["countMask"] = inputs["mask"].sum(axis=1).astype(np.int32)
outputs["countMask_bound"] = np.zeros(1)
)",
                                       inputs);
    for (const auto& [name, actual] : results)
        EXPECT_TRUE(allWithin(actual, expected.at(name), expected.at(name + "_bound"))) << name;
    EXPECT_EQ(results.at("countMask").dtype(), DType::int32);
}

TEST(OpsNumericsTest, QuantisationFollowsTheAffineRuleAndItsPacking)
{
    // Numpy quantises with the same rule and packs the codes itself; the dequantised values and
    // the products are checked against numpy's unpacking of our words. The deep matrix spans
    // several depth blocks of the product, with rows and columns that fill no panel evenly.
    Array w = randomArray({48, 256}, 60);
    // A constant group gets the smallest scale instead of dividing by zero.
    float* first = w.mutableData<float>();
    for (int i = 0; i < 64; ++i)
        first[i] = 0.25f;
    struct Case {
        const char* name;
        const char* matrix;
        int groupSize;
        int bits;
    };
    const Case cases[] = {{"g64b4", "w", 64, 4},
                          {"g32b8", "w", 32, 8},
                          {"g128b4", "w", 128, 4},
                          {"deepG128b4", "deep", 128, 4},
                          {"deepG32b8", "deep", 32, 8}};
    ArrayMap inputs{{"w", w},
                    {"x", randomArray({37, 256}, 61)},
                    {"bias", randomArray({48}, 62)},
                    {"ids", randomIntegers({2, 5}, 63, 0, 48)},
                    {"deep", randomArray({70, 640}, 64)},
                    {"deepX", randomArray({29, 640}, 65)},
                    {"deepBias", randomArray({70}, 66)},
                    {"deepIds", randomIntegers({4}, 67, 0, 70)}};
    ArrayMap results;
    for (const Case& c : cases) {
        const std::string matrix = c.matrix;
        const std::string prefix = matrix == "w" ? "" : matrix;
        const auto input = [&](const std::string& name) -> const Array& {
            return inputs.at(prefix.empty() ? name : prefix + char(std::toupper(name[0])) + name.substr(1));
        };
        const QuantizedMatrix q = quantize(inputs.at(matrix), c.groupSize, c.bits);
        const std::string name = c.name;
        inputs.emplace(name + "_packed", q.weight);
        inputs.emplace(name + "_scales", q.scales);
        inputs.emplace(name + "_biases", q.biases);
        results.emplace(name + "_dequantized", dequantize(q.weight, q.scales, q.biases, c.groupSize, c.bits));
        results.emplace(name + "_matmul",
                        quantizedMatmul(input("x"), q.weight, q.scales, q.biases, c.groupSize, c.bits, input("bias")));
        results.emplace(name + "_take", quantizedTake(q.weight, q.scales, q.biases, input("ids"), c.groupSize, c.bits));
    }
    const ArrayMap expected = runNumpy(R"(
eps = float(np.finfo(np.float32).eps)
def quantize(w, group, bits):
    levels = np.float32(2 ** bits - 1)
    g = w.reshape(w.shape[0], -1, group)
    low = g.min(axis=-1); high = g.max(axis=-1)
    scales = np.maximum((high - low) / levels, np.float32(1e-7)).astype(np.float32)
    codes = np.clip(np.round((g - low[..., None]) / scales[..., None]), 0, levels).astype(np.uint32)
    codes = codes.reshape(w.shape[0], -1, 32 // bits)
    shifts = (np.arange(32 // bits, dtype=np.uint32) * bits)
    packed = (codes << shifts).sum(axis=-1, dtype=np.uint64).astype(np.uint32)
    return packed, scales, low.astype(np.float32)
def unpack(packed, bits):
    shifts = (np.arange(32 // bits, dtype=np.uint32) * bits)
    codes = (packed[..., None] >> shifts) & np.uint32(2 ** bits - 1)
    return codes.reshape(packed.shape[0], -1)
for name, matrix, group, bits in [("g64b4", "w", 64, 4), ("g32b8", "w", 32, 8), ("g128b4", "w", 128, 4),
                                  ("deepG128b4", "deep", 128, 4), ("deepG32b8", "deep", 32, 8)]:
    x, bias, ids = (inputs["x"], inputs["bias"], inputs["ids"]) if matrix == "w" else \
        (inputs["deepX"], inputs["deepBias"], inputs["deepIds"])
    packed, scales, biases = quantize(inputs[matrix], group, bits)
    outputs[name + "_packedReference"] = packed
    outputs[name + "_scalesReference"] = scales
    outputs[name + "_biasesReference"] = biases
    codes = unpack(inputs[name + "_packed"], bits).astype(np.float64)
    s = np.repeat(inputs[name + "_scales"].astype(np.float64), group, axis=1)
    b = np.repeat(inputs[name + "_biases"].astype(np.float64), group, axis=1)
    d = s * codes + b
    outputs[name + "_dequantized"] = d
    outputs[name + "_dequantized_bound"] = 0.5 * eps * np.abs(d) + 1e-45
    x = x.astype(np.float64)
    dq = d.astype(np.float32).astype(np.float64)
    m = x @ dq.T + bias
    outputs[name + "_matmul"] = m
    outputs[name + "_matmul_bound"] = x.shape[1] * eps * (np.abs(x) @ np.abs(dq).T) + 2 * eps * np.abs(m)
    outputs[name + "_take"] = d[ids]
    outputs[name + "_take_bound"] = 0.5 * eps * np.abs(d[ids]) + 1e-45
)",
                                       inputs);
    for (const Case& c : cases) {
        const std::string name = c.name;
        EXPECT_EQ(inputs.at(name + "_packed").toVector<std::uint32_t>(),
                  expected.at(name + "_packedReference").toVector<std::uint32_t>())
            << name;
        EXPECT_EQ(inputs.at(name + "_scales").toFloats(), expected.at(name + "_scalesReference").toFloats()) << name;
        EXPECT_EQ(inputs.at(name + "_biases").toFloats(), expected.at(name + "_biasesReference").toFloats()) << name;
        for (const char* part : {"_dequantized", "_matmul", "_take"})
            EXPECT_TRUE(allWithin(results.at(name + part), expected.at(name + part), expected.at(name + part + "_bound")))
                << name << part;
    }
}

TEST(OpsNumericsTest, ProductsOfOneInputGiveWhatEachProductGivesAlone)
{
    // Matrices of different widths, groups and bits, one with a bias, against one input of
    // three dimensions (one row with a stretch of values far smaller than the rest); also an
    // input without rows and one without columns.
    Array x = randomArray({2, 19, 384}, 80);
    for (std::int64_t i = 32; i < 64; ++i)
        x.mutableData<float>()[5 * 384 + i] *= 1e-37f;
    const QuantizedMatrix a = quantize(randomArray({40, 384}, 81), 64, 4);
    const QuantizedMatrix b = quantize(randomArray({7, 384}, 82), 128, 8);
    const QuantizedMatrix c = quantize(randomArray({100, 384}, 83), 32, 4);
    const Array bias = randomArray({7}, 84);
    const std::vector<Array> together = quantizedMatmuls(x, {{a.weight, a.scales, a.biases, 64, 4},
                                                             {b.weight, b.scales, b.biases, 128, 8, &bias},
                                                             {c.weight, c.scales, c.biases, 32, 4}});
    ASSERT_EQ(together.size(), 3u);
    EXPECT_TRUE(test::identical(together[0], quantizedMatmul(x, a.weight, a.scales, a.biases, 64, 4)));
    EXPECT_TRUE(test::identical(together[1], quantizedMatmul(x, b.weight, b.scales, b.biases, 128, 8, bias)));
    EXPECT_TRUE(test::identical(together[2], quantizedMatmul(x, c.weight, c.scales, c.biases, 32, 4)));
    EXPECT_EQ(together[1].shape(), (Shape{2, 19, 7}));

    // The gated unit: tiles of rows and columns, a bias on the values only.
    const Array manyRows = randomArray({2, 300, 384}, 85);
    const QuantizedMatrix up = quantize(randomArray({100, 384}, 86), 64, 4);
    const Array upBias = randomArray({100}, 87);
    EXPECT_TRUE(test::identical(quantizedGatedMatmul(manyRows, {c.weight, c.scales, c.biases, 32, 4},
                                                     {up.weight, up.scales, up.biases, 64, 4, &upBias}),
                                silu(quantizedMatmul(manyRows, c.weight, c.scales, c.biases, 32, 4))
                                    * quantizedMatmul(manyRows, up.weight, up.scales, up.biases, 64, 4, upBias)));
    EXPECT_THROW(quantizedGatedMatmul(x, {a.weight, a.scales, a.biases, 64, 4}, {c.weight, c.scales, c.biases, 32, 4}),
                 ArrayError);

    const std::vector<Array> noRows = quantizedMatmuls(Array::empty({0, 384}), {{a.weight, a.scales, a.biases, 64, 4}});
    EXPECT_EQ(noRows.front().shape(), (Shape{0, 40}));
    const QuantizedMatrix empty{Array::empty({3, 0}, DType::uint32), Array::empty({3, 0}), Array::empty({3, 0})};
    const Array shortBias = Array::from<float>({1.0f, 2.0f, 3.0f}, {3});
    const Array biasOnly = quantizedMatmul(Array::empty({2, 0}), empty.weight, empty.scales, empty.biases, 64, 4, shortBias);
    EXPECT_EQ(biasOnly.toFloats(), (std::vector<float>{1, 2, 3, 1, 2, 3}));
}

TEST(OpsNumericsTest, BlockwiseAttentionMatchesPlainAttention)
{
    // Plain numpy attention: the whole score matrix, the masks, softmax, then the values; rows
    // past a row's length and rows that may see no key are zero.
    struct Case {
        std::string name;
        std::int64_t batch, heads, kvHeads, queries, keys, depth;
        bool causal;
        std::string mask; // "", "additive" ([B, 1, 1, Lk] of 0 / -10000) or "bool" ([B, 1, Lq, Lk])
        std::vector<std::int64_t> lengths;
    };
    const std::vector<Case> cases{
        {"causalPadded", 2, 4, 2, 300, 300, 32, true, "", {300, 171}},
        {"additive", 2, 3, 3, 77, 77, 16, false, "additive", {}},
        {"boolean", 2, 2, 1, 40, 70, 24, false, "bool", {}},
        {"single", 1, 2, 2, 1, 1, 8, true, "", {}},
        {"causalOffset", 1, 2, 1, 5, 9, 8, true, "", {}},
        {"longKeys", 1, 1, 1, 3, 600, 64, false, "", {}},
    };
    ArrayMap inputs;
    ArrayMap results;
    std::uint32_t seed = 70;
    for (const Case& c : cases) {
        // Queries come from a [B, L, H, D] projection, as in the models: a transposed view.
        const Array q = transpose(randomArray({c.batch, c.queries, c.heads, c.depth}, seed++), {0, 2, 1, 3});
        const Array k = randomArray({c.batch, c.kvHeads, c.keys, c.depth}, seed++);
        const Array v = randomArray({c.batch, c.kvHeads, c.keys, c.depth}, seed++);
        AttentionOptions options;
        options.scale = 1.0f / std::sqrt(float(c.depth));
        options.causal = c.causal;
        options.lengths = c.lengths;
        if (c.mask == "additive") {
            Array real = randomIntegers({c.batch, c.keys}, seed++, 0, 4).astype(DType::boolean);
            bool* bits = real.mutableData<bool>();
            bits[0] = true;
            for (std::int64_t j = c.keys - 10; j < c.keys; ++j)
                bits[j] = false; // padding at the end of row 0
            inputs.emplace(c.name + "_real", real);
            options.mask = reshape((1.0f - real) * -10000.0f, {c.batch, 1, 1, c.keys});
        } else if (c.mask == "bool") {
            Array allowed = randomIntegers({c.batch, 1, c.queries, c.keys}, seed++, 0, 3).astype(DType::boolean);
            bool* bits = allowed.mutableData<bool>();
            for (std::int64_t j = 0; j < c.keys; ++j)
                bits[3 * c.keys + j] = false; // query 3 of batch 0 may see nothing
            inputs.emplace(c.name + "_allowed", allowed);
            options.mask = allowed;
        }
        inputs.emplace(c.name + "_q", q);
        inputs.emplace(c.name + "_k", k);
        inputs.emplace(c.name + "_v", v);
        results.emplace(c.name, scaledDotProductAttention(q, k, v, options));
    }
    const ArrayMap expected = runNumpy(R"(
eps = float(np.finfo(np.float32).eps)
cases = [("causalPadded", True, "", [300, 171]), ("additive", False, "additive", None),
         ("boolean", False, "bool", None), ("single", True, "", None),
         ("causalOffset", True, "", None), ("longKeys", False, "", None)]
for name, causal, mask, lengths in cases:
    q = inputs[name + "_q"].astype(np.float64)
    k = inputs[name + "_k"].astype(np.float64)
    v = inputs[name + "_v"].astype(np.float64)
    B, H, Lq, D = q.shape
    group = H // k.shape[1]
    k = np.repeat(k, group, axis=1); v = np.repeat(v, group, axis=1)
    Lk = k.shape[2]
    scale = np.float32(1 / np.sqrt(np.float32(D)))
    s = (q @ k.transpose(0, 1, 3, 2)) * scale
    sabs = (np.abs(q) @ np.abs(k).transpose(0, 1, 3, 2)) * scale
    allowed = np.ones((B, 1, Lq, Lk), dtype=bool)
    if causal:
        allowed &= (np.arange(Lk)[None, :] <= np.arange(Lq)[:, None] + (Lk - Lq))[None, None]
    if lengths is not None:
        for b, n in enumerate(lengths):
            allowed[b, :, :, n:] = False
            allowed[b, :, n:, :] = False
    if mask == "additive":
        s = s + ((1.0 - inputs[name + "_real"]) * -10000.0)[:, None, None, :]
    if mask == "bool":
        allowed &= inputs[name + "_allowed"]
    s = np.where(allowed, s, -np.inf)
    top = s.max(axis=-1, keepdims=True)
    e = np.where(allowed, np.exp(s - np.where(np.isfinite(top), top, 0)), 0)
    total = e.sum(axis=-1, keepdims=True)
    p = np.where(total > 0, e / np.where(total > 0, total, 1), 0)
    o = p @ v
    outputs[name] = o
    # Scores off by D eps of their magnitude move the weights by as much; then a few eps per
    # accumulation step.
    shift = (p * sabs) * D * eps
    outputs[name + "_bound"] = 2 * (shift @ np.abs(v) + shift.sum(-1, keepdims=True) * np.abs(o)) \
        + (16 + Lk / 16) * eps * (p @ np.abs(v))
)",
                                       inputs);
    for (const Case& c : cases)
        EXPECT_TRUE(allWithin(results.at(c.name), expected.at(c.name), expected.at(c.name + "_bound"))) << c.name;
}

TEST(OpsNumericsTest, ValidLengthsEndAtTheLastRealToken)
{
    const Array mask = Array::from<std::int32_t>({1, 1, 0, 0, 1, 0, 1, 1, 0, 0, 0, 0}, {3, 4});
    EXPECT_EQ(validLengths(mask), (std::vector<std::int64_t>{2, 4, 0}));
}

} // namespace
} // namespace vx::embeddings
