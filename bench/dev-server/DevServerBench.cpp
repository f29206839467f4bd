// The application's client against the development server over loopback, with the server's
// pacing off: the time from the send to the first text in the message's snapshots, and
// snapshots per second while an answer streams. Each chunk is read from the event stream,
// decoded with the application's payloads and folded into a new snapshot, as the chat
// engine's reader does.
#include "api/runtime/ServerSentEvents.h"
#include "core/ids/ObjectId.h"
#include "core/json/JsonCoding.h"
#include "tests/dev-server/DevServerClient.h"
#include "tests/support/TaskResults.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>

using namespace vx;
using namespace vx::test;

namespace {

devserver::DevServerOptions unpaced()
{
    devserver::DevServerOptions options;
    options.paceMs = 0;
    return options;
}

struct BenchServer {
    devserver::DevServer server{unpaced()};
    DevServerClient api{server};
    QString conversation = resultOf(api.client.v1_createConversation({})).created()->body.json.id;
};

BenchServer& benchServer()
{
    static BenchServer* shared = new BenchServer;
    return *shared;
}

struct StreamTiming {
    double firstTextSeconds = -1;
    double totalSeconds = 0;
    int snapshots = 0;
};

// One answer from the send to its last chunk.
StreamTiming streamOneAnswer(const QString& text)
{
    BenchServer& bench = benchServer();
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    StreamTiming timing;
    auto work = [&]() -> QCoro::Task<void> {
        Operations::V1_sendConversationMessage::Input input{
            .path = {bench.conversation}, .headers = {}, .body = {{userMessage(QStringLiteral("msg_bench"), text)}}};
        auto output = co_await bench.api.client.v1_sendConversationMessage(input);
        if (!output.created())
            throw std::runtime_error("the send was refused");
        http::ServerSentEventStream events(output.created()->body.textEventStream);
        API::ChatMessageBuilder builder;
        while (auto event = co_await events.next()) {
            const auto data = http::jsonData(*event);
            if (!data)
                continue;
            builder.append(API::ChatMessageChunk::decode(json::Decoder(*data)));
            const auto snapshot = builder.build();
            ++timing.snapshots;
            if (timing.firstTextSeconds < 0 && snapshot) {
                for (const auto& part : snapshot->parts) {
                    const auto* textPart = part.template getIf<ChatMessagePartKind::text>();
                    if (textPart && !textPart->text.view().isEmpty()) {
                        timing.firstTextSeconds = std::chrono::duration<double>(Clock::now() - started).count();
                        break;
                    }
                }
            }
            if (builder.done())
                break;
        }
    };
    resultOf(work());
    timing.totalSeconds = std::chrono::duration<double>(Clock::now() - started).count();
    return timing;
}

void BM_SendToFirstText(benchmark::State& state)
{
    for (auto _ : state) {
        const StreamTiming timing = streamOneAnswer(QStringLiteral("Hello"));
        state.SetIterationTime(timing.firstTextSeconds);
    }
}
BENCHMARK(BM_SendToFirstText)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_SnapshotsPerSecond(benchmark::State& state)
{
    // A long message is echoed in the answer: about 60 text deltas after the reasoning.
    QString text;
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("word%1 ").arg(i);
    int snapshots = 0;
    double seconds = 0;
    for (auto _ : state) {
        const StreamTiming timing = streamOneAnswer(text);
        snapshots += timing.snapshots;
        seconds += timing.totalSeconds;
        state.SetIterationTime(timing.totalSeconds);
    }
    state.counters["snapshots_per_second"] = benchmark::Counter(snapshots / seconds);
    state.counters["snapshots_per_answer"] = benchmark::Counter(double(snapshots) / double(state.iterations()));
}
BENCHMARK(BM_SnapshotsPerSecond)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    installationId();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
