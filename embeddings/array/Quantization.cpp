#include "embeddings/array/Quantization.h"

#include "embeddings/array/Parallel.h"
#include "embeddings/array/kernels/Kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <tuple>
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
                             + " for packed weights " + describeShape(weight.shape()) + ", not " + dtypeName(part->dtype())
                             + " " + describeShape(part->shape()));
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
        table.dequantize(words + row * layout.words, ps + row * layout.groups, pb + row * layout.groups, groupSize, bits,
                         out + row * layout.columns, std::size_t(layout.columns));
    });
    return result;
}

namespace {

// One matrix of a product, checked.
struct Product {
    PackedLayout layout;
    const std::uint32_t* words = nullptr;
    const float* scales = nullptr;
    const float* biases = nullptr;
    const float* bias = nullptr;
    int groupSize = 0;
    int bits = 0;
    std::vector<Array> held; // contiguous float32 copies where the parameters were not
};

const float* float32Data(const Array& a, std::vector<Array>& held)
{
    held.push_back(contiguousFloat32Quantization(a));
    return held.back().data<float>();
}

// Depth blocks are a whole number of groups of every supported size.
constexpr std::int64_t depthBlock = 256;

// The products of one input: the matrices checked, the input arranged in panels of rows once,
// and tiles of the output computed on request.
class ProductRun {
public:
    ProductRun(const Array& x, const std::vector<QuantizedOperand>& matrices)
        : table_(kernels::active())
        , integer_(table_.multiplyPanelsInt8 != nullptr)
        , panelRows_(std::int64_t(integer_ ? table_.intPanelRows : table_.panelRows))
        , panelColumns_(std::int64_t(integer_ ? table_.intPanelColumns : table_.panelColumns))
    {
        if (x.ndim() < 1)
            throw ArrayError("quantizedMatmul: the input must have at least one dimension");
        k_ = x.dim(-1);
        m_ = shapeSize(Shape(x.shape().begin(), x.shape().end() - 1));
        products_.resize(matrices.size());
        for (std::size_t i = 0; i < matrices.size(); ++i)
            check(x, matrices[i], products_[i]);
        if (m_ > 0 && k_ > 0)
            pack(contiguousFloat32Quantization(x));
    }

    std::int64_t m() const { return m_; }
    std::int64_t k() const { return k_; }
    std::int64_t rowPanels() const { return (m_ + panelRows_ - 1) / panelRows_; }
    std::int64_t panelRows() const { return panelRows_; }
    std::int64_t panelColumns() const { return panelColumns_; }
    const kernels::Table& table() const { return table_; }
    const Product& product(std::size_t i) const { return products_[i]; }
    std::size_t size() const { return products_.size(); }
    std::int64_t outputs(std::size_t i) const { return products_[i].layout.rows; }

    // Floats of scratch a tile of `panels` weight panels needs for its weights.
    // On the integer codes, room as well for the same weights dequantised, for panels of rows
    // on the float product.
    std::int64_t weightScratch(std::int64_t panels) const
    {
        const std::int64_t codes = panels * panelColumns_ * depthBlock;
        return integer_ ? codes + (panels * panelColumns_ + std::int64_t(table_.panelColumns)) * depthBlock : codes;
    }

    // Rows [p0 * panelRows, p1 * panelRows) (within m) and columns [n0, n0 + columns) of one
    // product, bias included, into out (the tile's first element, rows `stride` apart).
    void multiplyTile(const Product& product, std::int64_t n0, std::int64_t columns, std::int64_t p0, std::int64_t p1,
                      float* out, std::int64_t stride, float* weights) const
    {
        if (integer_)
            multiplyTileInt8(product, n0, columns, p0, p1, out, stride, weights);
        else
            for (std::int64_t k0 = 0; k0 < k_; k0 += depthBlock) {
                const std::int64_t depth = std::min(depthBlock, k_ - k0);
                packFloatWeights(product, n0, columns, k0, depth, weights);
                for (std::int64_t p = p0; p < p1; ++p) {
                    const std::int64_t m0 = p * panelRows_;
                    multiplyFloatPanel(packedRows_ + m0 * k_ + k0 * panelRows_, weights, columns, depth,
                                       out + (m0 - p0 * panelRows_) * stride, stride, m0, k0 > 0);
                }
            }
        addBias(product, n0, columns, p0, p1, out, stride);
    }

