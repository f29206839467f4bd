// The conversation client against the loopback server behind the shared API client: the
// statuses of its four operations, the rules of the answer stream, tool calls and delivery
// of the newest snapshot only.

#include "api/client/Api.h"
#include "chat/client/ConversationClient.h"
#include "tests/api/SharedAPIServer.h"
#include "tests/chat/ChatTestSupport.h"
#include "tests/support/TaskResults.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vx;
using vx::test::createdStream;
using vx::test::ScriptedResponse;

namespace {

API::ChatMessage clientUserMessage()
{
    using Part = API::ChatMessage::Part;
    return API::ChatMessage(QStringLiteral("msg_000000000000000000000001"), ChatMessageRole::user, std::nullopt,
                            {Part::text(TextPart(SharedText(u"Hello")))});
}

// What a consumer sees: each snapshot's text, then "end" or the stream's error text.
struct StreamOutcome {
    QStringList snapshots;
    QString end;
};

StreamOutcome readAll(SnapshotStream stream)
{
    StreamOutcome outcome;
    auto reading = [](SnapshotStream& running, StreamOutcome& out) -> QCoro::Task<void> {
        try {
            while (auto snapshot = co_await running.next())
                out.snapshots.append(vx::test::textOf(*snapshot));
            out.end = QStringLiteral("end");
        } catch (const Error& error) {
            out.end = error.localizedDescription();
        }
    };
    vx::test::resultOf(reading(stream, outcome));
    return outcome;
}

StreamOutcome sendAndRead(const ConversationClient& client)
{
    return readAll(vx::test::resultOf(client.sendMessage(clientUserMessage())));
}

QString failureText(const std::exception_ptr& failure)
{
    return failure ? describe(failure) : QStringLiteral("done");
}

class ConversationClientTest : public ::testing::Test {
protected:
    vx::test::VirtualScheduler clock;
    std::shared_ptr<vx::test::FakeToolRunner> runner = std::make_shared<vx::test::FakeToolRunner>(clock);
    ConversationClient client{API::sharedClient(), QStringLiteral("c1"), runner};
    vx::test::ScriptedHttpServer& server = vx::test::sharedAPIServer();

