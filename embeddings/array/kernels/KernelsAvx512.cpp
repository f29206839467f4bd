// The kernels with AVX-512 (foundation instructions only): one register per 16 lanes, masked
// loads and stores for the ends of rows.

#include "embeddings/array/kernels/Kernels.h"

#include <immintrin.h>

namespace vx::embeddings::kernels {
namespace {

struct V {
    __m512 v;
};

inline V vset(float x)
{
    return {_mm512_set1_ps(x)};
}

inline V vload(const float* p)
{
    return {_mm512_loadu_ps(p)};
}

inline __mmask16 laneMask(std::size_t n)
{
    return __mmask16((1u << n) - 1u);
}

inline V vloadPartial(const float* p, std::size_t n, float fill)
{
    return {_mm512_mask_loadu_ps(_mm512_set1_ps(fill), laneMask(n), p)};
}

inline void vstore(float* p, V v)
{
    _mm512_storeu_ps(p, v.v);
}

inline void vstorePartial(float* p, V v, std::size_t n)
{
    _mm512_mask_storeu_ps(p, laneMask(n), v.v);
}

#define VX_LANEWISE(name, intrinsic)                                                                                        \
    inline V name(V a, V b)                                                                                                 \
    {                                                                                                                       \
        return {intrinsic(a.v, b.v)};                                                                                       \
    }

VX_LANEWISE(vadd, _mm512_add_ps)
VX_LANEWISE(vsub, _mm512_sub_ps)
VX_LANEWISE(vmul, _mm512_mul_ps)
VX_LANEWISE(vdiv, _mm512_div_ps)
VX_LANEWISE(vmax, _mm512_max_ps)
VX_LANEWISE(vmin, _mm512_min_ps)
#undef VX_LANEWISE

inline V vfma(V a, V b, V c)
{
    return {_mm512_fmadd_ps(a.v, b.v, c.v)};
}

inline V vfloor(V a)
{
    return {_mm512_roundscale_ps(a.v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC)};
}

inline V vabs(V a)
{
    return {_mm512_abs_ps(a.v)};
}

inline V vpow2(V n)
{
    return {_mm512_castsi512_ps(_mm512_slli_epi32(_mm512_add_epi32(_mm512_cvttps_epi32(n.v), _mm512_set1_epi32(127)), 23))};
}

inline V vselectLess(V a, V b, V t, V f)
{
    return {_mm512_mask_blend_ps(_mm512_cmp_ps_mask(a.v, b.v, _CMP_LT_OQ), f.v, t.v)};
}

inline __m256 upperHalf(__m512 v)
{
    return _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(v), 1));
}

inline float vreduceAdd(V v)
{
    const __m256 s8 = _mm256_add_ps(_mm512_castps512_ps256(v.v), upperHalf(v.v));
    const __m128 s4 = _mm_add_ps(_mm256_castps256_ps128(s8), _mm256_extractf128_ps(s8, 1));
    const __m128 s2 = _mm_add_ps(s4, _mm_movehl_ps(s4, s4));
    return _mm_cvtss_f32(_mm_add_ss(s2, _mm_shuffle_ps(s2, s2, 1)));
}

inline float vreduceMax(V v)
{
    const __m256 s8 = _mm256_max_ps(_mm512_castps512_ps256(v.v), upperHalf(v.v));
    const __m128 s4 = _mm_max_ps(_mm256_castps256_ps128(s8), _mm256_extractf128_ps(s8, 1));
    const __m128 s2 = _mm_max_ps(s4, _mm_movehl_ps(s4, s4));
    return _mm_cvtss_f32(_mm_max_ss(s2, _mm_shuffle_ps(s2, s2, 1)));
}

inline V vunpack4(const std::uint32_t* words)
{
    const __m512i both =
        _mm512_inserti64x4(_mm512_castsi256_si512(_mm256_set1_epi32(int(words[0]))), _mm256_set1_epi32(int(words[1])), 1);
    const __m512i shifts = _mm512_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28, 0, 4, 8, 12, 16, 20, 24, 28);
    const __m512i values = _mm512_and_si512(_mm512_srlv_epi32(both, shifts), _mm512_set1_epi32(15));
    return {_mm512_cvtepi32_ps(values)};
}

inline V vunpack8(const std::uint32_t* words)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words));
    return {_mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(bytes))};
}

struct W {
    __m512i v;
};

inline __m512i strideOffsets(std::size_t stride)
{
    return _mm512_mullo_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                              _mm512_set1_epi32(int(stride)));
}

