// The quantised product with AVX-512 VNNI: the 4- and 8-bit codes are exact small integers, so
// vpdpbusd multiplies them with activations held as integers and sums four products at a time
// into exact int32 totals. Per group of the weights an activation is u · (256 hi + mid + lo / 256)
// with signed bytes hi, mid and lo and u = the group's largest magnitude / 127 / 256. With the
// weights' codes centred on c = 2^(bits - 1) (w = scale · (q - c) + bias', bias' = bias + c · scale,
// so that the two terms do not cancel where w is near zero but q is not), per group
//   Σ w x = scale · u · Σ (q - c)(256 hi + mid) [+ scale · u/256 · Σ (q - c) lo] + bias' · Σ x,
// Σ (q - c) y = Σ q y - c Σ y exact in int32, and Σ x the sum of the values as represented, so
// the error is Σ w (x - x represented) and a few roundings per group.
// Two bytes leave each value within u / 2 of itself, which is well inside the float product's
// own error bound (K · eps · Σ |w x|) while the group's values are of one magnitude; where one
// value dominates its group the others' error no longer cancels below that bound, and the third
// byte (u / 512) runs for that group of the panel's rows. Whether it does is decided per group
// of a panel from Σ |x| against the largest |x|, when the rows are packed.

#include "embeddings/array/kernels/Kernels.h"

#include <immintrin.h>

