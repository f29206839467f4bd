#include "embeddings/array/Quantization.h"

#include "embeddings/array/Gemm.h"
#include "embeddings/array/Parallel.h"
#include "embeddings/array/kernels/Kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace vx::embeddings {
namespace {

struct PackedLayout {
    std::int64_t rows = 0;
    std::int64_t columns = 0; // K, the unpacked width
    std::int64_t words = 0;
    std::int64_t groups = 0;
};

PackedLayout checkPacked(const Array& weight, const Array& scales, const Array& biases, int groupSize, int bits,
                         const char* operation)
{
    checkQuantization(groupSize, bits);
    if (weight.dtype() != DType::uint32 || weight.ndim() != 2)
        throw ArrayError(std::string(operation) + ": packed weights must be a uint32 matrix, not "
                         + dtypeName(weight.dtype()) + " " + describeShape(weight.shape()));
    PackedLayout layout;
    layout.rows = weight.dim(0);
    layout.words = weight.dim(1);
    layout.columns = layout.words * (32 / bits);
    if (layout.columns % groupSize != 0)
        throw ArrayError(std::string(operation) + ": rows of " + std::to_string(layout.columns)
                         + " values do not split into groups of " + std::to_string(groupSize));
    layout.groups = layout.columns / groupSize;
    const Shape expected{layout.rows, layout.groups};
    for (const Array* part : {&scales, &biases})
        if (!isFloating(part->dtype()) || part->shape() != expected)
            throw ArrayError(std::string(operation) + ": scales and biases must be float " + describeShape(expected)
                             + " for packed weights " + describeShape(weight.shape()) + ", not "
                             + dtypeName(part->dtype()) + " " + describeShape(part->shape()));
    return layout;
}

Array contiguousFloat32Quantization(const Array& x)
{
    return x.dtype() == DType::float32 ? x.contiguous() : x.astype(DType::float32);
}

std::vector<std::int64_t> checkedIds(const Array& ids, std::int64_t rows, const char* operation)
{
    if (ids.dtype() != DType::int32 && ids.dtype() != DType::uint32)
        throw ArrayError(std::string(operation) + ": ids must be integers, not " + dtypeName(ids.dtype()));
    const Array values = ids.contiguous();
    std::vector<std::int64_t> result(std::size_t(values.size()));
    for (std::int64_t i = 0; i < values.size(); ++i) {
        const auto id = std::int64_t(detail::loadElement(values.rawData(), values.dtype(), i));
        if (id < 0 || id >= rows)
            throw ArrayError(std::string(operation) + ": id " + std::to_string(id) + " is outside the table's "
                             + std::to_string(rows) + " rows");
        result[std::size_t(i)] = id;
    }
    return result;
}

} // namespace

void checkQuantization(int groupSize, int bits)
{
    if (bits != 4 && bits != 8)
        throw ArrayError("Quantisation with " + std::to_string(bits) + " bits is not supported (4 or 8)");
    if (groupSize != 32 && groupSize != 64 && groupSize != 128)
        throw ArrayError("Quantisation groups of " + std::to_string(groupSize)
                         + " values are not supported (32, 64 or 128)");
}

QuantizedMatrix quantize(const Array& w, int groupSize, int bits)
{
    checkQuantization(groupSize, bits);
    if (w.ndim() != 2 || !isFloating(w.dtype()))
        throw ArrayError("quantize: needs a float matrix, not " + std::string(dtypeName(w.dtype())) + " "
                         + describeShape(w.shape()));
    const std::int64_t rows = w.dim(0), columns = w.dim(1);
    if (columns % groupSize != 0)
        throw ArrayError("quantize: rows of " + std::to_string(columns) + " values do not split into groups of "
                         + std::to_string(groupSize));
    const std::int64_t perWord = 32 / bits;
    const std::int64_t groups = columns / groupSize;
    const auto levels = float((1 << bits) - 1);
    const Array input = contiguousFloat32Quantization(w);
    QuantizedMatrix result{Array::zeros({rows, columns / perWord}, DType::uint32), Array::empty({rows, groups}),
                           Array::empty({rows, groups})};
    const float* in = input.data<float>();
    auto* packed = result.weight.mutableData<std::uint32_t>();
    float* scales = result.scales.mutableData<float>();
    float* biases = result.biases.mutableData<float>();
    parallelFor(std::size_t(rows), [&](std::size_t r, int) {
        for (std::int64_t g = 0; g < groups; ++g) {
            const float* values = in + std::int64_t(r) * columns + g * groupSize;
            const auto [low, high] = std::minmax_element(values, values + groupSize);
            const float scale = std::max((*high - *low) / levels, 1e-7f);
            const float bias = *low;
            scales[std::int64_t(r) * groups + g] = scale;
            biases[std::int64_t(r) * groups + g] = bias;
            for (std::int64_t j = 0; j < groupSize; ++j) {
                const float code = std::clamp(std::nearbyint((values[j] - bias) / scale), 0.0f, levels);
                const std::int64_t column = g * groupSize + j;
                packed[std::int64_t(r) * (columns / perWord) + column / perWord] |= std::uint32_t(code)
                    << (bits * (column % perWord));
            }
        }
    });
    return result;
}

