#pragma once

// The array layer's own loops for element-wise, norm, softmax, RoPE and dequantisation work,
// and the building blocks of the quantised matrix product.
// The same source is compiled three times (plain x86-64, AVX2 + FMA, AVX-512) and the best
// path the processor supports is chosen at run time. Every path works on blocks of 16 lanes
// and performs the same IEEE operations in the same order (reductions included), so the three
// give bit-identical results; tests force each path and compare.
//
// This header is included by the per-path translation units, so it holds declarations only:
// an inline function compiled there with AVX-512 enabled could be picked by the linker for a
// processor without it.

#include <cstddef>
#include <cstdint>

namespace vx::embeddings::kernels {

enum class Path : int { scalar, avx2, avx512, avx512Vnni };
enum class BinaryOp : int { add, subtract, multiply, divide, maximum };
enum class UnaryOp : int { exp, silu, gelu, tanh };

struct Table {
    Path path;
    // out[i] = a[i * aStep] op b[i * bStep], steps 0 (one repeated value) or 1.
    void (*binary)(BinaryOp op, const float* a, std::ptrdiff_t aStep, const float* b, std::ptrdiff_t bStep, float* out,
                   std::size_t n);
    // gelu is the exact form x (1 + erf(x / sqrt 2)) / 2; silu is x sigmoid(x).
    void (*unary)(UnaryOp op, const float* in, float* out, std::size_t n);
    float (*sum)(const float* in, std::size_t n);
    float (*dot)(const float* a, const float* b, std::size_t n);
    // The largest value; -infinity for n = 0.
    float (*maximum)(const float* in, std::size_t n);
    // x[i] = exp(x[i] - shift), in place; returns the sum of the new values.
    float (*expShiftSum)(float* x, std::size_t n, float shift);
    void (*softmax)(const float* in, float* out, std::size_t n);
    // weight and bias may be null.
    void (*layerNorm)(const float* in, const float* weight, const float* bias, float eps, float* out, std::size_t n);
    void (*rmsNorm)(const float* in, const float* weight, float eps, float* out, std::size_t n);
    // Rotary embedding of one row: dimension i paired with i + half ...
    void (*rotateHalves)(const float* in, const float* cos, const float* sin, float* out, std::size_t half);
    // ... or dimensions 2i and 2i + 1.
    void (*rotatePairs)(const float* in, const float* cos, const float* sin, float* out, std::size_t pairs);
    // n values of one row of a packed affine-quantised matrix: w = scale * q + bias per group.
    // n is a multiple of groupSize, groupSize a multiple of 16, bits 4 or 8.
    void (*dequantize)(const std::uint32_t* packed, const float* scales, const float* biases, int groupSize, int bits,
                       float* out, std::size_t n);

    // out[i] = silu(gate[i]) * up[i], as unary silu then a multiplication give it.
    void (*siluMultiply)(const float* gate, const float* up, float* out, std::size_t n);

    // The quantised product x [M, K] times the transpose of w [N, K], in panels the size of this
    // path's registers. Rows of x are packed in panels of panelRows rows, [depth][panelRows];
    // rows of w are dequantised in panels of panelColumns rows, [depth][panelColumns]; rows past
    // the end are zeros. Every output element is one chain of fused multiply-adds in order of
    // depth (w = scale * q + bias rounded first), started from 0 or from the value stored, so
    // all paths round alike whatever the blocking.
    std::size_t panelRows;
    std::size_t panelColumns;
    // rows <= panelRows rows of x, `stride` apart, `depth` values each.
    void (*packRows)(const float* x, std::size_t stride, std::size_t rows, std::size_t depth, float* panel);
    // rows <= panelColumns rows of packed codes (`wordStride` words apart) and their scales and
    // biases (`groupStride` apart), depth values from a group boundary; depth is a multiple of
    // groupSize, and (panelColumns - 1) * wordStride fits an int.
    void (*packWeights)(const std::uint32_t* packed, std::size_t wordStride, const float* scales, const float* biases,
                        std::size_t groupStride, int groupSize, int bits, std::size_t rows, std::size_t depth, float* panel);
    // Rows of any float matrix (`stride` apart, rows <= panelColumns of them) as a panel of
    // weights: the transposition, for products with a matrix's transpose.
    void (*packColumns)(const float* rows, std::size_t stride, std::size_t count, std::size_t depth, float* panel);
    // out[r][c] (r < rows, c < columns, rows `stride` apart) = the chain over depth of a panel of
    // x rows and a panel of weights (its lines `weightStride` apart: panelColumns when packed,
    // or the rows of a matrix read in place), from 0 or (accumulate) from out's value.
    void (*multiplyPanels)(const float* rowsPanel, const float* weightPanel, std::size_t weightStride, std::size_t depth,
                           float* out, std::size_t stride, std::size_t rows, std::size_t columns, bool accumulate);

