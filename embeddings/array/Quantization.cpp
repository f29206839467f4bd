#include "embeddings/array/Quantization.h"

#include "embeddings/array/Parallel.h"
#include "embeddings/array/kernels/Kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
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

namespace {

// One matrix of a product, checked, with its output.
struct Product {
    PackedLayout layout;
    const std::uint32_t* words = nullptr;
    const float* scales = nullptr;
    const float* biases = nullptr;
    const float* bias = nullptr;
    int groupSize = 0;
    int bits = 0;
    std::vector<Array> held; // contiguous float32 copies where the parameters were not
    Array result;
    float* out = nullptr;
    std::int64_t firstTile = 0;
    std::int64_t tilesN = 0;
};

const float* float32Data(const Array& a, std::vector<Array>& held)
{
    held.push_back(contiguousFloat32Quantization(a));
    return held.back().data<float>();
}

} // namespace

std::vector<Array> quantizedMatmuls(const Array& x, const std::vector<QuantizedOperand>& matrices)
{
    if (x.ndim() < 1)
        throw ArrayError("quantizedMatmul: the input must have at least one dimension");
    const std::int64_t k = x.dim(-1);
    const Array input = contiguousFloat32Quantization(x);
    const std::int64_t m = shapeSize(Shape(x.shape().begin(), x.shape().end() - 1));
    const auto& table = kernels::active();
    const auto panelRows = std::int64_t(table.panelRows);
    const auto panelColumns = std::int64_t(table.panelColumns);

    std::vector<Product> products(matrices.size());
    for (std::size_t i = 0; i < matrices.size(); ++i) {
        const QuantizedOperand& given = matrices[i];
        Product& product = products[i];
        product.layout = checkPacked(given.weight, given.scales, given.biases, given.groupSize, given.bits,
                                     "quantizedMatmul");
        const std::int64_t n = product.layout.rows;
        if (product.layout.columns != k)
            throw ArrayError("quantizedMatmul: input " + describeShape(x.shape()) + " does not fit a matrix of "
                             + std::to_string(n) + " x " + std::to_string(product.layout.columns));
        if ((panelColumns - 1) * product.layout.words > std::numeric_limits<int>::max())
            throw ArrayError("quantizedMatmul: rows of " + std::to_string(k) + " values are too long");
        if (given.bias && (given.bias->size() != n || given.bias->ndim() != 1))
            throw ArrayError("quantizedMatmul: bias " + describeShape(given.bias->shape()) + " does not fit "
                             + std::to_string(n) + " outputs");
        product.groupSize = given.groupSize;
        product.bits = given.bits;
        product.held.push_back(given.weight.contiguous());
        product.words = product.held.back().data<std::uint32_t>();
        product.scales = float32Data(given.scales, product.held);
        product.biases = float32Data(given.biases, product.held);
        product.bias = given.bias ? float32Data(*given.bias, product.held) : nullptr;
        Shape shape = x.shape();
        shape.back() = n;
        product.result = Array::empty(shape);
        product.out = product.result.size() > 0 ? product.result.mutableData<float>() : nullptr;
        if (k == 0 && product.result.size() > 0) {
            // Empty sums: the bias alone.
            float* out = product.out;
            for (std::int64_t row = 0; row < m; ++row)
                for (std::int64_t col = 0; col < n; ++col)
                    out[row * n + col] = product.bias ? product.bias[col] : 0.0f;
        }
    }
    std::vector<Array> results;
    if (k == 0 || m == 0) {
        for (Product& product : products)
            results.push_back(std::move(product.result));
        return results;
    }

    // The activations once in panels of rows, [panel][k][panelRows]: every tile reads them.
    const std::int64_t rowPanels = (m + panelRows - 1) / panelRows;
    Array rowsPacked = Array::empty({rowPanels * k * panelRows});
    float* packedRows = rowsPacked.mutableData<float>();
    const float* in = input.data<float>();
    parallelFor(std::size_t(rowPanels), [&](std::size_t panel, int) {
        const std::int64_t first = std::int64_t(panel) * panelRows;
        table.packRows(in + first * k, std::size_t(k), std::size_t(std::min(panelRows, m - first)), std::size_t(k),
                       packedRows + first * k);
    });

    // Tiles of whole weight panels, over all rows when there are enough of them for the workers,
    // so that each tile dequantises its weights once per depth block (a whole number of groups
    // of every supported size).
    const int threads = threadCount();
    std::int64_t weightPanels = 0;
    for (const Product& product : products)
        weightPanels += (product.layout.rows + panelColumns - 1) / panelColumns;
    const std::int64_t wanted = std::int64_t(threads) * 3;
    const std::int64_t tilePanels = std::clamp<std::int64_t>(weightPanels / wanted, 1, 8);
    std::int64_t tilesN = 0;
    for (Product& product : products) {
        product.firstTile = tilesN;
        product.tilesN = (product.layout.rows + tilePanels * panelColumns - 1) / (tilePanels * panelColumns);
        tilesN += product.tilesN;
    }
    const std::int64_t tilesM =
        std::clamp<std::int64_t>((wanted + tilesN - 1) / tilesN, 1, std::max<std::int64_t>(1, rowPanels / 4));
    const std::int64_t tileRowPanels = (rowPanels + tilesM - 1) / tilesM;
    constexpr std::int64_t depthBlock = 256;
    const std::int64_t tileSize = tilePanels * panelColumns * depthBlock;
    Array scratch = Array::empty({std::int64_t(threads), tileSize});
    float* scratchBase = scratch.mutableData<float>();

    parallelFor(std::size_t(tilesN * tilesM), [&](std::size_t task, int worker) {
        const std::int64_t tileN = std::int64_t(task) / tilesM;
        std::size_t which = 0;
        while (which + 1 < products.size() && products[which + 1].firstTile <= tileN)
            ++which;
        const Product& product = products[which];
        const std::int64_t n = product.layout.rows;
        const std::int64_t n0 = (tileN - product.firstTile) * tilePanels * panelColumns;
        const std::int64_t p0 = (std::int64_t(task) % tilesM) * tileRowPanels;
        const std::int64_t cols = std::min(tilePanels * panelColumns, n - n0);
        const std::int64_t p1 = std::min(rowPanels, p0 + tileRowPanels);
        if (cols <= 0 || p0 >= p1)
            return;
        float* out = product.out;
        float* weights = scratchBase + std::int64_t(worker) * tileSize;
        const std::int64_t perWord = 32 / product.bits;
        const PackedLayout& layout = product.layout;
        for (std::int64_t k0 = 0; k0 < k; k0 += depthBlock) {
            const std::int64_t depth = std::min(depthBlock, k - k0);
            for (std::int64_t c0 = 0; c0 < cols; c0 += panelColumns) {
                const std::int64_t row = n0 + c0;
                const std::int64_t group = row * layout.groups + k0 / product.groupSize;
                table.packWeights(product.words + row * layout.words + k0 / perWord, std::size_t(layout.words),
                                  product.scales + group, product.biases + group, std::size_t(layout.groups),
                                  product.groupSize, product.bits, std::size_t(std::min(panelColumns, cols - c0)),
                                  std::size_t(depth), weights + c0 * depth);
            }
            for (std::int64_t p = p0; p < p1; ++p) {
                const std::int64_t m0 = p * panelRows;
                const float* rowsPanel = packedRows + m0 * k + k0 * panelRows;
                for (std::int64_t c0 = 0; c0 < cols; c0 += panelColumns)
                    table.multiplyPanels(rowsPanel, weights + c0 * depth, std::size_t(depth), out + m0 * n + n0 + c0,
                                         std::size_t(n), std::size_t(std::min(panelRows, m - m0)),
                                         std::size_t(std::min(panelColumns, cols - c0)), k0 > 0);
            }
        }
        if (product.bias)
            for (std::int64_t row = p0 * panelRows; row < std::min(m, p1 * panelRows); ++row)
                table.binary(kernels::BinaryOp::add, out + row * n + n0, 1, product.bias + n0, 1, out + row * n + n0,
                             std::size_t(cols));
    });
    for (Product& product : products)
        results.push_back(std::move(product.result));
    return results;
}

Array quantizedMatmul(const Array& x, const Array& weight, const Array& scales, const Array& biases, int groupSize,
                      int bits, const std::optional<Array>& bias)
{
    return std::move(quantizedMatmuls(x, {{weight, scales, biases, groupSize, bits, bias ? &*bias : nullptr}}).front());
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
