// The kernels with AVX2 and FMA: a 16-lane vector is two 8-lane registers.

#include "embeddings/array/kernels/Kernels.h"

#include <immintrin.h>

namespace vx::embeddings::kernels {
namespace {

struct V {
    __m256 lo;
    __m256 hi;
};

inline V vset(float x)
{
    return {_mm256_set1_ps(x), _mm256_set1_ps(x)};
}

inline V vload(const float* p)
{
    return {_mm256_loadu_ps(p), _mm256_loadu_ps(p + 8)};
}

// Lanes below n as signed 32-bit masks.
inline __m256i laneMask(std::ptrdiff_t n)
{
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(int(n)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

inline V vloadPartial(const float* p, std::size_t n, float fill)
{
    const __m256i low = laneMask(std::ptrdiff_t(n));
    const __m256i high = laneMask(std::ptrdiff_t(n) - 8);
    const __m256 f = _mm256_set1_ps(fill);
    return {_mm256_blendv_ps(f, _mm256_maskload_ps(p, low), _mm256_castsi256_ps(low)),
            _mm256_blendv_ps(f, _mm256_maskload_ps(p + 8, high), _mm256_castsi256_ps(high))};
}

inline void vstore(float* p, V v)
{
    _mm256_storeu_ps(p, v.lo);
    _mm256_storeu_ps(p + 8, v.hi);
}

inline void vstorePartial(float* p, V v, std::size_t n)
{
    _mm256_maskstore_ps(p, laneMask(std::ptrdiff_t(n)), v.lo);
    _mm256_maskstore_ps(p + 8, laneMask(std::ptrdiff_t(n) - 8), v.hi);
}

#define VX_LANEWISE(name, intrinsic)                                                                                        \
    inline V name(V a, V b)                                                                                                 \
    {                                                                                                                       \
        return {intrinsic(a.lo, b.lo), intrinsic(a.hi, b.hi)};                                                              \
    }

VX_LANEWISE(vadd, _mm256_add_ps)
VX_LANEWISE(vsub, _mm256_sub_ps)
VX_LANEWISE(vmul, _mm256_mul_ps)
VX_LANEWISE(vdiv, _mm256_div_ps)
VX_LANEWISE(vmax, _mm256_max_ps)
VX_LANEWISE(vmin, _mm256_min_ps)
#undef VX_LANEWISE

inline V vfma(V a, V b, V c)
{
    return {_mm256_fmadd_ps(a.lo, b.lo, c.lo), _mm256_fmadd_ps(a.hi, b.hi, c.hi)};
}

inline V vfloor(V a)
{
    return {_mm256_floor_ps(a.lo), _mm256_floor_ps(a.hi)};
}

inline V vabs(V a)
{
    const __m256 mask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    return {_mm256_and_ps(a.lo, mask), _mm256_and_ps(a.hi, mask)};
}

inline __m256 pow2(__m256 n)
{
    return _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_add_epi32(_mm256_cvttps_epi32(n), _mm256_set1_epi32(127)), 23));
}

inline V vpow2(V n)
{
    return {pow2(n.lo), pow2(n.hi)};
}

inline V vselectLess(V a, V b, V t, V f)
{
    return {_mm256_blendv_ps(f.lo, t.lo, _mm256_cmp_ps(a.lo, b.lo, _CMP_LT_OQ)),
            _mm256_blendv_ps(f.hi, t.hi, _mm256_cmp_ps(a.hi, b.hi, _CMP_LT_OQ))};
}

inline float vreduceAdd(V v)
{
    const __m256 s8 = _mm256_add_ps(v.lo, v.hi);
    const __m128 s4 = _mm_add_ps(_mm256_castps256_ps128(s8), _mm256_extractf128_ps(s8, 1));
    const __m128 s2 = _mm_add_ps(s4, _mm_movehl_ps(s4, s4));
    return _mm_cvtss_f32(_mm_add_ss(s2, _mm_shuffle_ps(s2, s2, 1)));
}

inline float vreduceMax(V v)
{
    const __m256 s8 = _mm256_max_ps(v.lo, v.hi);
    const __m128 s4 = _mm_max_ps(_mm256_castps256_ps128(s8), _mm256_extractf128_ps(s8, 1));
    const __m128 s2 = _mm_max_ps(s4, _mm_movehl_ps(s4, s4));
    return _mm_cvtss_f32(_mm_max_ss(s2, _mm_shuffle_ps(s2, s2, 1)));
}

inline __m256 nibbles(std::uint32_t word)
{
    const __m256i shifts = _mm256_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28);
    const __m256i values = _mm256_and_si256(_mm256_srlv_epi32(_mm256_set1_epi32(int(word)), shifts), _mm256_set1_epi32(15));
    return _mm256_cvtepi32_ps(values);
}

inline V vunpack4(const std::uint32_t* words)
{
    return {nibbles(words[0]), nibbles(words[1])};
}

inline V vunpack8(const std::uint32_t* words)
{
    const __m128i low = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(words));
    const __m128i high = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(words + 2));
    return {_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(low)), _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(high))};
}

