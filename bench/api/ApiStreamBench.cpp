// Reading a streamed answer the way the chat engine does: the event-stream bytes arrive in
// network-sized pieces, each event's data is parsed as JSON and read as a chunk with the
// application's payloads, and the chunk is folded into the assistant's message (with a
// snapshot after every chunk, or only at the end). Throughput is bytes of event text per
// second on one core.
#include "api/schemas/ChatMessageTypes.h"
#include "core/json/JsonCoding.h"
#include "api/runtime/ServerSentEvents.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

#include <vector>

using namespace vx;

namespace {

QByteArray event(const QByteArray& data)
{
    return "data: " + data + "\n\n";
}

// An answer in the shape the server streams: reasoning, a tool call with its input and
// output, on-screen context, then prose in token-sized deltas, and the end marker.
QByteArray recordedStream(int textDeltas)
{
    QByteArray stream;
    stream += event(R"({"type":"start","messageId":"msg_68a1f0c2e4b0a1b2c3d4e5f6"})");
    stream += event(R"({"type":"start-step"})");
    stream += event(R"({"type":"reasoning-start","id":"rs_1"})");
    for (int i = 0; i < 40; ++i)
        stream += event(R"({"type":"reasoning-delta","id":"rs_1","delta":" the user wants the file read"})");
    stream += event(R"({"type":"reasoning-end","id":"rs_1"})");
    stream += event(R"({"type":"tool-input-start","toolCallId":"call_1","toolName":"readFile"})");
    stream +=
        event(R"({"type":"tool-input-delta","toolCallId":"call_1","inputTextDelta":"{\"path\":\"/home/u/notes.md\"}"})");
    stream += event(
        R"({"type":"tool-input-available","toolCallId":"call_1","toolName":"readFile","input":{"path":"/home/u/notes.md"},)"
        R"("providerMetadata":{"openai":{"itemId":"fc_1"}}})");
    stream += event(
        R"({"type":"tool-output-available","toolCallId":"call_1","output":{"url":"https://files.example/u/notes.md"}})");
    QByteArray xml = "<screens><screen displayId=\\\"1\\\">";
    for (int i = 0; i < 20; ++i)
        xml += "<window id=\\\"w" + QByteArray::number(i) + "\\\" appName=\\\"Editor\\\" title=\\\"Document "
               + QByteArray::number(i) + "\\\"/>";
    xml += "</screen></screens>";
    stream += event(R"({"type":"data-prefetchedOnScreenWindowList","data":{"result":")" + xml
                    + R"(","timestamp":1736937000250.5}})");
    stream += event(R"({"type":"finish-step"})");
    stream += event(R"({"type":"start-step"})");
    stream += event(R"({"type":"text-start","id":"txt_1"})");
    const QByteArray deltas[] = {R"(Here is)",
                                 R"( what the notes say)",
                                 R"(: the meeting moved to)",
                                 R"( Thursday, and the draft)",
                                 R"( needs a \"final\" review.)",
                                 R"(\n\n- item one)"};
    for (int i = 0; i < textDeltas; ++i)
        stream += event(R"({"type":"text-delta","id":"txt_1","delta":")" + deltas[i % 6] + R"("})");
    stream += event(R"({"type":"text-end","id":"txt_1"})");
    stream += event(R"({"type":"finish-step"})");
    stream += event(R"({"type":"finish"})");
    stream += event("[DONE]");
    return stream;
}

template <bool snapshotEveryChunk>
void readAnswer(benchmark::State& state)
{
    const QByteArray stream = recordedStream(int(state.range(0)));
    constexpr qsizetype piece = 1400; // about one TCP segment
    std::size_t chunks = 0;
    for (auto _ : state) {
        http::ServerSentEventsDecoder decoder;
        API::ChatMessageBuilder builder;
        std::vector<http::ServerSentEvent> events;
        std::optional<API::ChatMessage> shown;
        chunks = 0;
        for (qsizetype at = 0; at < stream.size(); at += piece) {
            events.clear();
            decoder.feed(QByteArrayView(stream).sliced(at, std::min(piece, stream.size() - at)), events);
            for (const http::ServerSentEvent& e : events) {
                if (e.data == "[DONE]")
                    continue;
                builder.append(API::ChatMessageChunk::decode(json::parse(e.data)));
                ++chunks;
                if constexpr (snapshotEveryChunk)
                    shown = builder.build();
            }
        }
        events.clear();
        decoder.finish(events);
        shown = builder.build();
        benchmark::DoNotOptimize(shown);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * stream.size());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(chunks));
    state.counters["stream_bytes"] = double(stream.size());
}

void eventStreamOnly(benchmark::State& state)
{
    const QByteArray stream = recordedStream(int(state.range(0)));
    for (auto _ : state) {
        http::ServerSentEventsDecoder decoder;
        std::vector<http::ServerSentEvent> events;
        for (qsizetype at = 0; at < stream.size(); at += 1400) {
            events.clear();
            decoder.feed(QByteArrayView(stream).sliced(at, std::min<qsizetype>(1400, stream.size() - at)), events);
            benchmark::DoNotOptimize(events.data());
        }
        decoder.finish(events);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * stream.size());
}

} // namespace

BENCHMARK(readAnswer<true>)->Name("ReadAnswer/SnapshotPerChunk")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(readAnswer<false>)->Name("ReadAnswer/SnapshotAtEnd")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(eventStreamOnly)->Name("EventStreamDecoderOnly")->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