    void SetUp() override
    {
        server.setHandler([](const vx::test::RecordedRequest&) { return ScriptedResponse::text(204, "", ""); });
    }
};

TEST_F(ConversationClientTest, EveryOperationMapsItsStatusesToItsErrorTexts)
{
    using Call = std::function<QString()>;
    const Call send = [this] {
        return failureText(vx::test::failureOf(
            [](ConversationClient c) -> QCoro::Task<void> { co_await c.sendMessage(clientUserMessage()); }(client)));
    };
    const Call history = [this] {
        return failureText(
            vx::test::failureOf([](ConversationClient c) -> QCoro::Task<void> { co_await c.getHistory(); }(client)));
    };
    const Call abort = [this] { return failureText(vx::test::failureOf(client.abort())); };
    const Call addOutput = [this] {
        const auto output =
            json::decode<ToolCallRunner::Result>(Json::parse(R"({"toolName":"readFile","errorText":"no such file"})"));
        return failureText(vx::test::failureOf(client.addToolOutput(QStringLiteral("call_1"), output)));
    };
    const auto refusal = [](int status, const char* code) {
        return ScriptedResponse::json(status, QByteArray("\"") + code + "\"");
    };
    struct Row {
        const char* name;
        Call call;
        ScriptedResponse response;
        QString expected;
    };
    const std::vector<Row> rows = {
        {"send 400", send, refusal(400, "INVALID_TIMESTAMP"), "Invalid timestamp (is your clock out of sync?)"},
        {"send 404", send, refusal(404, "NOT_FOUND"), "Conversation not found"},
        {"send 409", send, refusal(409, "GENERATION_IN_PROGRESS"), "A response is already in progress"},
        {"send 429", send, refusal(429, "USAGE_LIMIT_EXCEEDED"), "Usage limit exceeded"},
        {"send 500", send, ScriptedResponse::json(500, "{}"), "Error: HTTP 500"},
        {"history 200", history, ScriptedResponse::json(200, "[]"), "done"},
        {"history 400", history, ScriptedResponse::json(400, "{}"), "Error: HTTP 400"},
        {"history 404", history, refusal(404, "NOT_FOUND"), "Conversation not found"},
        {"history 409", history, ScriptedResponse::json(409, "{}"), "Error: HTTP 409"},
        {"history 429", history, ScriptedResponse::json(429, "{}"), "Error: HTTP 429"},
        {"history 500", history, ScriptedResponse::json(500, "{}"), "Error: HTTP 500"},
        {"abort 204", abort, ScriptedResponse::text(204, "", ""), "done"},
        {"abort 400", abort, ScriptedResponse::json(400, "{}"), "Error: HTTP 400"},
        {"abort 404", abort, refusal(404, "NOT_FOUND"), "Conversation not found"},
        {"abort 409", abort, refusal(409, "NOTHING_TO_ABORT"), "No ongoing response found"},
        {"abort 429", abort, ScriptedResponse::json(429, "{}"), "Error: HTTP 429"},
        {"abort 500", abort, ScriptedResponse::json(500, "{}"), "Error: HTTP 500"},
        {"add output 204", addOutput, ScriptedResponse::text(204, "", ""), "done"},
        {"add output 400", addOutput, ScriptedResponse::json(400, "{}"), "Error: HTTP 400"},
        {"add output 404", addOutput, refusal(404, "NOT_FOUND"), "Conversation not found"},
        {"add output 409", addOutput, refusal(409, "UNMATCHED_PENDING_CALL"), "No pending tool call found"},
        {"add output 429", addOutput, ScriptedResponse::json(429, "{}"), "Error: HTTP 429"},
        {"add output 500", addOutput, ScriptedResponse::json(500, "{}"), "Error: HTTP 500"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::size_t before = vx::test::sharedRequestCount();
        server.enqueue(row.response);
        EXPECT_EQ(row.call(), row.expected);
        EXPECT_EQ(vx::test::sharedRequestsSince(before).size(), 1u);
    }
}

TEST_F(ConversationClientTest, RequestsCarryTheConversationAndTheirBodies)
{
    const std::size_t before = vx::test::sharedRequestCount();
    server.enqueue(vx::test::answerStream({vx::test::startChunk(), vx::test::finishChunk}));
    EXPECT_EQ(sendAndRead(client).end, QStringLiteral("end"));
    server.enqueue(ScriptedResponse::json(200, "[]"));
    vx::test::resultOf(client.getHistory());
    server.enqueue(ScriptedResponse::text(204, "", ""));
    vx::test::resultOf(client.abort());

    const auto requests = vx::test::sharedRequestsSince(before);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method + " " + requests[0].path(), "POST /desktop/v1/conversations/c1/send");
    EXPECT_TRUE(requests[0].header("Accept").contains("text/event-stream"));
    const Json sent = Json::parse(requests[0].body.toStdString());
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent["message"]["id"], "msg_000000000000000000000001");
    EXPECT_EQ(sent["message"]["role"], "user");
    EXPECT_EQ(requests[1].method + " " + requests[1].path(), "GET /desktop/v1/conversations/c1");
    EXPECT_EQ(requests[2].method + " " + requests[2].path(), "POST /desktop/v1/conversations/c1/abort");
}

