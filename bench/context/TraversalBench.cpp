// A full traversal by the UI monitor through the AT-SPI backend, of a GTK 3 application that
// is not ours (gtk3-widget-factory), of GTK 3 windows of 305 and 3,005 elements (growth shows
// there) and of our Qt fixture, and the same visits by the usual Python client (pyatspi with its
// cache) in the same session: ms per visited element side by side, and their ratio; with our
// processor time per element and the application's, which bound the wall time on a loaded
// machine. Needs the accessibility bus:
//   tests/support/run-in-session --with atspi -- build/bench/context/traversal_bench
#include "bench/context/FixtureSession.h"
#include "context/access/ElementHelpers.h"
#include "context/monitor/UIMonitor.h"
#include "core/preferences/InMemoryPreferences.h"
#include "core/runtime/Log.h"
#include "core/runtime/Scheduler.h"
#include "core/stores/PrivacyModeStore.h"
#include "platform/accessibility/FakeWorkspace.h"
#include "platform/accessibility/linux/AtSpiAccessibility.h"
#include "platform/x11/WindowServer.h"
#include "tests/fixtures/a11y-fixture/A11yFixture.h"
#include "tests/fixtures/desktop-apps/DesktopApplication.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>

#include <sys/resource.h>
#include <unistd.h>

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/callgrind.h>
#include <valgrind/valgrind.h>
#endif

using namespace vx;

namespace {

// How long the sessions wait for a window and its first traversal: much longer under a
// profiler (callgrind runs this process some fifty times slower).
int patienceMs()
{
#ifdef RUNNING_ON_VALGRIND
    if (RUNNING_ON_VALGRIND)
        return 1200000;
#endif
    return 20000;
}

// The monitor over its own backend, following one application's window.
struct MonitorRun {
    AtSpiAccessibility accessibility{WindowServer::shared(), 5000};
    FakeWorkspace workspace;
    InMemoryPreferences preferences;
    PrivacyModeStore blacklist{preferences};
    std::unique_ptr<UIMonitor> monitor;
    QString applicationKey;
    a11y::Element window;
    QString windowKey;
    qsizetype kept = 0;
    qsizetype visited = 0;

    qint32 applicationPid = 0;

    bool open(qint32 pid, a11y::Element applicationWindow)
    {
        applicationPid = pid;
        window = applicationWindow;
        const auto running = QCoro::waitFor(accessibility.runningApplication(pid));
        if (!running || !running->bundleIdentifier)
            return false;
        applicationKey = *running->bundleIdentifier;
        const auto key = QCoro::waitFor(elementStableKey(window, accessibility));
        if (!key)
            return false;
        windowKey = *key;
        visited = countVisited();
        monitor = std::make_unique<UIMonitor>(accessibility, workspace, Scheduler::system(), blacklist);
        workspace.setFrontmostApplication(*running);
        return resume();
    }

    // Starts following the application and waits for the monitor's own first traversal of the
    // window.
    bool resume()
    {
        monitor->start();
        QDeadlineTimer deadline(patienceMs());
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const auto found = monitor->findWindow(windowKey);
            if (found && found->first.traversed && monitor->isIdle()) {
                kept = found->first.index.size();
                return kept > 0;
            }
        }
        return false;
    }

    // Stops following the application once its rows are measured. The product runs one monitor;
    // here each window's session keeps its own, and one still following an application that
    // animates (the widget factory sends ~180 bounds changes a second) would read it again and
    // again while the next rows are measured.
    void pause() { monitor->stop(); }

    // The elements a traversal visits: the window's showing tree.
    qsizetype countVisited()
    {
        qsizetype count = 0;
        QList<a11y::Element> frontier{window};
        while (!frontier.isEmpty()) {
            const a11y::Element element = frontier.takeLast();
            ++count;
            const auto children = QCoro::waitFor(accessibility.copyAttributeValue(element, QStringLiteral("children")));
            for (const a11y::Value& item : children ? children->list().value_or(QList<a11y::Value>()) : QList<a11y::Value>())
                frontier.push_back(*item.element());
        }
        return count;
    }

