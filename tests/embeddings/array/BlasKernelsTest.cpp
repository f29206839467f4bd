// A pin of OpenBLAS's kernels inherited from the environment is dropped when it names kernels
// for fewer vector instructions than the processor has, and kept otherwise.

#include "embeddings/array/BlasKernels.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

namespace vx::embeddings {
namespace {

bool hasAvx512()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
}

bool hasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

TEST(BlasKernelsTest, OnlyKnownNarrowerKernelsCountAsANarrowerPin)
{
    struct Case {
        const char* pin;
        bool narrower;
    };
    const Case cases[] = {
        {"Haswell", hasAvx512()},
        {"HASWELL", hasAvx512()},
        {"Prescott", hasAvx2() || hasAvx512()},
        {"SkylakeX", false},
        {"Cooperlake", false},
        {"NoSuchKernel", false},
        {"", false},
    };
    for (const Case& c : cases) {
        if (std::string_view(c.pin) == "SkylakeX" && hasAvx512()) {
            __builtin_cpu_init();
            EXPECT_EQ(isNarrowerBlasPin(c.pin), bool(__builtin_cpu_supports("avx512bf16"))) << c.pin;
            continue;
        }
        EXPECT_EQ(isNarrowerBlasPin(c.pin), c.narrower) << c.pin;
    }
}

// The program started with each pin: the kernels OpenBLAS chose and the variable left.
QStringList probe(const QString& pin)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OPENBLAS_CORETYPE"), pin);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VX_BLAS_PIN_PROBE), {});
    EXPECT_TRUE(process.waitForFinished(60'000));
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed().split(u' ');
}

TEST(BlasKernelsTest, AStartWithANarrowerPinRunsOnTheProcessorsOwnKernels)
{
    if (!hasAvx512())
        GTEST_SKIP() << "this processor has no kernels wider than Haswell's";
    const QStringList haswell = probe(QStringLiteral("Haswell"));
    ASSERT_EQ(haswell.size(), 2);
    EXPECT_NE(haswell[0], QStringLiteral("Haswell"));
    EXPECT_EQ(haswell[1], QStringLiteral("-")) << "programs it starts do not inherit the pin";

    const QStringList skylake = probe(QStringLiteral("SkylakeX"));
    ASSERT_EQ(skylake.size(), 2);
    EXPECT_EQ(skylake[1], isNarrowerBlasPin("SkylakeX") ? QStringLiteral("-") : QStringLiteral("SkylakeX"));
    const QStringList unknown = probe(QStringLiteral("NoSuchKernel"));
    ASSERT_EQ(unknown.size(), 2);
    EXPECT_EQ(unknown[1], QStringLiteral("NoSuchKernel")) << "a pin the program cannot judge is left alone";
}

} // namespace
} // namespace vx::embeddings
