#include "embeddings/array/kernels/Kernels.h"

#include "embeddings/array/Array.h"

#include <atomic>
#include <string>

namespace vx::embeddings::kernels {
namespace {

// AVX-512 with the integer product.
const Table& vnniTable() noexcept
{
    static const Table table = [] {
        Table t = avx512Table;
        t.path = Path::avx512Vnni;
        t.intPanelRows = vnni::rowsPerPanel();
        t.intPanelColumns = vnni::columnsPerPanel();
        t.packRowsInt8 = &vnni::packRows;
        t.packWeightsInt8 = &vnni::packWeights;
        t.multiplyPanelsInt8 = &vnni::multiplyPanels;
        return t;
    }();
    return table;
}

const Table* tableFor(Path path) noexcept
{
    switch (path) {
    case Path::scalar:
        return &scalarTable;
    case Path::avx2:
        return &avx2Table;
    case Path::avx512:
        return &avx512Table;
    case Path::avx512Vnni:
        return &vnniTable();
    }
    return &scalarTable;
}

std::atomic<const Table*>& current() noexcept
{
    static std::atomic<const Table*> table{tableFor(bestPath())};
    return table;
}

} // namespace

bool isSupported(Path path) noexcept
{
    // __builtin_cpu_supports also checks that the system saves the wide registers.
    __builtin_cpu_init();
    switch (path) {
    case Path::scalar:
        return true;
    case Path::avx2:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case Path::avx512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case Path::avx512Vnni:
        return isSupported(Path::avx512) && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vnni");
    }
    return false;
}

Path bestPath() noexcept
{
    if (isSupported(Path::avx512Vnni))
        return Path::avx512Vnni;
    if (isSupported(Path::avx512))
        return Path::avx512;
    if (isSupported(Path::avx2))
        return Path::avx2;
    return Path::scalar;
}

const Table& active() noexcept
{
    return *current().load(std::memory_order_relaxed);
}

void forcePath(Path path)
{
    if (!isSupported(path))
        throw ArrayError(std::string("This processor has no ") + pathName(path) + " instructions");
    current().store(tableFor(path), std::memory_order_relaxed);
}

void useBestPath() noexcept
{
    current().store(tableFor(bestPath()), std::memory_order_relaxed);
}

const char* pathName(Path path) noexcept
{
    switch (path) {
    case Path::scalar:
        return "scalar";
    case Path::avx2:
        return "AVX2";
    case Path::avx512:
        return "AVX-512";
    case Path::avx512Vnni:
        return "AVX-512 VNNI";
    }
    return "unknown";
}

} // namespace vx::embeddings::kernels
