// The kernels for any x86-64 processor: the 16 lanes are plain arrays, fma is the correctly
// rounded library fmaf, so the results match the vector paths bit for bit.

#include "embeddings/array/kernels/Kernels.h"

namespace vx::embeddings::kernels {
namespace {

struct V {
    float l[16];
};

inline V vset(float x)
{
    V r;
    for (int i = 0; i < 16; ++i)
        r.l[i] = x;
    return r;
}

inline V vload(const float* p)
{
    V r;
    for (int i = 0; i < 16; ++i)
        r.l[i] = p[i];
    return r;
}

inline V vloadPartial(const float* p, std::size_t n, float fill)
{
    V r;
    for (std::size_t i = 0; i < 16; ++i)
        r.l[i] = i < n ? p[i] : fill;
    return r;
}

inline void vstore(float* p, V v)
{
    for (int i = 0; i < 16; ++i)
        p[i] = v.l[i];
}

inline void vstorePartial(float* p, V v, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        p[i] = v.l[i];
}

#define VX_LANEWISE(name, expression)                                                                                       \
    inline V name(V a, V b)                                                                                                 \
    {                                                                                                                       \
        V r;                                                                                                                \
        for (int i = 0; i < 16; ++i) {                                                                                      \
            const float x = a.l[i];                                                                                         \
            const float y = b.l[i];                                                                                         \
            r.l[i] = (expression);                                                                                          \
        }                                                                                                                   \
        return r;                                                                                                           \
    }

VX_LANEWISE(vadd, x + y)
VX_LANEWISE(vsub, x - y)
VX_LANEWISE(vmul, x* y)
VX_LANEWISE(vdiv, x / y)
VX_LANEWISE(vmax, x > y ? x : y)
VX_LANEWISE(vmin, x < y ? x : y)
#undef VX_LANEWISE

inline V vfma(V a, V b, V c)
{
    V r;
    for (int i = 0; i < 16; ++i)
        r.l[i] = __builtin_fmaf(a.l[i], b.l[i], c.l[i]);
    return r;
}

inline V vfloor(V a)
{
    V r;
    for (int i = 0; i < 16; ++i)
        r.l[i] = __builtin_floorf(a.l[i]);
    return r;
}

inline V vabs(V a)
{
    V r;
    for (int i = 0; i < 16; ++i)
        r.l[i] = __builtin_fabsf(a.l[i]);
    return r;
}

inline V vpow2(V n)
{
    V r;
    for (int i = 0; i < 16; ++i) {
        // A NaN exponent only comes with a NaN result; avoid the undefined conversion.
        const int e = n.l[i] == n.l[i] ? int(n.l[i]) : 0;
        const unsigned bits = unsigned(e + 127) << 23;
        __builtin_memcpy(&r.l[i], &bits, sizeof bits);
    }
    return r;
}

inline V vselectLess(V a, V b, V t, V f)
{
    V r;
    for (int i = 0; i < 16; ++i)
        r.l[i] = a.l[i] < b.l[i] ? t.l[i] : f.l[i];
    return r;
}

inline float vreduceAdd(V v)
{
    float r8[8], r4[4];
    for (int i = 0; i < 8; ++i)
        r8[i] = v.l[i] + v.l[i + 8];
    for (int i = 0; i < 4; ++i)
        r4[i] = r8[i] + r8[i + 4];
    const float r0 = r4[0] + r4[2];
    const float r1 = r4[1] + r4[3];
    return r0 + r1;
}

inline float maxOf(float x, float y)
{
    return x > y ? x : y;
}

inline float vreduceMax(V v)
{
    float r8[8], r4[4];
    for (int i = 0; i < 8; ++i)
        r8[i] = maxOf(v.l[i], v.l[i + 8]);
    for (int i = 0; i < 4; ++i)
        r4[i] = maxOf(r8[i], r8[i + 4]);
    return maxOf(maxOf(r4[0], r4[2]), maxOf(r4[1], r4[3]));
}

inline V vunpack4(const std::uint32_t* words)
{
    V r;
    for (int i = 0; i < 16; ++i)
        r.l[i] = float((words[i / 8] >> (4 * (i % 8))) & 15u);
    return r;
}

inline V vunpack8(const std::uint32_t* words)
{
    V r;
    for (int i = 0; i < 16; ++i)
        r.l[i] = float((words[i / 4] >> (8 * (i % 4))) & 255u);
    return r;
}

struct W {
    std::uint32_t l[16];
};

inline W wgather(const std::uint32_t* words, std::size_t stride, std::size_t n)
{
    W r;
    for (std::size_t i = 0; i < 16; ++i)
        r.l[i] = i < n ? words[i * stride] : 0u;
    return r;
}

inline V wfield(W w, int shift, unsigned mask)
{
    V r;
    for (int i = 0; i < 16; ++i)
        r.l[i] = float((w.l[i] >> shift) & mask);
    return r;
}

inline V vgather(const float* p, std::size_t stride, std::size_t n)
{
    V r;
    for (std::size_t i = 0; i < 16; ++i)
        r.l[i] = i < n ? p[i * stride] : 0.0f;
    return r;
}

constexpr std::size_t panelRows = 4;
constexpr std::size_t panelVectors = 1;

} // namespace
} // namespace vx::embeddings::kernels

#define VX_KERNEL_TABLE scalarTable
#define VX_KERNEL_PATH Path::scalar
#include "embeddings/array/kernels/KernelsImpl.inc"
