// Streaming and scrolling costs of the message views. A snapshot's cost is the whole frame:
// the update, the layouts it posts and the paint.

#include "chat-ui/lists/MessageListView.h"
#include "chat-ui/parts/TextPartView.h"
#include "tests/support/VirtualScheduler.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

using namespace vx;
using namespace vx::chatui;

namespace {

using BenchMessage = API::ChatMessage;
using BenchClock = std::chrono::steady_clock;

// About `bytes` of a Markdown answer: paragraphs with strong, emphasis, code, links, lists.
QString benchAnswer(int bytes)
{
    const QString paragraph = QStringLiteral(
        "Here is **an important point** about the *design*, with `inline code` and a [link](https://example.com/doc).\n"
        "- first item with ~~old~~ new text\n- second item, a longer line that goes on for a while to wrap\n\n");
    QString text;
    while (text.size() < bytes)
        text += paragraph;
    text.truncate(bytes);
    return text;
}

BenchMessage benchText(const QString& id, ChatMessageRole role, const QString& text, StreamedTextState state)
{
    std::vector<BenchMessage::Part> parts;
    parts.push_back(BenchMessage::Part::text(TextPart(SharedText(text), state, std::nullopt)));
    return BenchMessage(id, role, std::nullopt, std::move(parts));
}

std::vector<BenchMessage> benchHistory(int count)
{
    std::vector<BenchMessage> messages;
    for (int i = 0; i < count; ++i) {
        const auto role = i % 2 == 0 ? ChatMessageRole::user : ChatMessageRole::assistant;
        messages.push_back(
            benchText(QStringLiteral("msg_%1").arg(i), role, benchAnswer(i % 2 == 0 ? 80 : 600), StreamedTextState::done));
    }
    return messages;
}

void benchReport(benchmark::State& state, std::vector<double>& costs)
{
    if (costs.empty())
        return;
    std::sort(costs.begin(), costs.end());
    state.counters["median_ms"] = costs[costs.size() / 2];
    state.counters["p99_ms"] = costs[std::min(costs.size() - 1, costs.size() * 99 / 100)];
    state.counters["worst_ms"] = costs.back();
    state.counters["snapshots"] = double(costs.size());
}

double benchSince(BenchClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(BenchClock::now() - start).count();
}

// Processor time of the whole process (Qt's painting helpers included), in milliseconds: on a
// loaded machine the time a snapshot waits for a core shows in its wall time, not here.
double benchProcessorMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void benchReportProcessor(benchmark::State& state, std::vector<double>& costs)
{
    if (costs.empty())
        return;
    std::sort(costs.begin(), costs.end());
    state.counters["cpu_median_ms"] = costs[costs.size() / 2];
    state.counters["cpu_p99_ms"] = costs[std::min(costs.size() - 1, costs.size() * 99 / 100)];
    state.counters["cpu_worst_ms"] = costs.back();
}

// The renderer alone on every prefix of a 50 KB answer, 20 characters apart: each prefix
// afresh, and as the text view does it, keeping the closed paragraphs.
void markdownRendering(benchmark::State& state)
{
    const QString answer = benchAnswer(50 * 1024);
    std::vector<double> costs;
    const bool afresh = state.range(0) == 0;
    for (auto _ : state) {
        costs.clear();
        MarkdownRenderer renderer;
        for (qsizetype length = 20; length <= answer.size(); length += 20) {
            const auto start = BenchClock::now();
            const QStringView prefix = QStringView(answer).left(length);
            benchmark::DoNotOptimize(afresh ? renderInlineMarkdown(prefix) : renderer.render(prefix));
            costs.push_back(benchSince(start));
        }
    }
    benchReport(state, costs);
}

// One text view alone: a 50 KB answer in 20-character snapshots (2,500 of them).
void textViewStreaming(benchmark::State& state)
{
    const QString answer = benchAnswer(50 * 1024);
    std::vector<double> costs;
    for (auto _ : state) {
        costs.clear();
        TextPartView view;
        view.resize(420, 400);
        view.show();
        QApplication::processEvents();
        for (qsizetype length = 20; length <= answer.size(); length += 20) {
            const auto start = BenchClock::now();
            view.setPart(BenchMessage::Part::text(
                TextPart(SharedText(answer.left(length)), StreamedTextState::streaming, std::nullopt)));
            QApplication::sendPostedEvents();
            view.repaint();
            costs.push_back(benchSince(start));
        }
    }
    benchReport(state, costs);
}

// The answer streaming into the last row of a list behind `history` messages, as the
// application shows it: each snapshot is handed to the list, and when a display frame (1/60 s)
// has passed, the list lays out and Qt paints what changed. A snapshot's cost runs from its
// arrival to the end of the frame that shows it. With one snapshot per frame each snapshot
// pays a whole frame; with four, the frame shows only the newest of them. The cpu_ figures are
// the same spans in processor time.
void listStreaming(benchmark::State& state)
{
    const int history = int(state.range(0));
    const int perFrame = int(state.range(1));
    const QString answer = benchAnswer(50 * 1024);
    std::vector<double> costs;
    std::vector<double> processorCosts;
    std::vector<double> frames;
    for (auto _ : state) {
        costs.clear();
        processorCosts.clear();
        frames.clear();
        vx::test::VirtualScheduler clock;
        CoreMessageListView list({}, nullptr, clock);
        list.resize(450, 800);
        // As in the windowed chat: the window's colour behind the list.
        list.fillWithWindowColour();
        std::vector<BenchMessage> messages = benchHistory(history);
        messages.push_back(
            benchText(QStringLiteral("answer"), ChatMessageRole::assistant, QString(), StreamedTextState::streaming));
        list.setMessages(messages);
        list.show();
        if (!QTest::qWaitForWindowExposed(&list)) {
            state.SkipWithError("the list was not shown");
            return;
        }
        QApplication::processEvents();
        int sent = 0;
        auto arrival = BenchClock::now();
        double arrivalProcessor = benchProcessorMs();
        for (qsizetype length = 20; length <= answer.size(); length += 20) {
            if (sent % perFrame == 0) {
                arrival = BenchClock::now();
                arrivalProcessor = benchProcessorMs();
            }
            list.updateMessage(benchText(QStringLiteral("answer"), ChatMessageRole::assistant, answer.left(length),
                                         StreamedTextState::streaming));
            if (++sent % perFrame != 0)
                continue;
            const auto frame = BenchClock::now();
            clock.advance(Milliseconds(17));
            // The layouts the frame posts, then the paint of what changed.
            QApplication::sendPostedEvents();
            QApplication::sendPostedEvents();
            frames.push_back(benchSince(frame));
            costs.push_back(benchSince(arrival));
            processorCosts.push_back(benchProcessorMs() - arrivalProcessor);
        }
    }
    std::sort(frames.begin(), frames.end());
    state.counters["frame_median_ms"] = frames[frames.size() / 2];
    benchReport(state, costs);
    benchReportProcessor(state, processorCosts);
    state.counters["snapshots"] = double(costs.size() * std::size_t(perFrame));
}

// 200 messages: the first frame, the rows it built, and every step of a scroll from the end to
// the top by half a view.
void listLayoutAndScroll(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::vector<double> steps;
    double firstFrame = 0;
    double built = 0;
    for (auto _ : state) {
        steps.clear();
        const std::vector<BenchMessage> messages = benchHistory(count);
        const auto start = BenchClock::now();
        CoreMessageListView list({});
        list.resize(450, 800);
        list.setMessages(messages);
        list.show();
        QApplication::sendPostedEvents();
        list.viewport()->repaint();
        firstFrame = benchSince(start);
        built = double(list.builtRowCount());
        while (list.scrollOffset() > 0) {
            const auto step = BenchClock::now();
            list.verticalScrollBar()->setValue(list.scrollOffset() - 400);
            QApplication::sendPostedEvents();
            list.viewport()->repaint();
            steps.push_back(benchSince(step));
        }
    }
    state.counters["first_frame_ms"] = firstFrame;
    state.counters["rows_built"] = built;
    std::sort(steps.begin(), steps.end());
    if (!steps.empty()) {
        state.counters["scroll_median_ms"] = steps[steps.size() / 2];
        state.counters["scroll_worst_ms"] = steps.back();
    }
}

} // namespace

BENCHMARK(markdownRendering)->ArgName("streamed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(textViewStreaming)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(listStreaming)
    ->ArgNames({"history", "perFrame"})
    ->Args({10, 1})
    ->Args({500, 1})
    ->Args({500, 4})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(listLayoutAndScroll)->Arg(200)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
