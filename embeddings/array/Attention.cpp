// Attention computed block by block: for a block of query rows, the scores against one block of
// keys at a time, folded into a running softmax (row maximum, row sum, weighted values), so
// memory stays at one block of scores per worker whatever the length. The products run on the
// kernels' panels: keys are arranged once as panels for every query block and head that reads
// them, values are read in place.

#include "embeddings/array/Ops.h"
#include "embeddings/array/Parallel.h"
#include "embeddings/array/kernels/Kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace vx::embeddings {
namespace {

// Key blocks are a whole number of weight panels on every path; the block of query rows is a
// whole number of row panels near 64. A row's result depends on neither: only on the key blocks.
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
        throw ArrayError("attention: " + std::to_string(heads) + " query heads cannot share " + std::to_string(kvHeads)
                         + " key/value heads");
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
        Array converted =
            given.dtype() == DType::boolean || given.dtype() == DType::float32 ? given : given.astype(DType::float32);
        if (converted.ndim() > 4)
            throw ArrayError("attention: mask " + describeShape(given.shape()) + " has too many dimensions");
        mask = broadcastTo(converted, {batch, heads, lq, lk});
    }

    Array output = Array::empty({batch, lq, heads, valueDepth});
    const Array result =
        output.withLayout({batch, heads, lq, valueDepth}, {lq * heads * valueDepth, valueDepth, heads * valueDepth, 1}, 0);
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

    const auto& table = kernels::active();
    const auto panelRows = std::int64_t(table.panelRows);
    const auto panelColumns = std::int64_t(table.panelColumns);
    const std::int64_t queryBlock = std::max<std::int64_t>(1, 64 / panelRows) * panelRows;
    const std::int64_t blocks = (lq + queryBlock - 1) / queryBlock;
    const std::int64_t group = heads / kvHeads;
    const std::int64_t causalOffset = lk - lq;
    const std::int64_t ldq = q.strides()[2], ldk = k.strides()[2], ldv = v.strides()[2];

    // Keys as weight panels, [batch][kv head][panel][depth][panelColumns].
    const std::int64_t keyPanels = (lk + panelColumns - 1) / panelColumns;
    const std::int64_t keyPanelSize = depth * panelColumns;
    Array keysPacked = Array::empty({batch * kvHeads * keyPanels * keyPanelSize});
    float* packedKeys = keysPacked.mutableData<float>();
    parallelFor(std::size_t(batch * kvHeads * keyPanels), [&](std::size_t task, int) {
        const std::int64_t bh = std::int64_t(task) / keyPanels;
        const std::int64_t j0 = (std::int64_t(task) % keyPanels) * panelColumns;
        const float* keys = pk + (bh / kvHeads) * k.strides()[0] + (bh % kvHeads) * k.strides()[1] + j0 * ldk;
        table.packColumns(keys, std::size_t(ldk), std::size_t(std::min(panelColumns, lk - j0)), std::size_t(depth),
                          packedKeys + std::int64_t(task) * keyPanelSize);
    });

    // Values as weight panels too, [batch][kv head][panel][key][panelColumns]: read in place,
    // rows a head apart would fall on the same few cache sets.
    const std::int64_t valuePanels = (valueDepth + panelColumns - 1) / panelColumns;
    const std::int64_t valuePanelSize = lk * panelColumns;
    Array valuesPacked = Array::empty({batch * kvHeads * valuePanels * valuePanelSize});
    float* packedValues = valuesPacked.mutableData<float>();
    parallelFor(std::size_t(batch * kvHeads * valuePanels), [&](std::size_t task, int) {
        const std::int64_t bh = std::int64_t(task) / valuePanels;
        const std::int64_t d0 = (std::int64_t(task) % valuePanels) * panelColumns;
        const std::int64_t width = std::min(panelColumns, valueDepth - d0);
        const float* values = pv + (bh / kvHeads) * v.strides()[0] + (bh % kvHeads) * v.strides()[1] + d0;
        float* panel = packedValues + std::int64_t(task) * valuePanelSize;
        for (std::int64_t j = 0; j < lk; ++j) {
            std::copy(values + j * ldv, values + j * ldv + width, panel + j * panelColumns);
            std::fill(panel + j * panelColumns + width, panel + (j + 1) * panelColumns, 0.0f);
        }
    });

    // Per worker: the queries and the weights of a block as row panels, the scores, the weighted
    // values, row maxima and sums.
    const std::int64_t scratchWidth =
        queryBlock * depth + 2 * queryBlock * keyBlock + queryBlock * valueDepth + 2 * queryBlock;
    const int threads = threadCount();
    Array scratch = Array::empty({std::int64_t(threads), scratchWidth});
    float* scratchBase = scratch.mutableData<float>();
    constexpr float negativeInfinity = -std::numeric_limits<float>::infinity();

    parallelFor(std::size_t(batch * heads * blocks), [&](std::size_t task, int worker) {
        const std::int64_t b = std::int64_t(task) / (heads * blocks);
        const std::int64_t h = (std::int64_t(task) / blocks) % heads;
        const std::int64_t r0 = (std::int64_t(task) % blocks) * queryBlock;
        const std::int64_t r1 = std::min(lq, r0 + queryBlock);
        const std::int64_t queryLength =
            options.lengths.empty() ? lq : std::clamp<std::int64_t>(options.lengths[std::size_t(b)], 0, lq);
        const std::int64_t keyLength =
            options.lengths.empty() ? lk : std::clamp<std::int64_t>(options.lengths[std::size_t(b)], 0, lk);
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
        const float* qBase = pq + b * q.strides()[0] + h * q.strides()[1] + r0 * ldq;
        const float* headValues = packedValues + (b * kvHeads + kvHead) * valuePanels * valuePanelSize;
        const float* headKeys = packedKeys + (b * kvHeads + kvHead) * keyPanels * keyPanelSize;

        float* queries = scratchBase + std::int64_t(worker) * scratchWidth;
        float* scores = queries + queryBlock * depth;
        float* weights = scores + queryBlock * keyBlock;
        float* accumulated = weights + queryBlock * keyBlock;
        float* rowMaximum = accumulated + queryBlock * valueDepth;
        float* rowSum = rowMaximum + queryBlock;
        std::fill(accumulated, accumulated + rows * valueDepth, 0.0f);
        std::fill(rowMaximum, rowMaximum + rows, negativeInfinity);
        std::fill(rowSum, rowSum + rows, 0.0f);
        const std::int64_t rowPanels = (rows + panelRows - 1) / panelRows;
        for (std::int64_t p = 0; p < rowPanels; ++p)
            table.packRows(qBase + p * panelRows * ldq, std::size_t(ldq),
                           std::size_t(std::min(panelRows, rows - p * panelRows)), std::size_t(depth),
                           queries + p * panelRows * depth);

        for (std::int64_t k0 = 0; k0 < keyEnd; k0 += keyBlock) {
            const std::int64_t cols = std::min(keyBlock, keyEnd - k0);
            for (std::int64_t p = 0; p < rowPanels; ++p)
                for (std::int64_t c0 = 0; c0 < cols; c0 += panelColumns)
                    table.multiplyPanels(queries + p * panelRows * depth, headKeys + (k0 + c0) / panelColumns * keyPanelSize,
                                         std::size_t(panelColumns), std::size_t(depth), scores + p * panelRows * cols + c0,
                                         std::size_t(cols), std::size_t(std::min(panelRows, rows - p * panelRows)),
                                         std::size_t(std::min(panelColumns, cols - c0)), false);
            for (std::int64_t i = 0; i < rows; ++i) {
                float* row = scores + i * cols;
                table.binary(kernels::BinaryOp::multiply, row, 1, &options.scale, 0, row, std::size_t(cols));
                const std::int64_t query = r0 + i;
                std::int64_t visible = cols;
                if (options.causal) {
                    visible = std::clamp<std::int64_t>(query + causalOffset + 1 - k0, 0, cols);
                    std::fill(row + visible, row + cols, negativeInfinity);
                }
                if (mask) {
                    const std::int64_t base =
                        b * maskStrides[0] + h * maskStrides[1] + query * maskStrides[2] + k0 * maskStrides[3];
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
            for (std::int64_t p = 0; p < rowPanels; ++p)
                table.packRows(scores + p * panelRows * cols, std::size_t(cols),
                               std::size_t(std::min(panelRows, rows - p * panelRows)), std::size_t(cols),
                               weights + p * panelRows * cols);
            for (std::int64_t c = 0; c < valuePanels; ++c) {
                const std::int64_t d0 = c * panelColumns;
                const float* values = headValues + c * valuePanelSize + k0 * panelColumns;
                for (std::int64_t p = 0; p < rowPanels; ++p)
                    table.multiplyPanels(weights + p * panelRows * cols, values, std::size_t(panelColumns),
                                         std::size_t(cols), accumulated + p * panelRows * valueDepth + d0,
                                         std::size_t(valueDepth), std::size_t(std::min(panelRows, rows - p * panelRows)),
                                         std::size_t(std::min(panelColumns, valueDepth - d0)), true);
            }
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
