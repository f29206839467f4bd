// The search walk of findFiles over 100,000 small files (100 folders of 10 folders of 100
// files, one name in 50 matching "*.md"), every file visited because the limit is never
// reached; and find(1) with the same name pattern over the same tree, for the ratio. Both
// run warm (the tree is in the page cache after the first pass).
#include "tools/files/FindFiles.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace vx;

namespace {

constexpr int kFiles = 100'000;

const QTemporaryDir& generatedTree()
{
    static const QTemporaryDir tree = [] {
        QTemporaryDir made;
        for (int index = 0; index < kFiles; ++index) {
            const QString folder = made.filePath(QStringLiteral("top%1/mid%2").arg(index / 1000).arg((index / 100) % 10));
            if (index % 100 == 0)
                QDir().mkpath(folder);
            const QString name =
                index % 50 == 0 ? QStringLiteral("note-%1.md").arg(index) : QStringLiteral("file-%1.txt").arg(index);
            QFile file(folder + QLatin1Char('/') + name);
            file.open(QIODevice::WriteOnly);
            file.write("x");
        }
        return made;
    }();
    return tree;
}

void BM_FindFiles(benchmark::State& state)
{
    const QString root = generatedTree().path();
    const FileNamePattern expression = globToRegex(QStringLiteral("*.md"));
    std::size_t found = 0;
    for (auto _ : state) {
        const std::optional<FindFilesOutput> output = findFiles(root, expression, kFiles);
        found = output ? output->files.size() : 0;
        benchmark::DoNotOptimize(found);
    }
    state.counters["files_per_second"] =
        benchmark::Counter(double(kFiles) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["found"] = double(found);
}
BENCHMARK(BM_FindFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// find(1): regular files by name, links not followed, hidden items pruned, as the tool does.
void BM_FindCommand(benchmark::State& state)
{
    const QString root = generatedTree().path();
    for (auto _ : state) {
        QProcess find;
        find.start(QStringLiteral("find"),
                   {root, QStringLiteral("-name"), QStringLiteral(".*"), QStringLiteral("-prune"), QStringLiteral("-o"),
                    QStringLiteral("-type"), QStringLiteral("f"), QStringLiteral("-name"), QStringLiteral("*.md"),
                    QStringLiteral("-size"), QStringLiteral("-5242881c"), QStringLiteral("-print")});
        find.waitForFinished(-1);
        benchmark::DoNotOptimize(find.readAllStandardOutput());
    }
    state.counters["files_per_second"] =
        benchmark::Counter(double(kFiles) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FindCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
