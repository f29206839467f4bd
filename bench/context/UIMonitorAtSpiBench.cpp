// A full traversal of the fixture application's window by the UI monitor through the AT-SPI
// backend: the monitor's real cost per element, inter-process reads included. Needs the
// accessibility bus:
//   tests/support/run-in-session --with atspi -- build/bench/ui_monitor_atspi_bench
#include "bench/context/FixtureSession.h"
#include "context/monitor/UIMonitor.h"
#include "core/runtime/Scheduler.h"
#include "core/stores/PrivacyModeStore.h"
#include "context/access/ElementHelpers.h"
#include "platform/accessibility/FakeWorkspace.h"
#include "platform/accessibility/linux/AtSpiAccessibility.h"
#include "core/preferences/InMemoryPreferences.h"
#include "core/runtime/Log.h"
#include "platform/x11/WindowServer.h"
#include "tests/fixtures/a11y-fixture/A11yFixture.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>

using namespace vx;

namespace {

const QString kApp = QStringLiteral("com.vextaro.tests.A11yFixture");

struct Session {
    test::A11yFixture fixture;
    AtSpiAccessibility accessibility{WindowServer::shared(), 5000};
    FakeWorkspace workspace;
    InMemoryPreferences preferences;
    PrivacyModeStore blacklist{preferences};
    std::unique_ptr<UIMonitor> monitor;
    a11y::Element window;
    QString windowKey;
    qsizetype elements = 0;

    bool open()
    {
        log::setSink([](const QString&) {});
        test::A11yFixture::installDesktopEntry(kApp, QStringLiteral("A11y Fixture"));
        const auto found = bench::fixtureWindow(accessibility, fixture);
        if (!found)
            return false;
        window = *found;
        const auto key = QCoro::waitFor(elementStableKey(window, accessibility));
        if (!key)
            return false;
        windowKey = *key;
        // The monitor's own actors, as in the application.
        monitor = std::make_unique<UIMonitor>(accessibility, workspace, Scheduler::system(), blacklist);
        workspace.setFrontmostApplication(
            RunningApplication{fixture.processIdentifier(), kApp, QStringLiteral("A11y Fixture")});
        monitor->start();
        if (!waitForState())
            return false;
        elements = monitor->findWindow(windowKey)->first.index.size();
        return elements > 0;
    }

    bool waitForState()
    {
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const auto found = monitor->findWindow(windowKey);
            if (found && found->first.traversed && monitor->isIdle())
                return true;
        }
        return false;
    }
};

void traversalOfTheFixtureWindow(benchmark::State& state)
{
    Session* s = bench::sessionOrSkip<Session>(state);
    if (!s)
        return;
    for (auto _ : state) {
        bool done = false;
        s->monitor->startTraversalJob(kApp, s->windowKey, s->window, 100, 100000, [&](double) { done = true; });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    state.SetItemsProcessed(state.iterations() * s->elements);
    state.counters["elements"] = double(s->elements);
}
BENCHMARK(traversalOfTheFixtureWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