inline W wgather(const std::uint32_t* words, std::size_t stride, std::size_t n)
{
    return {_mm512_mask_i32gather_epi32(_mm512_setzero_si512(), laneMask(n), strideOffsets(stride), words, 4)};
}

inline V wfield(W w, int shift, unsigned mask)
{
    const __m512i field = _mm512_and_si512(_mm512_srlv_epi32(w.v, _mm512_set1_epi32(shift)), _mm512_set1_epi32(int(mask)));
    return {_mm512_cvtepi32_ps(field)};
}

inline V vgather(const float* p, std::size_t stride, std::size_t n)
{
    return {_mm512_mask_i32gather_ps(_mm512_setzero_ps(), laneMask(n), strideOffsets(stride), p, 4)};
}

// 14 rows by 32 columns: 28 accumulators, two weight registers and the broadcast row value.
constexpr std::size_t panelRows = 14;
constexpr std::size_t panelVectors = 2;

// Rows are packed sixteen values at a time: a 16 x 16 transposition in registers (the rows past
// the panel's are zeros), then each column stored as one line of the panel.
inline void transpose16(__m512 r[16])
{
    __m512 t[16];
#pragma GCC unroll 16
    for (int i = 0; i < 16; i += 2) {
        t[i] = _mm512_unpacklo_ps(r[i], r[i + 1]);
        t[i + 1] = _mm512_unpackhi_ps(r[i], r[i + 1]);
    }
#pragma GCC unroll 16
    for (int i = 0; i < 16; i += 4) {
        r[i] = _mm512_castpd_ps(_mm512_unpacklo_pd(_mm512_castps_pd(t[i]), _mm512_castps_pd(t[i + 2])));
        r[i + 1] = _mm512_castpd_ps(_mm512_unpackhi_pd(_mm512_castps_pd(t[i]), _mm512_castps_pd(t[i + 2])));
        r[i + 2] = _mm512_castpd_ps(_mm512_unpacklo_pd(_mm512_castps_pd(t[i + 1]), _mm512_castps_pd(t[i + 3])));
        r[i + 3] = _mm512_castpd_ps(_mm512_unpackhi_pd(_mm512_castps_pd(t[i + 1]), _mm512_castps_pd(t[i + 3])));
    }
    // r[4g + j] now holds, in each 128-bit lane l, column 4l + j' of rows 4g .. 4g + 3.
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        t[i] = _mm512_shuffle_f32x4(r[i], r[i + 4], 0x88);
        t[i + 4] = _mm512_shuffle_f32x4(r[i], r[i + 4], 0xdd);
        t[i + 8] = _mm512_shuffle_f32x4(r[i + 8], r[i + 12], 0x88);
        t[i + 12] = _mm512_shuffle_f32x4(r[i + 8], r[i + 12], 0xdd);
    }
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        r[i] = _mm512_shuffle_f32x4(t[i], t[i + 8], 0x88);
        r[i + 8] = _mm512_shuffle_f32x4(t[i], t[i + 8], 0xdd);
        r[i + 4] = _mm512_shuffle_f32x4(t[i + 4], t[i + 12], 0x88);
        r[i + 12] = _mm512_shuffle_f32x4(t[i + 4], t[i + 12], 0xdd);
    }
}

#define VX_KERNEL_OWN_PACK_ROWS
void packRowsKernel(const float* x, std::size_t stride, std::size_t rows, std::size_t depth, float* panel)
{
    const __mmask16 line = laneMask(panelRows);
    std::size_t k = 0;
    for (; k + 16 <= depth; k += 16) {
        __m512 r[16];
#pragma GCC unroll 16
        for (std::size_t i = 0; i < 16; ++i)
            r[i] = i < rows ? _mm512_loadu_ps(x + i * stride + k) : _mm512_setzero_ps();
        transpose16(r);
#pragma GCC unroll 16
        for (std::size_t j = 0; j < 16; ++j)
            _mm512_mask_storeu_ps(panel + (k + j) * panelRows, line, r[j]);
    }
    for (; k < depth; ++k)
        for (std::size_t i = 0; i < panelRows; ++i)
            panel[k * panelRows + i] = i < rows ? x[i * stride + k] : 0.0f;
}

} // namespace
} // namespace vx::embeddings::kernels

#define VX_KERNEL_TABLE avx512Table
#define VX_KERNEL_PATH Path::avx512
#include "embeddings/array/kernels/KernelsImpl.inc"