    // A product's result [..., N] with nothing computed yet, or the bias alone for an input
    // without columns.
    Array emptyResult(std::size_t i, const Shape& inputShape) const
    {
        const Product& product = products_[i];
        const std::int64_t n = product.layout.rows;
        Shape shape = inputShape;
        shape.back() = n;
        Array result = Array::empty(shape);
        if (k_ == 0 && result.size() > 0) {
            float* out = result.mutableData<float>();
            for (std::int64_t row = 0; row < m_; ++row)
                for (std::int64_t col = 0; col < n; ++col)
                    out[row * n + col] = product.bias ? product.bias[col] : 0.0f;
        }
        return result;
    }

private:
    // One depth block of a tile's weights dequantised for the float product, in its panels of
    // columns.
    void packFloatWeights(const Product& product, std::int64_t n0, std::int64_t columns, std::int64_t k0, std::int64_t depth,
                          float* weights) const
    {
        const auto width = std::int64_t(table_.panelColumns);
        const std::int64_t perWord = 32 / product.bits;
        const PackedLayout& layout = product.layout;
        for (std::int64_t c0 = 0; c0 < columns; c0 += width) {
            const std::int64_t row = n0 + c0;
            const std::int64_t group = row * layout.groups + k0 / product.groupSize;
            table_.packWeights(product.words + row * layout.words + k0 / perWord, std::size_t(layout.words),
                               product.scales + group, product.biases + group, std::size_t(layout.groups), product.groupSize,
                               product.bits, std::size_t(std::min(width, columns - c0)), std::size_t(depth),
                               weights + c0 * depth);
        }
    }

    // The float product of one panel of rows (the first is row m0 of the input) with a depth
    // block of weights packed by packFloatWeights, into out (the panel's first row).
    void multiplyFloatPanel(const float* rowsPanel, const float* weights, std::int64_t columns, std::int64_t depth,
                            float* out, std::int64_t stride, std::int64_t m0, bool accumulate) const
    {
        const auto width = std::int64_t(table_.panelColumns);
        for (std::int64_t c0 = 0; c0 < columns; c0 += width)
            table_.multiplyPanels(rowsPanel, weights + c0 * depth, std::size_t(width), std::size_t(depth), out + c0,
                                  std::size_t(stride), std::size_t(std::min(panelRows_, m_ - m0)),
                                  std::size_t(std::min(width, columns - c0)), accumulate);
    }

    void addBias(const Product& product, std::int64_t n0, std::int64_t columns, std::int64_t p0, std::int64_t p1, float* out,
                 std::int64_t stride) const
    {
        if (product.bias)
            for (std::int64_t row = p0 * panelRows_; row < std::min(m_, p1 * panelRows_); ++row) {
                float* line = out + (row - p0 * panelRows_) * stride;
                table_.binary(kernels::BinaryOp::add, line, 1, product.bias + n0, 1, line, std::size_t(columns));
            }
    }

    // The activations as integers, for one group size: per panel of rows, codes
    // [k / 4][3][panelRows], scales and sums [groups][panelRows], the sums of the codes
    // [groups][2][panelRows], and whether each group uses the third bytes [groups].
    struct IntegerRows {
        Array codes;
        Array scalesAndSums;
        Array codeSums;
        Array thirds;
    };