namespace vx::embeddings::kernels::vnni {
namespace {

// 6 rows by 32 columns: 24 int32 accumulators (two per output vector) and the two weight
// registers; the float outputs live in memory and are touched once per group.
constexpr std::size_t panelRows = 6;
constexpr std::size_t panelVectors = 2;
constexpr std::size_t panelColumns = panelVectors * 16;

inline __mmask16 laneMask(std::size_t n)
{
    return __mmask16((1u << n) - 1u);
}

inline __m512i strideOffsets(std::size_t stride)
{
    return _mm512_mullo_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                              _mm512_set1_epi32(int(stride)));
}

// Four 4-bit codes (the low 16 bits of each lane) spread into the four bytes of the lane.
inline __m512i spreadNibbles(__m512i v)
{
    v = _mm512_and_si512(v, _mm512_set1_epi32(0xffff));
    v = _mm512_and_si512(_mm512_or_si512(v, _mm512_slli_epi32(v, 8)), _mm512_set1_epi32(0x00ff00ff));
    return _mm512_and_si512(_mm512_or_si512(v, _mm512_slli_epi32(v, 4)), _mm512_set1_epi32(0x0f0f0f0f));
}

// acc += the dot products of w's unsigned bytes with x's signed ones, in place: written as
// the intrinsic, g++ 12 copies the accumulators around each instruction.
inline void dotBytes(__m512i& acc, __m512i w, __m512i x)
{
    asm("vpdpbusd %2, %1, %0" : "+v"(acc) : "v"(w), "v"(x));
}

template <std::size_t Rows>
void multiplyRows(const std::int32_t* a, const float* aScales, const float* aSums, const std::int32_t* aCodeSums,
                  const std::int32_t* aThirds, const std::int32_t* b, const float* bScales, const float* bBiases,
                  std::size_t depth, std::size_t groupSize, int bits, float* out, std::size_t stride, std::size_t columns,
                  bool accumulate)
{
    const int centre = bits - 1; // c = 1 << centre
    alignas(64) float o[Rows][panelColumns];
    for (std::size_t r = 0; r < Rows; ++r)
        for (std::size_t v = 0; v < panelVectors; ++v) {
            const std::size_t first = v * 16;
            const std::size_t n = first >= columns ? 0 : (columns - first < 16 ? columns - first : 16);
            const __m512 start =
                accumulate ? _mm512_maskz_loadu_ps(laneMask(n), out + r * stride + first) : _mm512_setzero_ps();
            _mm512_store_ps(o[r] + first, start);
        }
    const std::size_t steps = groupSize / 4;
    constexpr std::size_t rowStep = 3 * panelRows;
    for (std::size_t g = 0; g < depth / groupSize; ++g) {
        __m512i hi[Rows][panelVectors], mid[Rows][panelVectors];
#pragma GCC unroll 6
        for (std::size_t r = 0; r < Rows; ++r)
#pragma GCC unroll 2
            for (std::size_t v = 0; v < panelVectors; ++v)
                hi[r][v] = mid[r][v] = _mm512_setzero_si512();
        const std::int32_t* aStep = a + g * steps * rowStep;
        const std::int32_t* bStep = b + g * steps * panelColumns;
        for (std::size_t s = 0; s < steps; ++s, aStep += rowStep, bStep += panelColumns) {
            const __m512i w0 = _mm512_loadu_si512(bStep);
            const __m512i w1 = _mm512_loadu_si512(bStep + 16);
#pragma GCC unroll 6
            for (std::size_t r = 0; r < Rows; ++r) {
                const __m512i xh = _mm512_set1_epi32(aStep[r]);
                const __m512i xm = _mm512_set1_epi32(aStep[panelRows + r]);
                dotBytes(hi[r][0], w0, xh);
                dotBytes(hi[r][1], w1, xh);
                dotBytes(mid[r][0], w0, xm);
                dotBytes(mid[r][1], w1, xm);
            }
        }
        const __m512 scale[2] = {_mm512_loadu_ps(bScales + g * panelColumns),
                                 _mm512_loadu_ps(bScales + g * panelColumns + 16)};
        const __m512 bias[2] = {_mm512_loadu_ps(bBiases + g * panelColumns),
                                _mm512_loadu_ps(bBiases + g * panelColumns + 16)};
#pragma GCC unroll 6
        for (std::size_t r = 0; r < Rows; ++r) {
            const __m512 xs = _mm512_set1_ps(aScales[g * panelRows + r]);
            const __m512 xsum = _mm512_set1_ps(aSums[g * panelRows + r]);
            // |c Σ (256 hi + mid)| < 2^29, and Σ q (256 hi + mid) < 2^30.
            const __m512i offset = _mm512_set1_epi32(aCodeSums[g * 2 * panelRows + r] << centre);
#pragma GCC unroll 2
            for (std::size_t v = 0; v < panelVectors; ++v) {
                const __m512i codes = _mm512_add_epi32(_mm512_slli_epi32(hi[r][v], 8), mid[r][v]);
                const __m512 total = _mm512_cvtepi32_ps(_mm512_sub_epi32(codes, offset));
                __m512 y = _mm512_load_ps(o[r] + v * 16);
                y = _mm512_fmadd_ps(total, _mm512_mul_ps(scale[v], xs), y);
                y = _mm512_fmadd_ps(bias[v], xsum, y);
                _mm512_store_ps(o[r] + v * 16, y);
            }
        }
        if (!aThirds[g])
            continue;
        // The third bytes, for a group where some row has one value dominating the rest.
        __m512i lo[Rows][panelVectors];
        aStep = a + g * steps * rowStep + 2 * panelRows;
        bStep = b + g * steps * panelColumns;
#pragma GCC unroll 6
        for (std::size_t r = 0; r < Rows; ++r)
#pragma GCC unroll 2
            for (std::size_t v = 0; v < panelVectors; ++v)
                lo[r][v] = _mm512_setzero_si512();
        for (std::size_t s = 0; s < steps; ++s, aStep += rowStep, bStep += panelColumns) {
            const __m512i w0 = _mm512_loadu_si512(bStep);
            const __m512i w1 = _mm512_loadu_si512(bStep + 16);
#pragma GCC unroll 6
            for (std::size_t r = 0; r < Rows; ++r) {
                const __m512i xl = _mm512_set1_epi32(aStep[r]);
                dotBytes(lo[r][0], w0, xl);
                dotBytes(lo[r][1], w1, xl);
            }
        }
        const __m512 fraction = _mm512_set1_ps(1.0f / 256.0f);
#pragma GCC unroll 6
        for (std::size_t r = 0; r < Rows; ++r) {
            const __m512 xs = _mm512_mul_ps(_mm512_set1_ps(aScales[g * panelRows + r]), fraction);
            const __m512i offset = _mm512_set1_epi32(aCodeSums[g * 2 * panelRows + panelRows + r] << centre);
#pragma GCC unroll 2
            for (std::size_t v = 0; v < panelVectors; ++v) {
                __m512 y = _mm512_load_ps(o[r] + v * 16);
                const __m512 total = _mm512_cvtepi32_ps(_mm512_sub_epi32(lo[r][v], offset));
                y = _mm512_fmadd_ps(total, _mm512_mul_ps(scale[v], xs), y);
                _mm512_store_ps(o[r] + v * 16, y);
            }
        }
    }
    for (std::size_t r = 0; r < Rows; ++r)
        for (std::size_t v = 0; v < panelVectors; ++v) {
            const std::size_t first = v * 16;
            if (first >= columns)
                break;
            const std::size_t n = columns - first < 16 ? columns - first : 16;
            _mm512_mask_storeu_ps(out + r * stride + first, laneMask(n), _mm512_load_ps(o[r] + first));
        }
}

template <std::size_t Rows>
void multiplyUpTo(const std::int32_t* a, const float* aScales, const float* aSums, const std::int32_t* aCodeSums,
                  const std::int32_t* aThirds, const std::int32_t* b, const float* bScales, const float* bBiases,
                  std::size_t depth, std::size_t groupSize, int bits, float* out, std::size_t stride, std::size_t rows,
                  std::size_t columns, bool accumulate)
{
    if constexpr (Rows > 1) {
        if (rows < Rows)
            return multiplyUpTo<Rows - 1>(a, aScales, aSums, aCodeSums, aThirds, b, bScales, bBiases, depth, groupSize, bits,
                                          out, stride, rows, columns, accumulate);
    }
    multiplyRows<Rows>(a, aScales, aSums, aCodeSums, aThirds, b, bScales, bBiases, depth, groupSize, bits, out, stride,
                       columns, accumulate);
}

} // namespace

