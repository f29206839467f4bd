// The inotify tree watcher on real trees in the temporary folder:
// - watchTreeOf20000Folders: start() over a generated tree of 20,020 folders (20 x 20 x 49
//   below the root); "gui_stall_ms" is the longest the GUI thread's event loop went without
//   turning meanwhile (a 1 ms timer ticks there while the actor sets the watches up);
//   guiLoopAtRest measures the same for an idle half second, the machine's own noise.
// - watchTreeAtTheLimit: the same with a limit of 8,192 watches (the kernel's default before
//   5.11): how long it takes, how many folders are watched and how many rescan hints the
//   owner receives.
// - burstOf10000Changes: 10,000 files written once each; "absorb_ms" runs from the last
//   write until every event has been read and classified, "deliver_ms" is the delivery after
//   the (virtual) quiet period: 10,000 paths to one set of URLs and the callback.
#include "platform/filesystem/linux/InotifyFileSystemWatcher.h"
#include "core/runtime/Log.h"
#include "tests/support/TaskResults.h"
#include "tests/support/VirtualScheduler.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <chrono>

using namespace vx;
using namespace std::chrono_literals;

namespace {

const QTemporaryDir& treeOf20000Folders()
{
    static const QTemporaryDir tree = [] {
        QTemporaryDir made;
        for (int a = 0; a < 20; ++a)
            for (int b = 0; b < 20; ++b)
                for (int c = 0; c < 49; ++c)
                    QDir().mkpath(made.filePath(QStringLiteral("a%1/b%2/c%3").arg(a).arg(b).arg(c)));
        return made;
    }();
    return tree;
}

// Runs start() while a 1 ms timer ticks on the GUI thread; gives the longest gap between ticks.
double startWatching(InotifyFileSystemWatcher& watcher, const QString& root)
{
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    clock.start();
    ticker.start();
    test::resultOf(watcher.start({root}));
    ticker.stop();
    longest = std::max(longest, clock.nsecsElapsed() - last);
    return double(longest) / 1e6;
}

void watchTree(benchmark::State& state, std::optional<qsizetype> budget)
{
    log::setSink([](const QString&) {});
    const QString root = treeOf20000Folders().path();
    test::VirtualScheduler time;
    std::atomic<int> hints{0};
    InotifyFileSystemWatcher watcher([](const QSet<QUrl>&) {}, [&](const QUrl&) { ++hints; }, time,
                                     InotifyFileSystemWatcher::Options{budget});
    double stall = 0;
    qsizetype watched = 0;
    for (auto _ : state) {
        state.PauseTiming();
        test::resultOf(watcher.stop());
        hints = 0;
        state.ResumeTiming();
        stall = std::max(stall, startWatching(watcher, root));
        state.PauseTiming();
        watched = test::resultOf(watcher.watchedFolderCount());
        state.ResumeTiming();
    }
    state.counters["folders_watched"] = double(watched);
    state.counters["rescan_hints"] = double(hints.load());
    state.counters["gui_stall_ms"] = stall;
    log::setSink({});
}

void guiLoopAtRest(benchmark::State& state)
{
    double stall = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 longest = 0;
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        clock.start();
        ticker.start();
        QEventLoop idle;
        QTimer::singleShot(500, &idle, &QEventLoop::quit);
        idle.exec();
        stall = std::max(stall, double(longest) / 1e6);
    }
    state.counters["gui_stall_ms"] = stall;
}
BENCHMARK(guiLoopAtRest)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void watchTreeOf20000Folders(benchmark::State& state)
{
    watchTree(state, std::nullopt);
}
BENCHMARK(watchTreeOf20000Folders)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void watchTreeAtTheLimit(benchmark::State& state)
{
    watchTree(state, 8192);
}
BENCHMARK(watchTreeAtTheLimit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void burstOf10000Changes(benchmark::State& state)
{
    QTemporaryDir root;
    QStringList files;
    for (int folder = 0; folder < 10; ++folder) {
        QDir().mkpath(root.filePath(QStringLiteral("f%1").arg(folder)));
        for (int i = 0; i < 1000; ++i) {
            files.push_back(root.filePath(QStringLiteral("f%1/file%2.txt").arg(folder).arg(i)));
            QFile file(files.last());
            file.open(QIODevice::WriteOnly);
        }
    }
    test::VirtualScheduler time;
    qsizetype delivered = 0;
    std::atomic<int> hints{0};
    InotifyFileSystemWatcher watcher([&](const QSet<QUrl>& urls) { delivered = urls.size(); }, [&](const QUrl&) { ++hints; },
                                     time);
    test::resultOf(watcher.start({root.path()}));
    double absorb = 0;
    double deliver = 0;
    for (auto _ : state) {
        for (const QString& path : std::as_const(files)) {
            QFile file(path);
            file.open(QIODevice::WriteOnly | QIODevice::Append);
            file.write("x");
        }
        QElapsedTimer clock;
        clock.start();
        while (watcher.pendingChangeCount() < files.size() && hints.load() == 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QCoreApplication::processEvents();
        absorb += double(clock.nsecsElapsed()) / 1e6;
        clock.restart();
        time.advance(InotifyFileSystemWatcher::debounceInterval);
        deliver += double(clock.nsecsElapsed()) / 1e6;
    }
    state.counters["absorb_ms"] = absorb / double(state.iterations());
    state.counters["deliver_ms"] = deliver / double(state.iterations());
    state.counters["delivered"] = double(delivered);
    state.counters["overflow_hints"] = double(hints.load());
}
BENCHMARK(burstOf10000Changes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
