#include "embeddings/array/BlasKernels.h"

#include <cblas.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace vx::embeddings {
namespace {

// Widths of vector instructions, as OpenBLAS's kernels use them.
enum Level : int { sse = 1, avx = 2, avx2 = 3, avx512 = 4, avx512bf16 = 5 };

int processorLevel()
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512bf16"))
        return avx512bf16;
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl"))
        return avx512;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return avx2;
    if (__builtin_cpu_supports("avx"))
        return avx;
    return sse;
}

// OpenBLAS's names of its x86-64 kernels (compared without case, as OpenBLAS does); 0 for
// a name it does not know.
int kernelLevel(std::string_view name)
{
    struct Kernel {
        const char* name;
        int level;
    };
    static constexpr Kernel kernels[] = {
        {"katmai", sse},
        {"coppermine", sse},
        {"northwood", sse},
        {"prescott", sse},
        {"banias", sse},
        {"atom", sse},
        {"core2", sse},
        {"penryn", sse},
        {"dunnington", sse},
        {"nehalem", sse},
        {"athlon", sse},
        {"opteron", sse},
        {"opteronsse3", sse},
        {"barcelona", sse},
        {"nano", sse},
        {"bobcat", sse},
        {"sandybridge", avx},
        {"bulldozer", avx},
        {"piledriver", avx},
        {"steamroller", avx},
        {"haswell", avx2},
        {"zen", avx2},
        {"excavator", avx2},
        {"skylakex", avx512},
        {"cooperlake", avx512bf16},
        {"sapphirerapids", avx512bf16},
    };
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const Kernel& kernel : kernels)
        if (lower == kernel.name)
            return kernel.level;
    return 0;
}

} // namespace

std::string blasKernelName()
{
    return openblas_get_corename();
}

bool isNarrowerBlasPin(std::string_view coreType)
{
    const int pinned = kernelLevel(coreType);
    return pinned > 0 && pinned < processorLevel();
}

void restartWithoutNarrowerBlasPin(char* argv[])
{
    const char* pinned = std::getenv("OPENBLAS_CORETYPE");
    if (!pinned || !isNarrowerBlasPin(pinned))
        return;
    // OpenBLAS read the variable when it was loaded; only a new start reads it again. Nothing
    // else has started yet, so nothing is lost.
    unsetenv("OPENBLAS_CORETYPE");
    execv("/proc/self/exe", argv);
}

} // namespace vx::embeddings
