// Attention computed block by block: for a block of query rows, the scores against one block of
// keys at a time, folded into a running softmax (row maximum, row sum, weighted values), so
// memory stays at one block of scores per worker whatever the length.

#include "embeddings/array/Gemm.h"
#include "embeddings/array/Ops.h"
#include "embeddings/array/Parallel.h"
#include "embeddings/array/kernels/Kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace vx::embeddings {
namespace {

constexpr std::int64_t queryBlock = 64;
constexpr std::int64_t keyBlock = 256;

// x with unit stride along the last axis and a row stride BLAS accepts; a copy otherwise.
Array rowsOperand(const Array& x)
{
    Array input = x.dtype() == DType::float32 ? x : x.astype(DType::float32);
    const std::int64_t rows = input.dim(-2);
    const std::int64_t width = input.dim(-1);
    const bool unitColumns = input.strides()[3] == 1 || width == 1;
    const bool rowsFit = rows == 1 || input.strides()[2] >= width;
    if (!unitColumns || !rowsFit)
        input = input.contiguous();
    return input;
}

void checkRank(const Array& x, const char* name)
{
    if (x.ndim() != 4)
        throw ArrayError(std::string("attention: ") + name + " must be [batch, heads, length, features], not "
                         + describeShape(x.shape()));
}

} // namespace