TEST_F(ConversationClientTest, TheStreamsRules)
{
    using namespace vx::test;
    struct Row {
        const char* name;
        std::vector<QByteArray> events; // raw event blocks
        QString lastSnapshot;           // empty: none expected
        QString end;
    };
    const auto data = [](const QByteArray& chunk) { return "data: " + chunk + "\n\n"; };
    const std::vector<Row> rows = {
        {"a finished answer",
         {data(startChunk()), data(textStart()), data(textDelta("Hi")), data(textDelta(" there")), data(finishChunk)},
         "Hi there",
         "end"},
        {"an error chunk; nothing after it is read",
         {data(startChunk()), data(textStart()), data(textDelta("Hi")),
          data(R"({"type":"error","errorText":"Model overloaded"})"), data(textDelta("more"))},
         "Hi",
         "Received error: Model overloaded"},
        {"the body ends before the finish",
         {data(startChunk()), data(textStart()), data(textDelta("Hi"))},
         "Hi",
         "Received invalid or unfinished message"},
        {"a finish while the message has no id",
         {data(textStart()), data(finishChunk)},
         "",
         "Received invalid or unfinished message"},
        {"chunks before the start change the message but yield nothing",
         {data(textStart()), data(textDelta("early ")), data(startChunk()), data(textDelta("late")), data(finishChunk)},
         "early late",
         "end"},
        {"an abort chunk ends the answer normally",
         {data(startChunk()), data(textStart()), data(textDelta("Part")), data(R"({"type":"abort"})")},
         "Part",
         "end"},
        {"data after the finish is never read",
         {data(startChunk()), data(textStart()), data(textDelta("Done")), data(finishChunk), "data: [DONE]\n\n",
          "data: {broken\n\n"},
         "Done",
         "end"},
        {"events without data and comments yield nothing",
         {": keep-alive\n\n", "event: ping\nid: 7\nretry: 10\n\n", data(startChunk()), data(finishChunk)},
         "",
         "end"},
        {"a chunk of an unknown type",
         {data(startChunk()), data(R"({"type":"text-sparkle","id":"x"})")},
         "",
         "Error while streaming: "},
        {"a bare word while the answer runs",
         {data(startChunk()), "data: hello\n\n", data(finishChunk)},
         "",
         "Error while streaming: "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QByteArray body;
        for (const QByteArray& event : row.events)
            body += event;
        server.enqueue(createdStream({{0, body}}));
        PrintedLines printed;
        const StreamOutcome outcome = sendAndRead(client);
        if (row.end.endsWith(QStringLiteral(": "))) {
            EXPECT_TRUE(outcome.end.startsWith(row.end)) << outcome.end.toStdString();
            EXPECT_GT(outcome.end.size(), row.end.size());
            EXPECT_EQ(printed.lines().size(), 1) << printed.lines().join(u'|').toStdString();
        } else {
            EXPECT_EQ(outcome.end, row.end);
        }
        if (row.lastSnapshot.isEmpty() && !row.end.startsWith(QStringLiteral("Error while streaming"))) {
            if (row.end == QStringLiteral("end"))
                ASSERT_FALSE(outcome.snapshots.isEmpty());
            else
                EXPECT_TRUE(outcome.snapshots.isEmpty());
        } else if (!row.lastSnapshot.isEmpty()) {
            ASSERT_FALSE(outcome.snapshots.isEmpty());
            EXPECT_EQ(outcome.snapshots.last(), row.lastSnapshot);
        }
    }
}

TEST_F(ConversationClientTest, AToolCallIsRunAndPostedWhileTheSameAnswerContinues)
{
    using namespace vx::test;
    const std::size_t before = sharedRequestCount();
    server.enqueue(
        createdStream({{0, sseEvents({startChunk(), R"({"type":"reasoning-start","id":"r1"})",
                                      R"({"type":"reasoning-delta","id":"r1","delta":"Look at it"})",
                                      R"({"type":"reasoning-end","id":"r1"})", toolCall("call_1", "/tmp/a.txt")})},
                       {400, sseEvents({R"({"type":"tool-output-available","toolCallId":"call_1","output":{}})", textStart(),
                                        textDelta("It says hi"), finishChunk})}}));
    PrintedLines printed;
    SnapshotStream stream = resultOf(client.sendMessage(clientUserMessage()));
    // The output is posted before the server sends the rest of the answer.
    ASSERT_TRUE(server.waitForRequests(before + 2));
    EXPECT_FALSE(stream.channel()->isFinished());
    const StreamOutcome outcome = readAll(std::move(stream));
    EXPECT_EQ(outcome.end, QStringLiteral("end"));
    EXPECT_EQ(outcome.snapshots.last(), QStringLiteral("It says hi"));

    const auto requests = sharedRequestsSince(before);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].method + " " + requests[1].path(), "POST /desktop/v1/conversations/c1/add-tool-output");
    const Json posted = Json::parse(requests[1].body.toStdString());
    EXPECT_EQ(posted, Json::parse(R"({"output":{"url":"file:///tmp/a.txt"},"toolCallId":"call_1","toolName":"readFile"})"));
    EXPECT_TRUE(printed.lines().contains(QStringLiteral("Adding result to tool call with ID call_1")));
}

TEST_F(ConversationClientTest, TheFinalSnapshotHoldsEveryPartInOrder)
{
    using namespace vx::test;
    server.enqueue(answerStream({startChunk(), R"({"type":"reasoning-start","id":"r1"})",
                                 R"({"type":"reasoning-delta","id":"r1","delta":"Think"})", toolCall("call_9", "/x"),
                                 textStart(), textDelta("Answer"), finishChunk}));
    runner->delays[QStringLiteral("call_9")] = Milliseconds(50);
    std::optional<API::ChatMessage> last;
    auto reading = [](SnapshotStream stream, std::optional<API::ChatMessage>& out) -> QCoro::Task<void> {
        while (auto snapshot = co_await stream.next())
            out = std::move(snapshot);
    };
    resultOf(reading(resultOf(client.sendMessage(clientUserMessage())), last));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->id, QStringLiteral("m1"));
    EXPECT_EQ(last->role, ChatMessageRole::assistant);
    EXPECT_EQ(partKinds(*last), (QStringList{"reasoning", "tool", "text"}));
    clock.advance(Milliseconds(50)); // let the tool call end
    waitUntil([&] { return server.requests().back().path().endsWith("add-tool-output"); });
}