    // The tile on the integer codes. The weights' scratch holds, per weight panel, its codes
    // [depth / 4][panelColumns] and then its scales and biases [groups][panelColumns].
    void multiplyTileInt8(const Product& product, std::int64_t n0, std::int64_t columns, std::int64_t p0, std::int64_t p1,
                          float* out, std::int64_t stride, float* weights) const
    {
        const std::int64_t perWord = 32 / product.bits;
        const PackedLayout& layout = product.layout;
        const std::int64_t groupSize = product.groupSize;
        const IntegerRows& rows = integerRows_.at(product.groupSize);
        // Panels of rows the codes cannot hold run on the float product, on weights dequantised
        // into the rest of the scratch.
        const auto floatRows = std::int64_t(table_.panelRows);
        float* floatWeights = weights + (columns + panelColumns_ - 1) / panelColumns_ * panelColumns_ * depthBlock;
        bool anyFloat = false;
        for (std::int64_t p = p0; p < p1; ++p)
            anyFloat = anyFloat || floatPanel_[std::size_t(p)] >= 0;
        const auto* rowCodes = rows.codes.data<std::int32_t>();
        const float* rowScales = rows.scalesAndSums.data<float>();
        const auto* rowCodeSums = rows.codeSums.data<std::int32_t>();
        const auto* rowThirds = rows.thirds.data<std::int32_t>();
        const std::int64_t codesPerPanel = k_ / 4 * 3 * panelRows_;
        const std::int64_t groupsPerPanel = k_ / groupSize * panelRows_;
        for (std::int64_t k0 = 0; k0 < k_; k0 += depthBlock) {
            const std::int64_t depth = std::min(depthBlock, k_ - k0);
            const std::int64_t groups = depth / groupSize;
            const auto panelAt = [&](std::int64_t c0) {
                auto* codes = reinterpret_cast<std::int32_t*>(weights + c0 * depth);
                float* scales = reinterpret_cast<float*>(codes + depth / 4 * panelColumns_);
                return std::tuple{codes, scales, scales + groups * panelColumns_};
            };
            for (std::int64_t c0 = 0; c0 < columns; c0 += panelColumns_) {
                const std::int64_t row = n0 + c0;
                const std::int64_t group = row * layout.groups + k0 / groupSize;
                const auto [codes, scales, biases] = panelAt(c0);
                table_.packWeightsInt8(product.words + row * layout.words + k0 / perWord, std::size_t(layout.words),
                                       product.scales + group, product.biases + group, std::size_t(layout.groups),
                                       product.groupSize, product.bits, std::size_t(std::min(panelColumns_, columns - c0)),
                                       std::size_t(depth), codes, scales, biases);
            }
            if (anyFloat)
                packFloatWeights(product, n0, columns, k0, depth, floatWeights);
            for (std::int64_t p = p0; p < p1; ++p) {
                const std::int64_t m0 = p * panelRows_;
                if (const std::int64_t index = floatPanel_[std::size_t(p)]; index >= 0) {
                    multiplyFloatPanel(packedRows_ + index * k_ * floatRows + k0 * floatRows, floatWeights, columns, depth,
                                       out + (m0 - p0 * panelRows_) * stride, stride, m0, k0 > 0);
                    continue;
                }
                const std::int32_t* codesAt = rowCodes + p * codesPerPanel + k0 / 4 * 3 * panelRows_;
                const float* scalesAt = rowScales + 2 * p * groupsPerPanel + k0 / groupSize * panelRows_;
                const float* sumsAt = scalesAt + groupsPerPanel;
                const std::int32_t* codeSumsAt = rowCodeSums + 2 * p * groupsPerPanel + k0 / groupSize * 2 * panelRows_;
                const std::int32_t* thirdsAt = rowThirds + p * (k_ / groupSize) + k0 / groupSize;
                for (std::int64_t c0 = 0; c0 < columns; c0 += panelColumns_) {
                    const auto [codes, scales, biases] = panelAt(c0);
                    table_.multiplyPanelsInt8(codesAt, scalesAt, sumsAt, codeSumsAt, thirdsAt, codes, scales, biases,
                                              std::size_t(depth), product.groupSize, product.bits,
                                              out + (m0 - p0 * panelRows_) * stride + c0, std::size_t(stride),
                                              std::size_t(std::min(panelRows_, m_ - m0)),
                                              std::size_t(std::min(panelColumns_, columns - c0)), k0 > 0);
                }
            }
        }
    }