std::size_t rowsPerPanel() noexcept
{
    return panelRows;
}

std::size_t columnsPerPanel() noexcept
{
    return panelColumns;
}

bool packRows(const float* x, std::size_t stride, std::size_t rows, std::size_t depth, int groupSize, std::int32_t* codes,
              float* scales, float* sums, std::int32_t* codeSums, std::int32_t* thirds)
{
    // Per row, its largest magnitude and their sum, to see whether the codes can hold it.
    float rowHigh[panelRows] = {}, rowMagnitude[panelRows] = {};
    // The smallest largest value a group is scaled by, so that the unit stays a normal float;
    // rows whose largest value is below it are left to the float product.
    constexpr float smallest = 1e-33f;
    const auto gs = std::size_t(groupSize);
    // Two bytes keep the expected error of a group's share of an output at about a third of the
    // float bound while Σ |x| is at least this many times its largest |x| (the representation
    // error grows with the largest value and the square root of the group size, the bound with
    // the depth and Σ |x|).
    const float dominated = 1024.0f * _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(float(gs)))) / float(depth);
    const __m512 byte = _mm512_set1_ps(256.0f);
    const __m512i top = _mm512_set1_epi32(127), bottom = _mm512_set1_epi32(-128);
    for (std::size_t g = 0; g < depth / gs; ++g) {
        bool third = false;
        float units[panelRows];
        std::int32_t firstSums[panelRows], thirdSums[panelRows];
        for (std::size_t r = 0; r < panelRows; ++r) {
            const float* values = x + r * stride + g * gs;
            __m512 largest = _mm512_setzero_ps(), magnitude = _mm512_setzero_ps();
            if (r < rows)
                for (std::size_t j = 0; j < gs; j += 16) {
                    const __m512 v = _mm512_abs_ps(_mm512_loadu_ps(values + j));
                    largest = _mm512_max_ps(largest, v);
                    magnitude = _mm512_add_ps(magnitude, v);
                }
            const float high = _mm512_reduce_max_ps(largest);
            const float groupMagnitude = _mm512_reduce_add_ps(magnitude);
            third = third || (high > 0.0f && groupMagnitude < dominated * high);
            rowHigh[r] = rowHigh[r] > high ? rowHigh[r] : high;
            rowMagnitude[r] += groupMagnitude;
            const float held = high > 0.0f && high < smallest ? smallest : high;
            // A group of zeros (or a row past the end) is all zero codes with unit 0.
            const __m512 factor = _mm512_set1_ps(held > 0.0f ? 127.0f / held : 0.0f);
            units[r] = held / 127.0f / 256.0f;
            __m512i firstSum = _mm512_setzero_si512(), thirdSum = _mm512_setzero_si512();
            for (std::size_t j = 0; j < gs; j += 16) {
                const __m512 t = r < rows ? _mm512_mul_ps(_mm512_loadu_ps(values + j), factor) : _mm512_setzero_ps();
                __m512i hi = _mm512_cvtps_epi32(t); // nearest, |hi| <= 127
                // t - hi, mid and the rest below are exact, and so are their products with 256.
                const __m512 rest = _mm512_mul_ps(_mm512_sub_ps(t, _mm512_cvtepi32_ps(hi)), byte);
                __m512i mid = _mm512_cvtps_epi32(rest); // -128 ..= 128
                const __m512 below = _mm512_mul_ps(_mm512_sub_ps(rest, _mm512_cvtepi32_ps(mid)), byte);
                const __m512i lo = _mm512_max_epi32(_mm512_min_epi32(_mm512_cvtps_epi32(below), top), bottom);
                // A value halfway up carries into hi (which then stays <= 127, as t < 127).
                const __mmask16 carry = _mm512_cmpeq_epi32_mask(mid, _mm512_set1_epi32(128));
                hi = _mm512_mask_add_epi32(hi, carry, hi, _mm512_set1_epi32(1));
                mid = _mm512_mask_mov_epi32(mid, carry, bottom);
                firstSum = _mm512_add_epi32(firstSum, _mm512_add_epi32(_mm512_slli_epi32(hi, 8), mid));
                thirdSum = _mm512_add_epi32(thirdSum, lo);
                alignas(16) std::int32_t hiWords[4], midWords[4], loWords[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(hiWords), _mm512_cvtepi32_epi8(hi));
                _mm_store_si128(reinterpret_cast<__m128i*>(midWords), _mm512_cvtepi32_epi8(mid));
                _mm_store_si128(reinterpret_cast<__m128i*>(loWords), _mm512_cvtepi32_epi8(lo));
                const std::size_t step = (g * gs + j) / 4;
                for (std::size_t i = 0; i < 4; ++i) {
                    std::int32_t* at = codes + (step + i) * 3 * panelRows + r;
                    at[0] = hiWords[i];
                    at[panelRows] = midWords[i];
                    at[2 * panelRows] = loWords[i];
                }
            }
            firstSums[r] = _mm512_reduce_add_epi32(firstSum);
            thirdSums[r] = _mm512_reduce_add_epi32(thirdSum);
        }
        thirds[g] = third ? 1 : 0;
        for (std::size_t r = 0; r < panelRows; ++r) {
            // Both terms are exact in float: |firstSums| < 2^22.
            const float represented = float(firstSums[r]) + (third ? float(thirdSums[r]) / 256.0f : 0.0f);
            scales[g * panelRows + r] = units[r];
            sums[g * panelRows + r] = units[r] * represented;
            codeSums[g * 2 * panelRows + r] = firstSums[r];
            codeSums[g * 2 * panelRows + panelRows + r] = thirdSums[r];
        }
    }
    // Not for a row with values that are not finite or all below `smallest`, nor for one
    // whose values are a few large ones: the last roundings of a group (of terms as large as the
    // group's weights allow) could then exceed what the float product's bound leaves where those
    // few values meet weights near zero. Decided per row, so that products of one input with
    // different group sizes agree.
    for (std::size_t r = 0; r < rows; ++r)
        if (!(rowMagnitude[r] <= 3.4e38f) || rowMagnitude[r] < 8.0f * rowHigh[r]
            || (rowHigh[r] > 0.0f && rowHigh[r] < smallest))
            return false;
    return true;
}