Array dequantize(const Array& weight, const Array& scales, const Array& biases, int groupSize, int bits)
{
    const PackedLayout layout = checkPacked(weight, scales, biases, groupSize, bits, "dequantize");
    const Array packed = weight.contiguous();
    const Array s = contiguousFloat32Quantization(scales);
    const Array b = contiguousFloat32Quantization(biases);
    Array result = Array::empty({layout.rows, layout.columns});
    const auto* words = packed.data<std::uint32_t>();
    const float* ps = s.data<float>();
    const float* pb = b.data<float>();
    float* out = result.mutableData<float>();
    const auto& table = kernels::active();
    parallelFor(std::size_t(layout.rows), [&](std::size_t r, int) {
        const auto row = std::int64_t(r);
        table.dequantize(words + row * layout.words, ps + row * layout.groups, pb + row * layout.groups, groupSize,
                         bits, out + row * layout.columns, std::size_t(layout.columns));
    });
    return result;
}

Array quantizedMatmul(const Array& x, const Array& weight, const Array& scales, const Array& biases, int groupSize,
                      int bits, const std::optional<Array>& bias)
{
    const PackedLayout layout = checkPacked(weight, scales, biases, groupSize, bits, "quantizedMatmul");
    if (x.ndim() < 1 || x.dim(-1) != layout.columns)
        throw ArrayError("quantizedMatmul: input " + describeShape(x.shape()) + " does not fit a matrix of "
                         + std::to_string(layout.rows) + " x " + std::to_string(layout.columns));
    const std::int64_t n = layout.rows;
    const std::int64_t k = layout.columns;
    const Array input = contiguousFloat32Quantization(x);
    const std::int64_t m = k == 0 ? 0 : input.size() / k;
    Shape shape = x.shape();
    shape.back() = n;
    Array result = Array::empty(shape);
    if (result.size() == 0)
        return result;
    float* out = result.mutableData<float>();
    float beta = 0.0f;
    if (bias) {
        if (bias->size() != n || bias->ndim() != 1)
            throw ArrayError("quantizedMatmul: bias " + describeShape(bias->shape()) + " does not fit "
                             + std::to_string(n) + " outputs");
        const Array b = contiguousFloat32Quantization(*bias);
        for (std::int64_t row = 0; row < m; ++row)
            std::memcpy(out + row * n, b.data<float>(), std::size_t(n) * sizeof(float));
        beta = 1.0f;
    }

    const Array packed = weight.contiguous();
    const Array s = contiguousFloat32Quantization(scales);
    const Array b = contiguousFloat32Quantization(biases);
    const auto* words = packed.data<std::uint32_t>();
    const float* ps = s.data<float>();
    const float* pb = b.data<float>();
    const float* in = input.data<float>();

    // Tiles of output columns (weight rows); a worker keeps the tile it expanded last, and tasks
    // are ordered so that the row blocks of one tile follow each other.
    const int threads = threadCount();
    const detail::Tiling tiling = detail::tilesFor(m, n, std::int64_t(threads) * 4, m >= 128 ? 128 : 32);
    Array scratch = Array::empty({std::int64_t(threads), tiling.tileN * k});
    float* scratchBase = scratch.mutableData<float>();
    std::vector<std::int64_t> expandedTile(std::size_t(threads), -1);
    const auto& table = kernels::active();

    detail::prepareBlas();
    const auto run = [&](std::size_t task, int worker) {
        const std::int64_t tileN = std::int64_t(task) / tiling.tilesM;
        const std::int64_t m0 = (std::int64_t(task) % tiling.tilesM) * tiling.tileM;
        const std::int64_t n0 = tileN * tiling.tileN;
        const std::int64_t rows = std::min(tiling.tileM, m - m0);
        const std::int64_t cols = std::min(tiling.tileN, n - n0);
        if (rows <= 0 || cols <= 0)
            return;
        float* tile = scratchBase + std::int64_t(worker) * tiling.tileN * k;
        if (expandedTile[std::size_t(worker)] != tileN) {
            for (std::int64_t r = 0; r < cols; ++r) {
                const std::int64_t row = n0 + r;
                table.dequantize(words + row * layout.words, ps + row * layout.groups, pb + row * layout.groups,
                                 groupSize, bits, tile + r * k, std::size_t(k));
            }
            expandedTile[std::size_t(worker)] = tileN;
        }
        detail::sgemm(false, true, rows, cols, k, 1.0f, in + m0 * k, k, tile, k, beta, out + m0 * n + n0, n);
    };
    parallelFor(std::size_t(tiling.count()), run);
    return result;
}

Array quantizedTake(const Array& weight, const Array& scales, const Array& biases, const Array& ids, int groupSize,
                    int bits)
{
    const PackedLayout layout = checkPacked(weight, scales, biases, groupSize, bits, "quantizedTake");
    const std::vector<std::int64_t> rows = checkedIds(ids, layout.rows, "quantizedTake");
    Shape shape = ids.shape();
    shape.push_back(layout.columns);
    Array result = Array::empty(shape);
    if (result.size() == 0)
        return result;
    const Array packed = weight.contiguous();
    const Array s = contiguousFloat32Quantization(scales);
    const Array b = contiguousFloat32Quantization(biases);
    const auto* words = packed.data<std::uint32_t>();
    const float* ps = s.data<float>();
    const float* pb = b.data<float>();
    float* out = result.mutableData<float>();
    const auto& table = kernels::active();
    parallelFor(rows.size(), [&](std::size_t i, int) {
        const std::int64_t row = rows[i];
        table.dequantize(words + row * layout.words, ps + row * layout.groups, pb + row * layout.groups, groupSize,
                         bits, out + std::int64_t(i) * layout.columns, std::size_t(layout.columns));
    });
    return result;
}

} // namespace vx::embeddings