Array scaledDotProductAttention(const Array& queries, const Array& keys, const Array& values,
                                const AttentionOptions& options)
{
    checkRank(queries, "queries");
    checkRank(keys, "keys");
    checkRank(values, "values");
    const std::int64_t batch = queries.dim(0), heads = queries.dim(1), lq = queries.dim(2), depth = queries.dim(3);
    const std::int64_t kvHeads = keys.dim(1), lk = keys.dim(2), valueDepth = values.dim(3);
    if (keys.dim(0) != batch || values.dim(0) != batch || keys.dim(3) != depth || values.dim(1) != kvHeads
        || values.dim(2) != lk)
        throw ArrayError("attention: queries " + describeShape(queries.shape()) + ", keys " + describeShape(keys.shape())
                         + " and values " + describeShape(values.shape()) + " do not fit");
    if (kvHeads == 0 || heads % kvHeads != 0)
        throw ArrayError("attention: " + std::to_string(heads) + " query heads cannot share "
                         + std::to_string(kvHeads) + " key/value heads");
    if (!options.lengths.empty() && std::int64_t(options.lengths.size()) != batch)
        throw ArrayError("attention: " + std::to_string(options.lengths.size()) + " lengths for a batch of "
                         + std::to_string(batch));

    const Array q = rowsOperand(queries);
    const Array k = rowsOperand(keys);
    const Array v = rowsOperand(values);

    // The mask viewed as [batch, heads, queries, keys] with zero strides where it repeats.
    std::optional<Array> mask;
    if (options.mask) {
        const Array& given = *options.mask;
        // An integer mask could mean either; make the caller say which.
        if (given.dtype() != DType::boolean && !isFloating(given.dtype()))
            throw ArrayError(std::string("attention: a mask must be bool or floating point, not ")
                             + dtypeName(given.dtype()));
        Array converted = given.dtype() == DType::boolean || given.dtype() == DType::float32
            ? given
            : given.astype(DType::float32);
        if (converted.ndim() > 4)
            throw ArrayError("attention: mask " + describeShape(given.shape()) + " has too many dimensions");
        mask = broadcastTo(converted, {batch, heads, lq, lk});
    }

    Array output = Array::empty({batch, lq, heads, valueDepth});
    const Array result = output.withLayout({batch, heads, lq, valueDepth},
                                           {lq * heads * valueDepth, valueDepth, heads * valueDepth, 1}, 0);
    if (output.size() == 0)
        return result;
    float* out = output.mutableData<float>();
    const float* pq = q.data<float>();
    const float* pk = k.data<float>();
    const float* pv = v.data<float>();
    const bool boolMask = mask && mask->dtype() == DType::boolean;
    const bool* maskBools = boolMask ? mask->data<bool>() : nullptr;
    const float* maskFloats = mask && !boolMask ? mask->data<float>() : nullptr;
    const Strides maskStrides = mask ? mask->strides() : Strides(4, 0);

    const std::int64_t blocks = (lq + queryBlock - 1) / queryBlock;
    const std::int64_t group = heads / kvHeads;
    const std::int64_t causalOffset = lk - lq;
    const int threads = threadCount();
    const std::int64_t scratchWidth = queryBlock * keyBlock + queryBlock * valueDepth + 2 * queryBlock;
    Array scratch = Array::empty({std::int64_t(threads), scratchWidth});
    float* scratchBase = scratch.mutableData<float>();
    const auto& table = kernels::active();
    constexpr float negativeInfinity = -std::numeric_limits<float>::infinity();

    detail::prepareBlas();
    parallelFor(std::size_t(batch * heads * blocks), [&](std::size_t task, int worker) {
        const std::int64_t b = std::int64_t(task) / (heads * blocks);
        const std::int64_t h = (std::int64_t(task) / blocks) % heads;
        const std::int64_t r0 = (std::int64_t(task) % blocks) * queryBlock;
        const std::int64_t r1 = std::min(lq, r0 + queryBlock);
        const std::int64_t queryLength = options.lengths.empty() ? lq : std::clamp<std::int64_t>(options.lengths[std::size_t(b)], 0, lq);
        const std::int64_t keyLength = options.lengths.empty() ? lk : std::clamp<std::int64_t>(options.lengths[std::size_t(b)], 0, lk);
        const auto outputRow = [&](std::int64_t row) { return out + ((b * lq + row) * heads + h) * valueDepth; };

        const std::int64_t rows = std::max<std::int64_t>(0, std::min(r1, queryLength) - r0);
        for (std::int64_t row = r0 + rows; row < r1; ++row)
            std::fill(outputRow(row), outputRow(row) + valueDepth, 0.0f);
        if (rows == 0)
            return;

        std::int64_t keyEnd = keyLength;
        if (options.causal)
            keyEnd = std::min(keyEnd, r0 + rows + causalOffset);
        keyEnd = std::max<std::int64_t>(keyEnd, 0);

        const std::int64_t kvHead = h / group;
        const float* qBase = pq + b * q.strides()[0] + h * q.strides()[1] + r0 * q.strides()[2];
        const float* kBase = pk + b * k.strides()[0] + kvHead * k.strides()[1];
        const float* vBase = pv + b * v.strides()[0] + kvHead * v.strides()[1];
        const std::int64_t ldq = q.strides()[2], ldk = k.strides()[2], ldv = v.strides()[2];

        float* scores = scratchBase + std::int64_t(worker) * scratchWidth;
        float* accumulated = scores + queryBlock * keyBlock;
        float* rowMaximum = accumulated + queryBlock * valueDepth;
        float* rowSum = rowMaximum + queryBlock;
        std::fill(accumulated, accumulated + rows * valueDepth, 0.0f);
        std::fill(rowMaximum, rowMaximum + rows, negativeInfinity);
        std::fill(rowSum, rowSum + rows, 0.0f);

        for (std::int64_t k0 = 0; k0 < keyEnd; k0 += keyBlock) {
            const std::int64_t cols = std::min(keyBlock, keyEnd - k0);
            detail::sgemm(false, true, rows, cols, depth, options.scale, qBase, ldq, kBase + k0 * ldk, ldk, 0.0f,
                          scores, cols);
            for (std::int64_t i = 0; i < rows; ++i) {
                float* row = scores + i * cols;
                const std::int64_t query = r0 + i;
                std::int64_t visible = cols;
                if (options.causal) {
                    visible = std::clamp<std::int64_t>(query + causalOffset + 1 - k0, 0, cols);
                    std::fill(row + visible, row + cols, negativeInfinity);
                }
                if (mask) {
                    const std::int64_t base = b * maskStrides[0] + h * maskStrides[1] + query * maskStrides[2]
                        + k0 * maskStrides[3];
                    const std::int64_t step = maskStrides[3];
                    if (boolMask) {
                        for (std::int64_t j = 0; j < visible; ++j)
                            if (!maskBools[base + j * step])
                                row[j] = negativeInfinity;
                    } else {
                        for (std::int64_t j = 0; j < visible; ++j)
                            row[j] += maskFloats[base + j * step];
                    }
                }
                const float blockMaximum = table.maximum(row, std::size_t(cols));
                const float previous = rowMaximum[i];
                const float current = std::max(previous, blockMaximum);
                if (current == negativeInfinity) {
                    // Nothing visible to this row yet: it adds nothing.
                    std::fill(row, row + cols, 0.0f);
                    continue;
                }
                const float correction = previous == negativeInfinity ? 0.0f : std::exp(previous - current);
                const float blockSum = table.expShiftSum(row, std::size_t(cols), current);
                rowSum[i] = rowSum[i] * correction + blockSum;
                if (correction != 1.0f)
                    table.binary(kernels::BinaryOp::multiply, accumulated + i * valueDepth, 1, &correction, 0,
                                 accumulated + i * valueDepth, std::size_t(valueDepth));
                rowMaximum[i] = current;
            }
            detail::sgemm(false, false, rows, valueDepth, cols, 1.0f, scores, cols, vBase + k0 * ldv, ldv, 1.0f,
                          accumulated, valueDepth);
        }

        for (std::int64_t i = 0; i < rows; ++i) {
            float* target = outputRow(r0 + i);
            if (rowSum[i] > 0.0f)
                table.binary(kernels::BinaryOp::divide, accumulated + i * valueDepth, 1, &rowSum[i], 0, target,
                             std::size_t(valueDepth));
            else
                std::fill(target, target + valueDepth, 0.0f);
        }
    });
    return result;
}

std::vector<std::int64_t> validLengths(const Array& mask)
{
    if (mask.ndim() != 2)
        throw ArrayError("validLengths: the mask must be [batch, length], not " + describeShape(mask.shape()));
    const Array values = mask.contiguous();
    const std::int64_t rows = mask.dim(0), length = mask.dim(1);
    std::vector<std::int64_t> lengths(std::size_t(rows), 0);
    for (std::int64_t r = 0; r < rows; ++r)
        for (std::int64_t j = length; j-- > 0;)
            if (detail::loadElement(values.rawData(), values.dtype(), r * length + j) != 0) {
                lengths[std::size_t(r)] = j + 1;
                break;
            }
    return lengths;
}

} // namespace vx::embeddings
