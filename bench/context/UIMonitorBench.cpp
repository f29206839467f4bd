// The UI monitor's own cost, on an in-memory element tree (no inter-process reads): a full
// traversal per element, the debounced flush that refreshes a 2,000-element window, the
// size check, and the window contents of such a window as XML.
#include "context/screen/OnScreenWindows.h"
#include "context/monitor/UIMonitor.h"
#include "core/stores/PrivacyModeStore.h"
#include "context/access/ElementHelpers.h"
#include "platform/accessibility/Vocabulary.h"
#include "platform/accessibility/FakeAccessibility.h"
#include "platform/accessibility/FakeWorkspace.h"
#include "core/preferences/InMemoryPreferences.h"
#include "core/runtime/Executor.h"
#include "core/runtime/Log.h"
#include "platform/x11/FakeWindowServer.h"
#include "tests/support/VirtualScheduler.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

using namespace vx;
using namespace std::chrono_literals;

namespace {

constexpr qint32 kPid = 4242;
const QString kApp = QStringLiteral("org.example.Big");

// A window of 2,000 elements: 100 groups of 19 text fields, as a form-heavy window is.
struct Desktop {
    FakeAccessibility accessibility;
    FakeWorkspace workspace;
    FakeWindowServer windowServer;
    test::VirtualScheduler clock;
    InMemoryPreferences preferences;
    PrivacyModeStore blacklist{preferences};
    std::unique_ptr<UIMonitor> monitor;
    a11y::Element window;
    a11y::Element deepField;
    QString windowKey;
    int elements = 0;

    Desktop()
    {
        log::setSink([](const QString&) {});
        accessibility.setProcessStartTime(kPid, 1700000000000000ull);
        const RunningApplication running{kPid, kApp, QStringLiteral("Big")};
        const a11y::Element application = accessibility.addApplication(kPid, running);
        window = accessibility.addElement(
            kPid, {{QStringLiteral("role"), a11y::Value(QStringLiteral("AXWindow"))},
                   {QStringLiteral("title"), a11y::Value(QStringLiteral("Form"))},
                   {QStringLiteral("roleDescription"), a11y::Value(QStringLiteral("standard window"))},
                   {QStringLiteral("description"), a11y::Value(QString())},
                   {QStringLiteral("frame"), a11y::Value(a11y::Rect{0, 0, 1200, 900})}});
        accessibility.setAttribute(window, QStringLiteral("window"), a11y::Value(window));
        accessibility.setWindowNumber(window, 77);
        accessibility.setChildren(application, {window});
        accessibility.setAttribute(application, QStringLiteral("focusedWindow"), a11y::Value(window));
        elements = 1;
        QList<a11y::Element> groups;
        for (int g = 0; g < 100; ++g) {
            const a11y::Element group =
                accessibility.addElement(kPid, {{QStringLiteral("role"), a11y::Value(QStringLiteral("AXGroup"))},
                                                {QStringLiteral("roleDescription"), a11y::Value(QStringLiteral("group"))},
                                                {QStringLiteral("description"), a11y::Value(QString())},
                                                {QStringLiteral("window"), a11y::Value(window)},
                                                {QStringLiteral("frame"), a11y::Value(a11y::Rect{10, 10.0 * g, 1000, 9})}});
            QList<a11y::Element> fields;
            for (int f = 0; f < 19; ++f) {
                fields.push_back(accessibility.addElement(
                    kPid,
                    {{QStringLiteral("role"), a11y::Value(QStringLiteral("AXTextField"))},
                     {QStringLiteral("roleDescription"), a11y::Value(QStringLiteral("text field"))},
                     {QStringLiteral("value"), a11y::Value(QStringLiteral("Value of field %1 in group %2").arg(f).arg(g))},
                     {QStringLiteral("title"), a11y::Value(QStringLiteral("Field %1").arg(f))},
                     {QStringLiteral("description"), a11y::Value(QString())},
                     {QStringLiteral("enabled"), a11y::Value(true)},
                     {QStringLiteral("window"), a11y::Value(window)},
                     {QStringLiteral("frame"), a11y::Value(a11y::Rect{20.0 * f, 10.0 * g, 18, 9})}}));
            }
            accessibility.setChildren(group, fields);
            groups.push_back(group);
            elements += 20;
        }
        deepField = accessibility.addElement(kPid, {{QStringLiteral("role"), a11y::Value(QStringLiteral("AXTextField"))}});
        accessibility.setChildren(window, groups);
        // The first group's first field: its grandparent is the window, so its refresh
        // re-reads all 2,000 elements.
        deepField = *QCoro::waitFor(accessibility.copyAttributeValue(groups.first(), QStringLiteral("children")))
                         ->list()
                         ->first()
                         .element();

        UIMonitor::Options options;
        options.traversal = options.synchronization = options.utility = &Executor::main();
        monitor = std::make_unique<UIMonitor>(accessibility, workspace, clock, blacklist, options);
        workspace.setFrontmostApplication(running);
        monitor->start();
        settle();
        windowKey = *QCoro::waitFor(elementStableKey(window, accessibility));
        windowServer.setDisplays({DisplayInfo{1, QRect(0, 0, 1920, 1080)}});
        windowServer.setClientWindows({ClientWindow{
            77, kPid, QStringLiteral("Form"), QRect(0, 0, 1200, 900), QRect(0, 0, 1200, 900), true, false, {}, {}, {}}});
    }

    static void settle()
    {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::sendPostedEvents();
    }
};

Desktop& desktop()
{
    static Desktop* made = new Desktop;
    return *made;
}

void traversalPerElement(benchmark::State& state)
{
    Desktop& d = desktop();
    for (auto _ : state) {
        d.monitor->startTraversalJob(kApp, d.windowKey, d.window, 100, 1000000);
        Desktop::settle();
    }
    state.SetItemsProcessed(state.iterations() * d.elements);
    state.counters["elements"] = d.elements;
}
BENCHMARK(traversalPerElement)->Unit(benchmark::kMillisecond);

// A notification, the debounce running out, and the refresh of the field's grandparent: the
// whole 2,000-element window.
void flushOf2000ElementWindow(benchmark::State& state)
{
    Desktop& d = desktop();
    for (auto _ : state) {
        d.accessibility.post(d.deepField, a11y::notifications::valueChanged);
        Desktop::settle();
        d.clock.advance(160ms);
        Desktop::settle();
    }
    state.SetItemsProcessed(state.iterations() * d.elements);
}
BENCHMARK(flushOf2000ElementWindow)->Unit(benchmark::kMillisecond);

void stateSizeCheck(benchmark::State& state)
{
    Desktop& d = desktop();
    for (auto _ : state)
        d.monitor->checkStateSize();
    state.SetItemsProcessed(state.iterations() * d.elements);
}
BENCHMARK(stateSizeCheck)->Unit(benchmark::kMicrosecond);

void windowContentsXMLOf2000Elements(benchmark::State& state)
{
    Desktop& d = desktop();
    OnScreenWindows windows(*d.monitor, d.windowServer, d.blacklist);
    qsizetype size = 0;
    for (auto _ : state) {
        const auto displays = windows.collectOnScreenWindows(true);
        const QString text =
            xml::Element(QStringLiteral("screens"), {}, OnScreenWindows::screenNodes(displays)).prettyXmlString();
        size = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["characters"] = double(size);
}
BENCHMARK(windowContentsXMLOf2000Elements)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