    void traverse(benchmark::State& state)
    {
        const quint64 callsBefore = accessibility.callCount();
        const double cpuBefore = processCpuMs();
        const double applicationCpuBefore = applicationCpuMs();
#ifdef CALLGRIND_DUMP_STATS_AT
        // Under callgrind the traversals get a profile of their own, all threads, without the
        // set-up before them (which can go uninstrumented: --instr-atstart=no).
        CALLGRIND_DUMP_STATS_AT("set-up");
        CALLGRIND_START_INSTRUMENTATION;
#endif
        for (auto _ : state) {
            // Waits in the event loop rather than polling it, which would take a core from
            // the applications being read.
            QEventLoop loop;
            monitor->startTraversalJob(applicationKey, windowKey, window, 100, 100000, [&loop](double) {
                QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
            });
            loop.exec();
        }
#ifdef CALLGRIND_DUMP_STATS_AT
        CALLGRIND_DUMP_STATS_AT("traversals");
        CALLGRIND_STOP_INSTRUMENTATION;
#endif
        const double iterations = double(state.iterations());
        state.counters["visited"] = double(visited);
        state.counters["kept"] = double(kept);
        state.counters["calls_per_element"] = double(accessibility.callCount() - callsBefore) / iterations / double(visited);
        // Our processor time in all threads (QtDBus's included), steadier than wall time on a
        // loaded machine.
        state.counters["cpu_ms_per_element"] = (processCpuMs() - cpuBefore) / iterations / double(visited);
        // The application's, answering: what bounds a traversal however fast we ask.
        state.counters["app_cpu_ms_per_element"] =
            (applicationCpuMs() - applicationCpuBefore) / iterations / double(visited);
    }

    // The application's processor time so far, from /proc (in clock ticks there).
    double applicationCpuMs() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(applicationPid));
        if (!stat.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
        return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
    }

    static double processCpuMs()
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return (double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6
                + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec))
               / 1000.0;
    }
};

struct GtkSession {
    test::DesktopApplication factory{QStringLiteral("gtk3-widget-factory")};
    MonitorRun run;

    bool open()
    {
        log::setSink([](const QString&) {});
        const auto found = factory.waitForWindow(run.accessibility, patienceMs());
        return found && run.open(factory.processIdentifier(), found->second);
    }
};

// A GTK 3 window of `Labels` labels on screen (bench/context/gtk3_grid.py): with the window and
// its two containers a traversal visits Labels + 3 elements, so growth shows at two sizes.
inline bool installGridEntry()
{
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications");
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/com.vextaro.bench.TraversalGrid.desktop"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write("[Desktop Entry]\nType=Application\nName=Traversal Grid\nExec=/usr/bin/python3 " VX_GTK3_GRID
               "\nStartupWMClass=vextaro-traversal-grid\n");
    return true;
}

template <int Labels>
struct GridSession {
    bool entry = installGridEntry();
    test::DesktopApplication grid{QStringLiteral("/usr/bin/python3"),
                                  {QStringLiteral(VX_GTK3_GRID), QString::number(Labels)}};
    MonitorRun run;

    bool open()
    {
        log::setSink([](const QString&) {});
        const auto found = grid.waitForWindow(run.accessibility, patienceMs());
        return entry && found && run.open(grid.processIdentifier(), found->second);
    }
    qint32 processIdentifier() const { return grid.processIdentifier(); }
};

struct QtSession {
    test::A11yFixture fixture;
    MonitorRun run;

    bool open()
    {
        log::setSink([](const QString&) {});
        test::A11yFixture::installDesktopEntry(QStringLiteral("com.vextaro.tests.A11yFixture"),
                                               QStringLiteral("A11y Fixture"));
        const auto found = bench::fixtureWindow(run.accessibility, fixture);
        return found && run.open(fixture.processIdentifier(), *found);
    }
};

// The monitor's ms per element of each window, for the ratio against pyatspi measured after it.
QHash<QString, double> monitorMsPerElement;