    // The quantised product on integer codes, where the processor has dot products of bytes
    // (none elsewhere: intPanelRows is 0 and the functions null). Not bit for bit the float
    // chain: per group of the weights, activations are held as two signed bytes relative to the
    // group's largest, and three where one value dominates the group, which keeps the result
    // within the float product's error bound. Rows of x are packed in panels of intPanelRows
    // rows: codes [depth / 4][3][intPanelRows] (each int32 four signed bytes: the high, middle
    // and low parts), per group scales and sums [depth / groupSize][intPanelRows], per group the
    // sums of the codes [depth / groupSize][2][intPanelRows] (256 high + middle, then low), and
    // per group whether the low parts count [depth / groupSize]. Weights in panels of
    // intPanelColumns rows: codes [depth / 4][intPanelColumns] (four unsigned bytes each) and per
    // group scales and biases [depth / groupSize][intPanelColumns], the biases those of the codes
    // centred on 2^(bits - 1). Rows past the end are zeros. A panel of rows the codes cannot
    // hold is packed for the float product, so intPanelRows is at most panelRows.
    std::size_t intPanelRows;
    std::size_t intPanelColumns;
    // depth is the whole row's: the error bound the codes keep to grows with it. False where
    // some row cannot be held so (values not finite, all of them tiny, or a few large ones):
    // the float product is then the one to use.
    bool (*packRowsInt8)(const float* x, std::size_t stride, std::size_t rows, std::size_t depth, int groupSize,
                         std::int32_t* codes, float* scales, float* sums, std::int32_t* codeSums, std::int32_t* thirds);
    void (*packWeightsInt8)(const std::uint32_t* packed, std::size_t wordStride, const float* scales, const float* biases,
                            std::size_t groupStride, int groupSize, int bits, std::size_t rows, std::size_t depth,
                            std::int32_t* codes, float* groupScales, float* groupBiases);
    // out[r][c] = the product over depth (a whole number of groups), added to out's value when
    // accumulating.
    void (*multiplyPanelsInt8)(const std::int32_t* rowCodes, const float* rowScales, const float* rowSums,
                               const std::int32_t* rowCodeSums, const std::int32_t* rowThirds,
                               const std::int32_t* weightCodes, const float* weightScales, const float* weightBiases,
                               std::size_t depth, int groupSize, int bits, float* out, std::size_t stride, std::size_t rows,
                               std::size_t columns, bool accumulate);
};

extern const Table scalarTable;
extern const Table avx2Table;
extern const Table avx512Table;

// The integer product of the AVX-512 VNNI path; the rest of that path is avx512Table's.
namespace vnni {
std::size_t rowsPerPanel() noexcept;
std::size_t columnsPerPanel() noexcept;
bool packRows(const float* x, std::size_t stride, std::size_t rows, std::size_t depth, int groupSize, std::int32_t* codes,
              float* scales, float* sums, std::int32_t* codeSums, std::int32_t* thirds);
void packWeights(const std::uint32_t* packed, std::size_t wordStride, const float* scales, const float* biases,
                 std::size_t groupStride, int groupSize, int bits, std::size_t rows, std::size_t depth, std::int32_t* codes,
                 float* groupScales, float* groupBiases);
void multiplyPanels(const std::int32_t* rowCodes, const float* rowScales, const float* rowSums,
                    const std::int32_t* rowCodeSums, const std::int32_t* rowThirds, const std::int32_t* weightCodes,
                    const float* weightScales, const float* weightBiases, std::size_t depth, int groupSize, int bits,
                    float* out, std::size_t stride, std::size_t rows, std::size_t columns, bool accumulate);
} // namespace vnni

// The table in use: the best supported path unless a test forced another.
const Table& active() noexcept;
Path bestPath() noexcept;
bool isSupported(Path path) noexcept;
// Throws ArrayError when the processor lacks the path.
void forcePath(Path path);
void useBestPath() noexcept;
const char* pathName(Path path) noexcept;

} // namespace vx::embeddings::kernels
