#pragma once

// Operations on arrays: views, element-wise arithmetic with broadcasting, reductions, matrix
// products, normalisations, activations, rotary embeddings, embedding lookup and attention.
// Everything is computed in float32 with float32 accumulation; inputs of other numeric types
// are converted first. Operations are eager: the result is computed when the call returns.
// Wrong shapes or types fail with ArrayError.

#include "embeddings/array/Array.h"

#include <optional>
#include <vector>

namespace vx::embeddings {

// Views (no copy where the layout allows it).

// One dimension may be -1 and is then inferred. Copies when x is not contiguous.
Array reshape(const Array& x, Shape shape);
// axes is a permutation of the dimensions.
Array transpose(const Array& x, const std::vector<int>& axes);
Array expandDims(const Array& x, int axis);
// The axis must have size 1.
Array squeeze(const Array& x, int axis);
// Elements [start, stop) of one axis.
Array slice(const Array& x, int axis, std::int64_t start, std::int64_t stop);
// numpy broadcasting: dimensions of size 1 (and missing leading ones) repeat.
Array broadcastTo(const Array& x, const Shape& shape);
Shape broadcastShapes(const Shape& a, const Shape& b);

// Element-wise, with numpy broadcasting; the result is float32.
Array add(const Array& a, const Array& b);
Array subtract(const Array& a, const Array& b);
Array multiply(const Array& a, const Array& b);
Array divide(const Array& a, const Array& b);
Array maximum(const Array& a, const Array& b);

inline Array operator+(const Array& a, const Array& b)
{
    return add(a, b);
}
inline Array operator-(const Array& a, const Array& b)
{
    return subtract(a, b);
}
inline Array operator*(const Array& a, const Array& b)
{
    return multiply(a, b);
}
inline Array operator/(const Array& a, const Array& b)
{
    return divide(a, b);
}
inline Array operator+(const Array& a, float b)
{
    return add(a, Array::scalar(b));
}
inline Array operator-(const Array& a, float b)
{
    return subtract(a, Array::scalar(b));
}
inline Array operator*(const Array& a, float b)
{
    return multiply(a, Array::scalar(b));
}
inline Array operator/(const Array& a, float b)
{
    return divide(a, Array::scalar(b));
}
inline Array operator+(float a, const Array& b)
{
    return add(Array::scalar(a), b);
}
inline Array operator-(float a, const Array& b)
{
    return subtract(Array::scalar(a), b);
}
inline Array operator*(float a, const Array& b)
{
    return multiply(Array::scalar(a), b);
}
inline Array operator/(float a, const Array& b)
{
    return divide(Array::scalar(a), b);
}

// a != b element by element (broadcasting), as bool; integers are compared exactly.
Array notEqual(const Array& a, const Array& b);

Array silu(const Array& x);
// The exact GELU: x (1 + erf(x / sqrt 2)) / 2.
Array gelu(const Array& x);
Array tanh(const Array& x);

// Sum over one axis: float32 for floating inputs, int32 for integer and bool inputs.
Array sum(const Array& x, int axis, bool keepDims = false);
// Euclidean norm over the last axis.
Array norm(const Array& x, bool keepDims = false);

// a [..., M, K] times b [..., K, N]; the leading dimensions broadcast. Transposed views are
// used as they are.
Array matmul(const Array& a, const Array& b);
// x [..., K] times the transpose of weight [N, K], plus bias [N] when given: [..., N].
Array linear(const Array& x, const Array& weight, const std::optional<Array>& bias = std::nullopt);

// Over the last axis.
Array softmax(const Array& x);
// (x - mean) / sqrt(variance + eps), times weight and plus bias when given, over the last axis.
Array layerNorm(const Array& x, const std::optional<Array>& weight, const std::optional<Array>& bias, float eps);
// x / sqrt(mean(x^2) + eps) times weight, over the last axis.
Array rmsNorm(const Array& x, const Array& weight, float eps);

// Rotary position embedding of x [..., L, D] (positions along the second-to-last axis, starting
// at offset). The first `dims` features are rotated, the rest pass through. Feature pair i
// turns by (offset + l) * scale * base^(-2i / dims). Non-traditional pairs feature i with
// i + dims / 2; traditional pairs 2i with 2i + 1. The result keeps x's order in memory when x is
// a view with permuted axes of a contiguous array (heads split off a projection), so that view
// is not copied.
Array rope(const Array& x, int dims, bool traditional, float base, float scale, std::int64_t offset = 0);
// rope(rmsNorm(x, weight, eps), ...) in one pass, with the same result.
Array rmsNormRope(const Array& x, const Array& weight, float eps, int dims, bool traditional, float base, float scale,
                  std::int64_t offset = 0);

// Rows of table [V, D] (any float type) for integer ids of any shape: [..., D] float32. An id
// outside [0, V) fails.
Array take(const Array& table, const Array& ids);

struct AttentionOptions {
    float scale = 1.0f;
    // Query i sees keys j <= i + (keys - queries).
    bool causal = false;
    // Broadcastable to [batch, heads, queries, keys]: bool (true where a key may be seen) or a
    // float mask added to the scores; integer masks are refused.
    std::optional<Array> mask;
    // Real tokens per batch row, padding after them: query rows at or past the length give zeros
    // and keys there are not seen. Empty means every position is real.
    std::vector<std::int64_t> lengths;
};

// softmax(q kᵀ · scale + mask) v, computed block by block with a running softmax, so the
// [queries, keys] score matrix is never held whole. q [B, H, Lq, D], k [B, Hkv, Lk, D],
// v [B, Hkv, Lk, Dv]; H a multiple of Hkv (each key/value head serves H / Hkv query heads).
// Returns [B, H, Lq, Dv], laid out so that transposing it to [B, Lq, H, Dv] is free. A query row
// that may see no key gives zeros.
Array scaledDotProductAttention(const Array& q, const Array& k, const Array& v, const AttentionOptions& options);

// For a [B, L] mask (true or non-zero for real tokens): per row, one past its last real token.
std::vector<std::int64_t> validLengths(const Array& mask);

} // namespace vx::embeddings