    void check(const Array& x, const QuantizedOperand& given, Product& product)
    {
        product.layout =
            checkPacked(given.weight, given.scales, given.biases, given.groupSize, given.bits, "quantizedMatmul");
        const std::int64_t n = product.layout.rows;
        if (product.layout.columns != k_)
            throw ArrayError("quantizedMatmul: input " + describeShape(x.shape()) + " does not fit a matrix of "
                             + std::to_string(n) + " x " + std::to_string(product.layout.columns));
        const auto widest = std::int64_t(std::max(table_.panelColumns, table_.intPanelColumns));
        if ((widest - 1) * product.layout.words > std::numeric_limits<int>::max())
            throw ArrayError("quantizedMatmul: rows of " + std::to_string(k_) + " values are too long");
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
    }

    // The activations in panels of rows, [panel][k][panelRows]: every tile reads them.
    void pack(const Array& input)
    {
        const std::int64_t panels = rowPanels();
        if (integer_) {
            floatPanel_.assign(std::size_t(panels), -1);
            for (const Product& product : products_)
                if (!integerRows_.count(product.groupSize))
                    packIntegers(input, product.groupSize);
            packFloatPanels(input);
            return;
        }
        rowsPacked_ = Array::empty({panels * k_ * panelRows_});
        packedRows_ = rowsPacked_.mutableData<float>();
        const float* in = input.data<float>();
        parallelFor(std::size_t(panels), [&](std::size_t panel, int) {
            const std::int64_t first = std::int64_t(panel) * panelRows_;
            table_.packRows(in + first * k_, std::size_t(k_), std::size_t(std::min(panelRows_, m_ - first)), std::size_t(k_),
                            packedRows_ + first * k_);
        });
    }

    // Marks in floatPanel_ the panels of rows the codes cannot hold (the same for every group
    // size).
    void packIntegers(const Array& input, int groupSize)
    {
        const std::int64_t panels = rowPanels();
        const std::int64_t codesPerPanel = k_ / 4 * 3 * panelRows_;
        const std::int64_t groupsPerPanel = k_ / groupSize * panelRows_;
        IntegerRows rows{Array::empty({panels * codesPerPanel}, DType::int32), Array::empty({panels * 2 * groupsPerPanel}),
                         Array::empty({panels * 2 * groupsPerPanel}, DType::int32),
                         Array::empty({panels * (k_ / groupSize)}, DType::int32)};
        auto* codes = rows.codes.mutableData<std::int32_t>();
        auto* codeSums = rows.codeSums.mutableData<std::int32_t>();
        auto* thirds = rows.thirds.mutableData<std::int32_t>();
        float* scales = rows.scalesAndSums.mutableData<float>();
        const float* in = input.data<float>();
        parallelFor(std::size_t(panels), [&](std::size_t panel, int) {
            const auto p = std::int64_t(panel);
            const std::int64_t first = p * panelRows_;
            const bool held = table_.packRowsInt8(
                in + first * k_, std::size_t(k_), std::size_t(std::min(panelRows_, m_ - first)), std::size_t(k_), groupSize,
                codes + p * codesPerPanel, scales + 2 * p * groupsPerPanel, scales + (2 * p + 1) * groupsPerPanel,
                codeSums + 2 * p * groupsPerPanel, thirds + p * (k_ / groupSize));
            if (!held)
                floatPanel_[panel] = 0;
        });
        integerRows_.emplace(groupSize, std::move(rows));
    }

