#include "ArrayTestSupport.h"

#include "embeddings/array/Ops.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <stdexcept>

namespace vx::embeddings::test {

Array randomArray(const Shape& shape, std::uint32_t seed, float low, float high)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> distribution(low, high);
    Array array = Array::empty(shape);
    float* out = array.mutableData<float>();
    for (std::int64_t i = 0; i < array.size(); ++i)
        out[i] = distribution(generator);
    return array;
}

Array randomIntegers(const Shape& shape, std::uint32_t seed, std::int32_t low, std::int32_t high)
{
    std::mt19937 generator(seed);
    std::uniform_int_distribution<std::int32_t> distribution(low, high - 1);
    Array array = Array::empty(shape, DType::int32);
    auto* out = array.mutableData<std::int32_t>();
    for (std::int64_t i = 0; i < array.size(); ++i)
        out[i] = distribution(generator);
    return array;
}

ArrayMap runNumpy(const std::string& script, const ArrayMap& inputs)
{
    QTemporaryDir folder;
    if (!folder.isValid())
        throw std::runtime_error("no temporary folder");
    const QString in = folder.filePath(QStringLiteral("inputs.safetensors"));
    const QString out = folder.filePath(QStringLiteral("outputs.safetensors"));
    const QString code = folder.filePath(QStringLiteral("script.py"));
    ArrayMap contiguous;
    for (const auto& [name, array] : inputs)
        contiguous.emplace(name, array.contiguous());
    saveSafetensors(in, contiguous);
    QFile file(code);
    if (!file.open(QIODevice::WriteOnly) || file.write(script.data(), qint64(script.size())) != qint64(script.size()))
        throw std::runtime_error("cannot write the numpy script");
    file.close();

    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(VX_NUMPY_ORACLE), in, out, code});
    if (!python.waitForFinished(120'000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        const std::string error = python.readAllStandardError().toStdString();
        ADD_FAILURE() << "numpy oracle failed (python3-numpy installed?): " << error;
        throw std::runtime_error("numpy oracle failed");
    }
    ArrayMap results;
    for (auto& [name, array] : loadSafetensors(out))
        results.emplace(name, array.copy());
    return results;
}

::testing::AssertionResult allWithin(const Array& actual, const Array& expected, const Array& bound)
{
    if (actual.shape() != expected.shape())
        return ::testing::AssertionFailure()
               << "shape " << describeShape(actual.shape()) << " instead of " << describeShape(expected.shape());
    const std::vector<float> a = actual.toFloats();
    const std::vector<float> e = expected.toFloats();
    const std::vector<float> b = broadcastTo(bound, actual.shape()).toFloats();
    std::int64_t worst = -1;
    double worstRatio = 1.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double error = std::fabs(double(a[i]) - double(e[i]));
        const bool nanMatch = std::isnan(a[i]) && std::isnan(e[i]);
        if (nanMatch)
            continue;
        const double ratio = error / std::max(double(b[i]), 1e-300);
        if (!(error <= b[i]) && (worst < 0 || ratio > worstRatio || std::isnan(error))) {
            worst = std::int64_t(i);
            worstRatio = ratio;
        }
    }
    if (worst < 0)
        return ::testing::AssertionSuccess();
    const auto i = std::size_t(worst);
    return ::testing::AssertionFailure() << "element " << worst << " of " << describeShape(actual.shape()) << ": " << a[i]
                                         << " instead of " << e[i] << " (error " << std::fabs(double(a[i]) - double(e[i]))
                                         << ", allowed " << b[i] << ")";
}

::testing::AssertionResult allWithin(const Array& actual, const Array& expected, double bound)
{
    return allWithin(actual, expected, Array::scalar(float(bound)));
}

::testing::AssertionResult identical(const Array& a, const Array& b)
{
    if (a.shape() != b.shape())
        return ::testing::AssertionFailure() << "shape " << describeShape(a.shape()) << " vs " << describeShape(b.shape());
    const std::vector<float> x = a.toFloats();
    const std::vector<float> y = b.toFloats();
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (std::isnan(x[i]) && std::isnan(y[i]))
            continue;
        if (std::memcmp(&x[i], &y[i], sizeof(float)) != 0)
            return ::testing::AssertionFailure() << "element " << i << ": " << x[i] << " vs " << y[i];
    }
    return ::testing::AssertionSuccess();
}

} // namespace vx::embeddings::test