TEST_F(ConversationClientTest, ToolCallsPostInTheOrderTheyFinishEvenAfterTheStreamEnded)
{
    using namespace vx::test;
    runner->delays[QStringLiteral("call_1")] = Milliseconds(300);
    runner->delays[QStringLiteral("call_2")] = Milliseconds(100);
    const std::size_t before = sharedRequestCount();
    server.enqueue(answerStream({startChunk(), toolCall("call_1", "/one"), toolCall("call_2", "/two"), finishChunk}));
    EXPECT_EQ(sendAndRead(client).end, QStringLiteral("end"));
    ASSERT_TRUE(waitUntil([&] { return runner->calls.size() == 2; }));

    clock.advance(Milliseconds(100));
    ASSERT_TRUE(server.waitForRequests(before + 2));
    clock.advance(Milliseconds(200));
    ASSERT_TRUE(server.waitForRequests(before + 3));
    const auto requests = sharedRequestsSince(before);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(Json::parse(requests[1].body.toStdString())["toolCallId"], "call_2");
    EXPECT_EQ(Json::parse(requests[2].body.toStdString())["toolCallId"], "call_1");
}

TEST_F(ConversationClientTest, ServerToolsAndRefusedOutputsPostNothingMoreAndTheAnswerGoesOn)
{
    using namespace vx::test;
    const std::size_t before = sharedRequestCount();
    server.setHandler([](const RecordedRequest&) { return ScriptedResponse::json(409, R"("UNMATCHED_PENDING_CALL")"); });
    server.enqueue(createdStream(
        {{0, sseEvents(
                 {startChunk(),
                  R"({"type":"tool-input-available","toolCallId":"s1","toolName":"searchDocuments","input":{"query":"q"}})",
                  toolCall("call_1", "/a")})},
         {300, sseEvents({textStart(), textDelta("ok"), finishChunk})}}));
    PrintedLines printed;
    const StreamOutcome outcome = sendAndRead(client);
    EXPECT_EQ(outcome.end, QStringLiteral("end"));
    ASSERT_TRUE(waitUntil([&] { return printed.lines().size() >= 2; }));
    EXPECT_EQ(printed.lines(), (QStringList{"Adding result to tool call with ID call_1",
                                            "Failed to add tool output: No pending tool call found"}));
    EXPECT_EQ(runner->calls, (QStringList{"s1", "call_1"}));
    EXPECT_EQ(sharedRequestsSince(before).size(), 2u);
}