struct W {
    __m256i lo;
    __m256i hi;
};

inline __m256i strideOffsets(std::size_t stride, int first)
{
    return _mm256_mullo_epi32(_mm256_add_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(first)),
                              _mm256_set1_epi32(int(stride)));
}

inline W wgather(const std::uint32_t* words, std::size_t stride, std::size_t n)
{
    const auto* base = reinterpret_cast<const int*>(words);
    const __m256i zero = _mm256_setzero_si256();
    return {_mm256_mask_i32gather_epi32(zero, base, strideOffsets(stride, 0), laneMask(std::ptrdiff_t(n)), 4),
            _mm256_mask_i32gather_epi32(zero, base, strideOffsets(stride, 8), laneMask(std::ptrdiff_t(n) - 8), 4)};
}

inline __m256 field(__m256i w, int shift, unsigned mask)
{
    return _mm256_cvtepi32_ps(
        _mm256_and_si256(_mm256_srlv_epi32(w, _mm256_set1_epi32(shift)), _mm256_set1_epi32(int(mask))));
}

inline V wfield(W w, int shift, unsigned mask)
{
    return {field(w.lo, shift, mask), field(w.hi, shift, mask)};
}

inline V vgather(const float* p, std::size_t stride, std::size_t n)
{
    const __m256 zero = _mm256_setzero_ps();
    return {_mm256_mask_i32gather_ps(zero, p, strideOffsets(stride, 0), _mm256_castsi256_ps(laneMask(std::ptrdiff_t(n))), 4),
            _mm256_mask_i32gather_ps(zero, p, strideOffsets(stride, 8), _mm256_castsi256_ps(laneMask(std::ptrdiff_t(n) - 8)),
                                     4)};
}

// 6 rows by 16 columns: 12 accumulators, the two weight registers and the broadcast row value.
constexpr std::size_t panelRows = 6;
constexpr std::size_t panelVectors = 1;

// Rows are packed eight values at a time: an 8 x 8 transposition in registers (the rows past
// the panel's are zeros), then each column stored as one line of the panel.
inline void transpose8(__m256 r[8])
{
    __m256 t[8];
#pragma GCC unroll 8
    for (int i = 0; i < 8; i += 2) {
        t[i] = _mm256_unpacklo_ps(r[i], r[i + 1]);
        t[i + 1] = _mm256_unpackhi_ps(r[i], r[i + 1]);
    }
    // t[2g], t[2g + 1]: rows 2g and 2g + 1 interleaved, columns 0, 1, 4, 5 and 2, 3, 6, 7.
    __m256 u[8];
#pragma GCC unroll 8
    for (int i = 0; i < 8; i += 4) {
        u[i] = _mm256_shuffle_ps(t[i], t[i + 2], _MM_SHUFFLE(1, 0, 1, 0));
        u[i + 1] = _mm256_shuffle_ps(t[i], t[i + 2], _MM_SHUFFLE(3, 2, 3, 2));
        u[i + 2] = _mm256_shuffle_ps(t[i + 1], t[i + 3], _MM_SHUFFLE(1, 0, 1, 0));
        u[i + 3] = _mm256_shuffle_ps(t[i + 1], t[i + 3], _MM_SHUFFLE(3, 2, 3, 2));
    }
    // u[4h + j]: rows 4h .. 4h + 3 of column j in the low half and of column j + 4 in the high.
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
        r[j] = _mm256_permute2f128_ps(u[j], u[j + 4], 0x20);
        r[j + 4] = _mm256_permute2f128_ps(u[j], u[j + 4], 0x31);
    }
}

#define VX_KERNEL_OWN_PACK_ROWS
void packRowsKernel(const float* x, std::size_t stride, std::size_t rows, std::size_t depth, float* panel)
{
    const __m256i line = laneMask(std::ptrdiff_t(panelRows));
    std::size_t k = 0;
    for (; k + 8 <= depth; k += 8) {
        __m256 r[8];
#pragma GCC unroll 8
        for (std::size_t i = 0; i < 8; ++i)
            r[i] = i < rows ? _mm256_loadu_ps(x + i * stride + k) : _mm256_setzero_ps();
        transpose8(r);
#pragma GCC unroll 8
        for (std::size_t j = 0; j < 8; ++j)
            _mm256_maskstore_ps(panel + (k + j) * panelRows, line, r[j]);
    }
    for (; k < depth; ++k)
        for (std::size_t i = 0; i < panelRows; ++i)
            panel[k * panelRows + i] = i < rows ? x[i * stride + k] : 0.0f;
}

} // namespace
} // namespace vx::embeddings::kernels

#define VX_KERNEL_TABLE avx2Table
#define VX_KERNEL_PATH Path::avx2
#include "embeddings/array/kernels/KernelsImpl.inc"
