// Elements read per second through the AT-SPI backend, on the fixture application: the
// reads the UI monitor makes for every element it visits (role, key, properties, children
// and frame), and the properties alone.
#include "bench/context/FixtureSession.h"
#include "context/monitor/ElementReader.h"
#include "context/access/ElementHelpers.h"
#include "platform/accessibility/linux/AtSpiAccessibility.h"
#include "platform/x11/WindowServer.h"
#include "tests/fixtures/a11y-fixture/A11yFixture.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>

using namespace vx;

namespace {

struct Session {
    test::A11yFixture fixture;
    AtSpiAccessibility accessibility{WindowServer::shared(), 5000};
    ElementReader reader{accessibility};
    a11y::Element window;
    QList<a11y::Element> elements; // every element of the window, depth first

    bool open()
    {
        const auto found = bench::fixtureWindow(accessibility, fixture);
        if (!found)
            return false;
        window = *found;
        collect(window);
        return true;
    }

    void collect(const a11y::Element& element)
    {
        elements.push_back(element);
        const auto children = QCoro::waitFor(accessibility.copyAttributeValue(element, QStringLiteral("children")));
        if (children)
            for (const a11y::Value& child : children->list().value_or(QList<a11y::Value>()))
                collect(*child.element());
    }

    // What the monitor reads of one element.
    QCoro::Task<void> visit(a11y::Element element)
    {
        co_await accessibility.copyAttributeValue(element, QStringLiteral("role"));
        co_await elementStableKey(element, accessibility);
        co_await reader.readElementProperties(element);
        co_await accessibility.copyAttributeValue(element, QStringLiteral("children"));
        co_await reader.readFrameInWindow(element);
    }
};

void monitorVisitPerElement(benchmark::State& state)
{
    Session* s = bench::sessionOrSkip<Session>(state);
    if (!s)
        return;
    const quint64 callsBefore = s->accessibility.callCount();
    for (auto _ : state) {
        for (const a11y::Element& element : std::as_const(s->elements))
            QCoro::waitFor(s->visit(element));
    }
    const double reads = double(state.iterations()) * double(s->elements.size());
    state.SetItemsProcessed(state.iterations() * s->elements.size());
    state.counters["elements"] = double(s->elements.size());
    state.counters["calls_per_element"] = double(s->accessibility.callCount() - callsBefore) / reads;
}
BENCHMARK(monitorVisitPerElement)->Unit(benchmark::kMillisecond)->UseRealTime();

void propertiesPerElement(benchmark::State& state)
{
    Session* s = bench::sessionOrSkip<Session>(state);
    if (!s)
        return;
    const quint64 callsBefore = s->accessibility.callCount();
    for (auto _ : state) {
        for (const a11y::Element& element : std::as_const(s->elements))
            benchmark::DoNotOptimize(QCoro::waitFor(s->reader.readElementProperties(element)));
    }
    state.SetItemsProcessed(state.iterations() * s->elements.size());
    state.counters["calls_per_element"] =
        double(s->accessibility.callCount() - callsBefore) / (double(state.iterations()) * double(s->elements.size()));
}
BENCHMARK(propertiesPerElement)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete bench::sharedSession<Session>();
    return 0;
}