void packWeights(const std::uint32_t* packed, std::size_t wordStride, const float* scales, const float* biases,
                 std::size_t groupStride, int groupSize, int bits, std::size_t rows, std::size_t depth, std::int32_t* codes,
                 float* groupScales, float* groupBiases)
{
    const std::size_t words = depth * std::size_t(bits) / 32;
    const std::size_t groups = depth / std::size_t(groupSize);
    for (std::size_t block = 0; block < panelVectors; ++block) {
        const std::size_t first = block * 16;
        const std::size_t count = first >= rows ? 0 : (rows - first < 16 ? rows - first : 16);
        const __mmask16 mask = laneMask(count);
        const __m512i offsets = strideOffsets(wordStride);
        const std::uint32_t* source = packed + first * wordStride;
        for (std::size_t w = 0; w < words; ++w) {
            const __m512i word = count ? _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), mask, offsets, source + w, 4)
                                       : _mm512_setzero_si512();
            if (bits == 4) {
                _mm512_storeu_si512(codes + 2 * w * panelColumns + first, spreadNibbles(word));
                _mm512_storeu_si512(codes + (2 * w + 1) * panelColumns + first, spreadNibbles(_mm512_srli_epi32(word, 16)));
            } else {
                _mm512_storeu_si512(codes + w * panelColumns + first, word);
            }
        }
        const __m512i groupOffsets = strideOffsets(groupStride);
        const __m512 centre = _mm512_set1_ps(float(1 << (bits - 1)));
        for (std::size_t g = 0; g < groups; ++g) {
            const __m512 s = count ? _mm512_mask_i32gather_ps(_mm512_setzero_ps(), mask, groupOffsets,
                                                              scales + first * groupStride + g, 4)
                                   : _mm512_setzero_ps();
            const __m512 b = count ? _mm512_mask_i32gather_ps(_mm512_setzero_ps(), mask, groupOffsets,
                                                              biases + first * groupStride + g, 4)
                                   : _mm512_setzero_ps();
            _mm512_storeu_ps(groupScales + g * panelColumns + first, s);
            // bias' = bias + c · scale, for the codes centred on c.
            _mm512_storeu_ps(groupBiases + g * panelColumns + first, _mm512_fmadd_ps(centre, s, b));
        }
    }
}

void multiplyPanels(const std::int32_t* rowCodes, const float* rowScales, const float* rowSums,
                    const std::int32_t* rowCodeSums, const std::int32_t* rowThirds, const std::int32_t* weightCodes,
                    const float* weightScales, const float* weightBiases, std::size_t depth, int groupSize, int bits,
                    float* out, std::size_t stride, std::size_t rows, std::size_t columns, bool accumulate)
{
    if (rows == 0 || columns == 0)
        return;
    multiplyUpTo<panelRows>(rowCodes, rowScales, rowSums, rowCodeSums, rowThirds, weightCodes, weightScales, weightBiases,
                            depth, std::size_t(groupSize), bits, out, stride, rows, columns, accumulate);
}

} // namespace vx::embeddings::kernels::vnni
