// A 10,000-chunk answer from a loopback server, read by the conversation client and consumed
// on the GUI thread, with a consumer that keeps up and with one that spends 50 µs on each
// snapshot (the newest-only stream then skips the snapshots it could not take).

#include "api/client/Api.h"
#include "chat/client/ConversationClient.h"
#include "core/ids/ObjectId.h"
#include "tests/support/ScriptedHttpServer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryFile>

#include <chrono>

using namespace vx;

namespace {

constexpr int benchChunkCount = 10'000;

QByteArray benchAnswer()
{
    QByteArray body = "data: {\"type\":\"start\",\"messageId\":\"m1\"}\n\ndata: {\"type\":\"text-start\",\"id\":\"t1\"}\n\n";
    for (int i = 0; i < benchChunkCount - 3; ++i)
        body += "data: {\"type\":\"text-delta\",\"id\":\"t1\",\"delta\":\"word \"}\n\n";
    body += "data: {\"type\":\"finish\"}\n\n";
    return body;
}

vx::test::ScriptedResponse benchResponse(const QByteArray& body)
{
    // Pieces of about 16 KiB, as a network delivers them.
    std::vector<vx::test::ScriptedResponse::Piece> pieces;
    for (qsizetype at = 0; at < body.size(); at += 16 * 1024)
        pieces.push_back({0, body.mid(at, 16 * 1024)});
    auto response = vx::test::ScriptedResponse::eventStream(std::move(pieces));
    response.status = 201;
    return response;
}

vx::test::ScriptedHttpServer* benchServer = nullptr;

void readAnswer(benchmark::State& state, std::chrono::microseconds perSnapshot)
{
    const QByteArray body = benchAnswer();
    const ConversationClient client(API::sharedClient(), QStringLiteral("c1"), nullptr);
    const API::ChatMessage message(QStringLiteral("msg_1"), ChatMessageRole::user, std::nullopt, {});
    std::size_t delivered = 0;
    for (auto _ : state) {
        benchServer->enqueue(benchResponse(body));
        QCoro::waitFor([](const ConversationClient& c, const API::ChatMessage& m, std::chrono::microseconds work,
                          std::size_t& count) -> QCoro::Task<void> {
            SnapshotStream stream = co_await c.sendMessage(m);
            while (auto snapshot = co_await stream.next()) {
                ++count;
                benchmark::DoNotOptimize(snapshot->parts.size());
                const auto until = std::chrono::steady_clock::now() + work;
                while (std::chrono::steady_clock::now() < until) {
                }
            }
        }(client, message, perSnapshot, delivered));
    }
    state.SetItemsProcessed(state.iterations() * benchChunkCount);
    state.counters["snapshots/answer"] = double(delivered) / double(state.iterations());
}

void BM_AnswerWithPromptConsumer(benchmark::State& state)
{
    readAnswer(state, std::chrono::microseconds(0));
}
BENCHMARK(BM_AnswerWithPromptConsumer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AnswerWithSlowConsumer(benchmark::State& state)
{
    readAnswer(state, std::chrono::microseconds(50));
}
BENCHMARK(BM_AnswerWithSlowConsumer)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    installationId();
    vx::test::ScriptedHttpServer server;
    benchServer = &server;
    QTemporaryFile info;
    if (!info.open())
        return 1;
    info.write(QStringLiteral(R"({"API_ORIGIN":"%1"})").arg(server.url().toString(QUrl::StripTrailingSlash)).toUtf8());
    info.flush();
    qputenv("VEXTARO_INFO_FILE", info.fileName().toLocal8Bit());
    const auto tokenProvider =
        API::installAccessTokenProvider([]() -> QCoro::Task<QString> { co_return QStringLiteral("bench-token"); });

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