// The monitor's traversals of one session's window, `window` naming it for the ratio; the skip
// message says what is missing when the window is not there.
template <typename Session>
void traversalOf(benchmark::State& state, const char* window,
                 const char* missing = "the window is not on the accessibility bus (run under run-in-session --with "
                                       "atspi; packages gtk-3-examples and gir1.2-gtk-3.0)")
{
    Session* s = bench::sharedSession<Session>();
    if (!s) {
        state.SkipWithError(missing);
        return;
    }
    if (!s->run.monitor->isRunning() && !s->run.resume()) {
        state.SkipWithError("the monitor did not read the window again");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    s->run.traverse(state);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    s->run.pause();
    const double perElement = ms / double(state.iterations()) / double(s->run.visited);
    monitorMsPerElement.insert(QLatin1String(window), perElement);
    state.counters["ms_per_element"] = perElement;
}

void traversalOfTheWidgetFactory(benchmark::State& state)
{
    traversalOf<GtkSession>(state, "factory");
}
BENCHMARK(traversalOfTheWidgetFactory)->Unit(benchmark::kMillisecond)->UseRealTime();

void traversalOfA305ElementWindow(benchmark::State& state)
{
    traversalOf<GridSession<302>>(state, "305");
}
BENCHMARK(traversalOfA305ElementWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

void traversalOfA3005ElementWindow(benchmark::State& state)
{
    traversalOf<GridSession<3002>>(state, "3005");
}
BENCHMARK(traversalOfA3005ElementWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

void traversalOfTheQtFixture(benchmark::State& state)
{
    traversalOf<QtSession>(state, "qt",
                           "the fixture is not on the accessibility bus (run under run-in-session --with atspi)");
}
BENCHMARK(traversalOfTheQtFixture)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same visit of the same window by pyatspi, timed by the script itself (its start-up and
// the first, cache-filling visit left out).
void pyatspiVisit(benchmark::State& state, qint32 processIdentifier, const char* window);

void pyatspiVisitOfTheWidgetFactory(benchmark::State& state)
{
    GtkSession* s = bench::sharedSession<GtkSession>();
    if (!s) {
        state.SkipWithError("gtk3-widget-factory is not on the accessibility bus");
        return;
    }
    pyatspiVisit(state, s->factory.processIdentifier(), "factory");
}
BENCHMARK(pyatspiVisitOfTheWidgetFactory)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

template <int Labels>
void pyatspiVisitOfAGrid(benchmark::State& state, const char* window)
{
    auto* s = bench::sharedSession<GridSession<Labels>>();
    if (!s) {
        state.SkipWithError("the grid window is not on the accessibility bus");
        return;
    }
    pyatspiVisit(state, s->processIdentifier(), window);
}

void pyatspiVisitOfA305ElementWindow(benchmark::State& state)
{
    pyatspiVisitOfAGrid<302>(state, "305");
}
BENCHMARK(pyatspiVisitOfA305ElementWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void pyatspiVisitOfA3005ElementWindow(benchmark::State& state)
{
    pyatspiVisitOfAGrid<3002>(state, "3005");
}
BENCHMARK(pyatspiVisitOfA3005ElementWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void pyatspiVisit(benchmark::State& state, qint32 processIdentifier, const char* window)
{
    double elements = 0;
    double firstMs = 0;
    double cachedMs = 0;
    for (auto _ : state) {
        QProcess script;
        script.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(VX_PYATSPI_VISIT), QString::number(processIdentifier), QStringLiteral("2")});
        if (!script.waitForFinished(120000) || script.exitCode() != 0) {
            state.SkipWithError("the pyatspi script failed (package python3-pyatspi)");
            return;
        }
        const QList<QByteArray> lines = script.readAllStandardOutput().trimmed().split('\n');
        const QList<QByteArray> first = lines.first().split(' ');
        const QList<QByteArray> last = lines.last().split(' ');
        elements = first.value(0).toDouble();
        state.SetIterationTime(first.value(1).toDouble() / 1000.0);
        firstMs += first.value(1).toDouble();
        cachedMs += last.value(1).toDouble();
    }
    const double iterations = double(state.iterations());
    const double msPerElement = elements > 0 ? firstMs / iterations / elements : 0;
    state.counters["visited"] = elements;
    state.counters["ms_per_element"] = msPerElement;
    // A second visit in the same process reads much of it from pyatspi's cache.
    state.counters["cached_ms_per_element"] = elements > 0 ? cachedMs / iterations / elements : 0;
    // How many times faster the UI monitor visits the same window, in this run.
    if (const double monitor = monitorMsPerElement.value(QLatin1String(window)); monitor > 0)
        state.counters["monitor_speedup"] = msPerElement / monitor;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