    // The panels marked in floatPanel_ packed for the float product, [index][k][float panel rows];
    // floatPanel_ then holds their indices.
    void packFloatPanels(const Array& input)
    {
        std::vector<std::int64_t> panels;
        for (std::size_t p = 0; p < floatPanel_.size(); ++p)
            if (floatPanel_[p] >= 0) {
                floatPanel_[p] = std::int64_t(panels.size());
                panels.push_back(std::int64_t(p));
            }
        if (panels.empty())
            return;
        const auto floatRows = std::int64_t(table_.panelRows);
        rowsPacked_ = Array::empty({std::int64_t(panels.size()) * k_ * floatRows});
        packedRows_ = rowsPacked_.mutableData<float>();
        const float* in = input.data<float>();
        parallelFor(panels.size(), [&](std::size_t index, int) {
            const std::int64_t first = panels[index] * panelRows_;
            table_.packRows(in + first * k_, std::size_t(k_), std::size_t(std::min(panelRows_, m_ - first)), std::size_t(k_),
                            packedRows_ + std::int64_t(index) * k_ * floatRows);
        });
    }

    const kernels::Table& table_;
    bool integer_;
    std::map<int, IntegerRows> integerRows_;
    // Per panel of rows on the integer codes, -1, or the index of its float panel.
    std::vector<std::int64_t> floatPanel_;
    std::int64_t panelRows_;
    std::int64_t panelColumns_;
    std::int64_t m_ = 0;
    std::int64_t k_ = 0;
    std::vector<Product> products_;
    Array rowsPacked_;
    float* packedRows_ = nullptr;
};

} // namespace

std::vector<Array> quantizedMatmuls(const Array& x, const std::vector<QuantizedOperand>& matrices)
{
    const ProductRun run(x, matrices);
    std::vector<Array> results;
    std::vector<float*> outputs;
    for (std::size_t i = 0; i < run.size(); ++i) {
        results.push_back(run.emptyResult(i, x.shape()));
        outputs.push_back(results.back().size() > 0 ? results.back().mutableData<float>() : nullptr);
    }
    if (run.k() == 0 || run.m() == 0)
        return results;

    // Tiles of whole weight panels, over all rows when there are enough of them for the workers,
    // so that each tile dequantises its weights once per depth block.
    const int threads = threadCount();
    const std::int64_t panelColumns = run.panelColumns();
    std::int64_t weightPanels = 0;
    for (std::size_t i = 0; i < run.size(); ++i)
        weightPanels += (run.outputs(i) + panelColumns - 1) / panelColumns;
    const std::int64_t wanted = std::int64_t(threads) * 3;
    const std::int64_t tilePanels = std::clamp<std::int64_t>(weightPanels / wanted, 1, 8);
    const std::int64_t tileWidth = tilePanels * panelColumns;
    std::vector<std::int64_t> firstTile;
    std::int64_t tilesN = 0;
    for (std::size_t i = 0; i < run.size(); ++i) {
        firstTile.push_back(tilesN);
        tilesN += (run.outputs(i) + tileWidth - 1) / tileWidth;
    }
    const std::int64_t rowPanels = run.rowPanels();
    const std::int64_t tilesM =
        std::clamp<std::int64_t>((wanted + tilesN - 1) / tilesN, 1, std::max<std::int64_t>(1, rowPanels / 4));
    const std::int64_t tileRowPanels = (rowPanels + tilesM - 1) / tilesM;
    const std::int64_t scratchSize = run.weightScratch(tilePanels);
    Array scratch = Array::empty({std::int64_t(threads), scratchSize});
    float* scratchBase = scratch.mutableData<float>();

    parallelFor(std::size_t(tilesN * tilesM), [&](std::size_t task, int worker) {
        const std::int64_t tileN = std::int64_t(task) / tilesM;
        std::size_t which = 0;
        while (which + 1 < run.size() && firstTile[which + 1] <= tileN)
            ++which;
        const std::int64_t n = run.outputs(which);
        const std::int64_t n0 = (tileN - firstTile[which]) * tileWidth;
        const std::int64_t p0 = (std::int64_t(task) % tilesM) * tileRowPanels;
        const std::int64_t p1 = std::min(rowPanels, p0 + tileRowPanels);
        if (p0 >= p1)
            return;
        run.multiplyTile(run.product(which), n0, std::min(tileWidth, n - n0), p0, p1,
                         outputs[which] + p0 * run.panelRows() * n + n0, n, scratchBase + worker * scratchSize);
    });
    return results;
}