TEST_F(ConversationClientTest, ASlowConsumerGetsTheNewestSnapshotOnlyAndTheReaderNeverWaits)
{
    using namespace vx::test;
    std::vector<QByteArray> chunks{startChunk(), textStart()};
    for (int i = 0; i < 300; ++i)
        chunks.push_back(textDelta("x"));
    chunks.push_back(finishChunk);
    server.enqueue(answerStream(chunks));

    SnapshotStream stream = resultOf(client.sendMessage(clientUserMessage()));
    // The consumer takes one snapshot, then looks away while the whole answer is read.
    std::optional<API::ChatMessage> first = resultOf(stream.next());
    ASSERT_TRUE(first);
    ASSERT_TRUE(waitUntil([&] { return stream.channel()->isFinished(); }));
    // One snapshot per chunk from the start on.
    EXPECT_EQ(stream.channel()->yieldedCount(), 303u);

    // Whatever the consumer missed, it finds only the newest snapshot: the final message.
    const StreamOutcome rest = readAll(std::move(stream));
    EXPECT_EQ(rest.end, QStringLiteral("end"));
    EXPECT_LE(rest.snapshots.size(), 1);
    const QString last = rest.snapshots.isEmpty() ? textOf(*first) : rest.snapshots.first();
    EXPECT_EQ(last, QString(300, u'x'));
}

TEST_F(ConversationClientTest, SnapshotsNeverGoBackInTime)
{
    using namespace vx::test;
    std::vector<vx::test::ScriptedResponse::Piece> pieces{{0, sseEvents({startChunk(), textStart()})}};
    for (int i = 0; i < 40; ++i)
        pieces.push_back({i % 8 == 0 ? 5 : 0, sseEvents({textDelta("ab")})});
    pieces.push_back({0, sseEvents({finishChunk})});
    server.enqueue(createdStream(pieces));
    const StreamOutcome outcome = sendAndRead(client);
    EXPECT_EQ(outcome.end, QStringLiteral("end"));
    ASSERT_FALSE(outcome.snapshots.isEmpty());
    EXPECT_LE(outcome.snapshots.size(), 43); // at most one per chunk
    for (qsizetype i = 1; i < outcome.snapshots.size(); ++i)
        EXPECT_GE(outcome.snapshots[i].size(), outcome.snapshots[i - 1].size());
    EXPECT_EQ(outcome.snapshots.last(), QStringLiteral("ab").repeated(40));
}

TEST_F(ConversationClientTest, AConsumerThatGoesAwayCancelsTheReaderButNotARunningToolCall)
{
    using namespace vx::test;
    runner->delays[QStringLiteral("call_1")] = Milliseconds(500);
    const std::size_t before = sharedRequestCount();
    server.enqueue(createdStream({{0, sseEvents({startChunk(), toolCall("call_1", "/late")})},
                                  {200, sseEvents({textStart(), textDelta("never seen"), finishChunk})}}));

    std::shared_ptr<SnapshotChannel> channel;
    {
        SnapshotStream stream = resultOf(client.sendMessage(clientUserMessage()));
        channel = stream.channel();
        ASSERT_TRUE(resultOf(stream.next()));
        // The tool call has been read (and its task started) before the consumer leaves.
        ASSERT_TRUE(waitUntil([&] { return channel->yieldedCount() == 2; }));
    }
    ASSERT_TRUE(waitUntil([&] { return channel->isFinished(); }));
    const auto failure = vx::test::errorAs<MessageStreamError>(channel->failure());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), MessageStreamError::Case::consumerGone);
    EXPECT_EQ(failure->localizedDescription(), QStringLiteral("Consumer gone"));

    ASSERT_TRUE(waitUntil([&] { return runner->calls.size() == 1; }));
    clock.advance(Milliseconds(500));
    ASSERT_TRUE(server.waitForRequests(before + 2));
    EXPECT_EQ(Json::parse(sharedRequestsSince(before)[1].body.toStdString())["toolCallId"], "call_1");
}

} // namespace
