// sha256OfFile against the system's sha256sum on the same 256 MiB file (page cache warm).
// The "ratio" counter of the first benchmark is sha256sum's time / ours: at least 0.9 is the aim.
#include "core/crypto/Crypto.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <random>

namespace {

constexpr qint64 kFileSize = 256LL * 1024 * 1024;

struct Fixture {
    QTemporaryDir folder;
    QString path;

    Fixture()
    {
        path = folder.filePath(QStringLiteral("input.bin"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            std::abort();
        std::mt19937_64 random(42);
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (qint64 written = 0; written < kFileSize; written += block.size()) {
            for (qsizetype i = 0; i + 8 <= block.size(); i += 8) {
                const auto value = random();
                std::memcpy(block.data() + i, &value, 8);
            }
            file.write(block);
        }
    }
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

double secondsOfSha256sum()
{
    const auto start = std::chrono::steady_clock::now();
    QProcess process;
    process.start(QStringLiteral("sha256sum"), {fixture().path});
    process.waitForFinished(-1);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_sha256OfFile(benchmark::State& state)
{
    const QUrl url = QUrl::fromLocalFile(fixture().path);
    vx::sha256OfFile(url); // warm the page cache
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(vx::sha256OfFile(url));
        ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        theirs += secondsOfSha256sum();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
    state.counters["ratio"] = theirs / ours;
}
BENCHMARK(BM_sha256OfFile)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_sha256sum(benchmark::State& state)
{
    for (auto _ : state)
        secondsOfSha256sum();
    state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_sha256sum)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