Array quantizedMatmul(const Array& x, const Array& weight, const Array& scales, const Array& biases, int groupSize, int bits,
                      const std::optional<Array>& bias)
{
    return std::move(quantizedMatmuls(x, {{weight, scales, biases, groupSize, bits, bias ? &*bias : nullptr}}).front());
}

Array quantizedGatedMatmul(const Array& x, const QuantizedOperand& gate, const QuantizedOperand& up)
{
    const ProductRun run(x, {gate, up});
    if (run.outputs(0) != run.outputs(1))
        throw ArrayError("quantizedGatedMatmul: " + std::to_string(run.outputs(0)) + " gates for "
                         + std::to_string(run.outputs(1)) + " values");
    const std::int64_t n = run.outputs(0);
    const auto& table = run.table();
    Array result = run.emptyResult(0, x.shape());
    if (run.m() == 0 || n == 0)
        return result;
    float* out = result.mutableData<float>();
    if (run.k() == 0) {
        const Array values = run.emptyResult(1, x.shape());
        for (std::int64_t row = 0; row < run.m(); ++row)
            table.siluMultiply(out + row * n, values.data<float>() + row * n, out + row * n, std::size_t(n));
        return result;
    }

    // Each tile computes the gates into the result and the values into scratch of its own, so
    // tiles have at most about 512 rows; every tile of rows dequantises the weights again.
    const int threads = threadCount();
    const std::int64_t panelColumns = run.panelColumns();
    const std::int64_t wanted = std::int64_t(threads) * 3;
    const std::int64_t tilePanels = std::clamp<std::int64_t>((n + panelColumns - 1) / panelColumns / wanted, 1, 4);
    const std::int64_t tileWidth = tilePanels * panelColumns;
    const std::int64_t tilesN = (n + tileWidth - 1) / tileWidth;
    const std::int64_t rowPanels = run.rowPanels();
    const std::int64_t tileRowPanels =
        std::min(rowPanels, std::max<std::int64_t>(1, (512 + run.panelRows() - 1) / run.panelRows()));
    const std::int64_t tilesM = (rowPanels + tileRowPanels - 1) / tileRowPanels;
    const std::int64_t valuesSize = tileRowPanels * run.panelRows() * tileWidth;
    const std::int64_t scratchSize = run.weightScratch(tilePanels) + valuesSize;
    Array scratch = Array::empty({std::int64_t(threads), scratchSize});
    float* scratchBase = scratch.mutableData<float>();

    parallelFor(std::size_t(tilesN * tilesM), [&](std::size_t task, int worker) {
        const std::int64_t n0 = (std::int64_t(task) / tilesM) * tileWidth;
        const std::int64_t p0 = (std::int64_t(task) % tilesM) * tileRowPanels;
        const std::int64_t p1 = std::min(rowPanels, p0 + tileRowPanels);
        const std::int64_t columns = std::min(tileWidth, n - n0);
        float* values = scratchBase + worker * scratchSize;
        float* weights = values + valuesSize;
        float* gates = out + p0 * run.panelRows() * n + n0;
        run.multiplyTile(run.product(0), n0, columns, p0, p1, gates, n, weights);
        run.multiplyTile(run.product(1), n0, columns, p0, p1, values, tileWidth, weights);
        for (std::int64_t row = 0; row < std::min(run.m(), p1 * run.panelRows()) - p0 * run.panelRows(); ++row)
            table.siluMultiply(gates + row * n, values + row * tileWidth, gates + row * n, std::size_t(columns));
    });
    return result;
}

Array quantizedTake(const Array& weight, const Array& scales, const Array& biases, const Array& ids, int groupSize, int bits)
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
        table.dequantize(words + row * layout.words, ps + row * layout.groups, pb + row * layout.groups, groupSize, bits,
                         out + std::int64_t(i) * layout.columns, std::size_t(layout.columns));
    });
    return result;
}

} // namespace vx::embeddings
