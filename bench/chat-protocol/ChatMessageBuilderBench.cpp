// Folding a streamed answer of N text deltas, as the chat engine does: every chunk is applied
// and a snapshot of the message is taken while the previous snapshot is still held. The fold
// must stay linear in N: the snapshots share the growing text instead of copying it.
#include "chat-protocol/builder/ChatMessageBuilder.h"
#include "core/json/JsonValue.h"
#include "tests/chat-protocol/GenericChunks.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

#include <vector>

namespace {

// A payload that keeps any JSON; the deltas never touch it.
struct Payload {
    vx::JsonValue value;
    static Payload decode(const vx::json::Decoder& decoder) { return {vx::JsonValue::decode(decoder)}; }
    vx::Json toJson() const { return value.toJson(); }
    friend bool operator==(const Payload&, const Payload&) = default;
    friend std::size_t hashValue(const Payload& payload) { return vx::hashValue(payload.value); }
};

using Chunk = vx::ChatMessageChunk<vx::test::DataChunk<Payload>, vx::test::ToolInputAvailableChunk<Payload>,
                                   vx::test::ToolOutputAvailableChunk<Payload>>;
using Builder = vx::ChatMessageBuilder<vx::test::DataChunk<Payload>, vx::test::ToolInputAvailableChunk<Payload>,
                                       vx::test::ToolOutputAvailableChunk<Payload>>;

// A token-sized piece of prose, as a model streams it.
constexpr char kDelta[] = "the quick fox, ";
constexpr qsizetype kDeltaBytes = sizeof(kDelta) - 1;

// The data of each server-sent event: a start, a text start, N deltas.
std::vector<QByteArray> eventData(qsizetype deltas)
{
    std::vector<QByteArray> events;
    events.push_back(R"({"type":"start","messageId":"msg_1"})");
    events.push_back(R"({"type":"text-start","id":"t1"})");
    for (qsizetype i = 0; i < deltas; ++i)
        events.push_back(QByteArray(R"({"type":"text-delta","id":"t1","delta":")") + kDelta + R"("})");
    return events;
}

void report(benchmark::State& state, qsizetype deltas)
{
    state.SetItemsProcessed(state.iterations() * deltas);
    state.SetBytesProcessed(state.iterations() * deltas * kDeltaBytes);
    state.SetComplexityN(deltas);
}

void BM_foldTextDeltas(benchmark::State& state)
{
    const qsizetype deltas = state.range(0);
    std::vector<Chunk> chunks;
    for (const auto& data : eventData(deltas))
        chunks.push_back(Chunk::decode(QByteArrayView(data)));
    for (auto _ : state) {
        Builder builder;
        std::optional<Builder::Message> published;
        for (const auto& chunk : chunks) {
            builder.append(chunk);
            published = builder.build(); // the previous snapshot lives until this one replaces it
        }
        benchmark::DoNotOptimize(published);
        if (published->parts[0].getIf<vx::ChatMessagePartKind::text>()->text.size() != deltas * kDeltaBytes)
            state.SkipWithError("wrong text");
    }
    report(state, deltas);
}
BENCHMARK(BM_foldTextDeltas)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The same from the bytes of each event: parse, read the chunk, fold, snapshot.
void BM_decodeAndFoldTextDeltas(benchmark::State& state)
{
    const qsizetype deltas = state.range(0);
    const auto events = eventData(deltas);
    for (auto _ : state) {
        Builder builder;
        std::optional<Builder::Message> published;
        for (const auto& data : events) {
            builder.append(Chunk::decode(QByteArrayView(data)));
            published = builder.build();
        }
        benchmark::DoNotOptimize(published);
    }
    report(state, deltas);
}
BENCHMARK(BM_decodeAndFoldTextDeltas)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
