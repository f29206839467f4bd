#include "api/runtime/ServerSentEvents.h"
#include "core/json/CodingErrors.h"

#include "core/json/JsonCoding.h"

#include "tests/support/TaskResults.h"

#include <gtest/gtest.h>

#include <QCoroTask>

#include <string>
#include <vector>

using namespace vx::http;
using namespace vx::json;

namespace {

std::vector<ServerSentEvent> decodeWhole(const QByteArray& stream, bool* dropped = nullptr)
{
    ServerSentEventsDecoder decoder;
    std::vector<ServerSentEvent> events;
    decoder.feed(stream, events);
    decoder.finish(events);
    if (dropped)
        *dropped = decoder.droppedIncompleteEvent();
    return events;
}

std::vector<ServerSentEvent> decodePieces(const std::vector<QByteArray>& pieces)
{
    ServerSentEventsDecoder decoder;
    std::vector<ServerSentEvent> events;
    for (const QByteArray& piece : pieces)
        decoder.feed(piece, events);
    decoder.finish(events);
    return events;
}

ServerSentEvent event(QByteArray data, QString type = {}, QString id = {}, std::optional<qint64> retry = {})
{
    return ServerSentEvent{std::move(type), std::move(data), std::move(id), retry};
}

struct StreamCase {
    const char* name;
    QByteArray stream;
    std::vector<ServerSentEvent> expected;
};

std::vector<StreamCase> trickyStreams()
{
    return {
        {"one event", "data: hello\n\n", {event("hello")}},
        {"no event without the blank line", "data: hello\n", {}},
        {"several data lines joined with LF", "data: a\ndata: b\ndata:c\n\n", {event("a\nb\nc")}},
        {"only one leading space is removed", "data:  two\n\n", {event(" two")}},
        {"field without colon has an empty value", "data\n\n", {event("")}},
        {"empty data then more", "data:\ndata\n\n", {event("\n")}},
        {"comments are ignored", ": keep-alive\ndata: x\n: more\n\n", {event("x")}},
        {"event type, reset after each event", "event: add\ndata: 1\n\ndata: 2\n\n", {event("1", "add"), event("2")}},
        {"ids carry over to later events",
         "id: 7\ndata: a\n\ndata: b\n\nid\ndata: c\n\n",
         {event("a", {}, "7"), event("b", {}, "7"), event("c", {}, "")}},
        {"an id holding NUL is ignored",
         QByteArray("id: 1\ndata: a\n\nid: 2") + '\0' + "x\ndata: b\n\n",
         {event("a", {}, "1"), event("b", {}, "1")}},
        {"retry: digits only", "retry: 1500\ndata: a\n\nretry: 1x\ndata: b\n\n", {event("a", {}, {}, 1500), event("b")}},
        {"a block without data dispatches nothing", "event: ping\n\ndata: a\n\n", {event("a")}},
        {"unknown fields are ignored", "foo: bar\ndata: a\n\n", {event("a")}},
        {"CRLF line ends", "data: a\r\ndata: b\r\n\r\n", {event("a\nb")}},
        {"CR line ends", "data: a\rdata: b\r\r", {event("a\nb")}},
        {"mixed line ends", "data: a\r\n\rdata: b\n\r\n", {event("a"), event("b")}},
        {"a leading BOM is stripped once",
         "\xEF\xBB\xBF"
         "data: a\n\n",
         {event("a")}},
        {"a second BOM is data",
         "\xEF\xBB\xBF\xEF\xBB\xBF"
         "data: a\n\n",
         {}},
        {"a BOM mid-stream stays", "data: \xEF\xBB\xBFx\n\n", {event("\xEF\xBB\xBFx")}},
        {"UTF-8 text passes", "data: caf\xC3\xA9 \xE2\x80\xA6\n\n", {event("caf\xC3\xA9 \xE2\x80\xA6")}},
        {"invalid UTF-8 becomes U+FFFD",
         "data: a\xFF"
         "b\n\n",
         {event("a\xEF\xBF\xBD"
                "b")}},
        {"a truncated sequence is one U+FFFD", "data: a\xE2\x82\n\n", {event("a\xEF\xBF\xBD")}},
        {"a BOM opening a value stays",
         "data:\xEF\xBB\xBF x\xFF\nevent: \xEF\xBB\xBFy\n\n",
         {event("\xEF\xBB\xBF x\xEF\xBF\xBD", QString(QChar(0xFEFF)) + QStringLiteral("y"))}},
        {"a partial event at the end is dropped", "data: a\n\ndata: b\n", {event("a")}},
        {"a partial line at the end is dropped", "data: a\n\ndata: b", {event("a")}},
        {"JSON chunk as sent by the server",
         "data: {\"type\":\"text-delta\",\"delta\":\"Hi\"}\n\n",
         {event("{\"type\":\"text-delta\",\"delta\":\"Hi\"}")}},
    };
}

} // namespace

TEST(ServerSentEventsDecoder, DecodesTrickyStreams)
{
    for (const StreamCase& c : trickyStreams())
        EXPECT_EQ(decodeWhole(c.stream), c.expected) << c.name;
}

TEST(ServerSentEventsDecoder, GivesTheSameEventsWhereverTheStreamIsSplit)
{
    for (const StreamCase& c : trickyStreams()) {
        for (qsizetype cut = 0; cut <= c.stream.size(); ++cut) {
            EXPECT_EQ(decodePieces({c.stream.left(cut), c.stream.mid(cut)}), c.expected) << c.name << " split at " << cut;
        }
        std::vector<QByteArray> bytes;
        for (char b : c.stream)
            bytes.emplace_back(1, b);
        EXPECT_EQ(decodePieces(bytes), c.expected) << c.name << " byte by byte";
    }
}

TEST(ServerSentEventsDecoder, HoldsACarriageReturnUntilTheNextByte)
{
    ServerSentEventsDecoder decoder;
    std::vector<ServerSentEvent> events;
    decoder.feed("data: a\r\n\r", events);
    // The blank line may still be a CRLF: nothing is dispatched yet.
    EXPECT_TRUE(events.empty());
    decoder.feed("\ndata: b\r\n\r\n", events);
    EXPECT_EQ(events, (std::vector<ServerSentEvent>{event("a"), event("b")}));
    decoder.feed("data: c\r\n\r", events);
    decoder.finish(events);
    EXPECT_EQ(events.size(), 3u); // the end of the stream ends the held line
}

TEST(ServerSentEventsDecoder, ReportsAnEventCutShortByTheEndOfTheStream)
{
    bool dropped = false;
    decodeWhole("data: a\n\n", &dropped);
    EXPECT_FALSE(dropped);
    decodeWhole("data: a\n\ndata: {\"type\":", &dropped);
    EXPECT_TRUE(dropped);
    decodeWhole("data: a\n\nevent: x\n", &dropped);
    EXPECT_TRUE(dropped);
}

TEST(ServerSentEventsDecoder, FailsAnOverlongLineInsteadOfBufferingIt)
{
    ServerSentEventsDecoder decoder(ServerSentEventsLimits{.maxLineLength = 64, .maxEventSize = 1024});
    std::vector<ServerSentEvent> events;
    decoder.feed("data: short\n\n", events);
    ASSERT_EQ(events.size(), 1u);
    try {
        for (int i = 0; i < 10; ++i)
            decoder.feed(QByteArray(16, 'x'), events); // no line end in sight
        FAIL() << "expected a failure";
    } catch (const ServerSentEventsError& error) {
        EXPECT_EQ(error.localizedDescription(), QStringLiteral("The event stream has a line longer than 64 bytes."));
    }
    // The stream stays failed.
    EXPECT_THROW(decoder.feed("\n\n", events), ServerSentEventsError);

    ServerSentEventsDecoder whole(ServerSentEventsLimits{.maxLineLength = 64, .maxEventSize = 1024});
    EXPECT_THROW(whole.feed("data: " + QByteArray(100, 'y') + "\n\n", events), ServerSentEventsError);
}

TEST(ServerSentEventsDecoder, FailsAnEventThatGrowsPastItsLimit)
{
    ServerSentEventsDecoder decoder(ServerSentEventsLimits{.maxLineLength = 64, .maxEventSize = 100});
    std::vector<ServerSentEvent> events;
    QByteArray stream;
    for (int i = 0; i < 10; ++i)
        stream += "data: " + QByteArray(20, 'z') + "\n";
    EXPECT_THROW(decoder.feed(stream, events), ServerSentEventsError);
    EXPECT_TRUE(events.empty());
}

TEST(ServerSentEventStream, ReadsEventsFromABodyAsTheyArrive)
{
    auto [body, writer] = Body::makeStream();
    ServerSentEventStream stream(body);
    std::vector<ServerSentEvent> seen;
    bool ended = false;
    // The closure must outlive the suspended coroutine.
    auto readingWork = [&]() -> QCoro::Task<void> {
        while (auto next = co_await stream.next())
            seen.push_back(*next);
        ended = true;
    };
    auto reading = readingWork();

    writer->write("data: {\"n\":1}\n");
    QCoreApplication::processEvents();
    EXPECT_TRUE(seen.empty());
    writer->write("\ndata: {\"n\":2}\n\ndata: [partial");
    QCoreApplication::processEvents();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(jsonData(seen[0])->at("n"), 1);
    EXPECT_FALSE(ended);
    writer->finish();
    vx::test::resultOf(std::move(reading));
    EXPECT_TRUE(ended);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_TRUE(stream.endedWithIncompleteEvent());
}

TEST(ServerSentEventStream, PassesOnTheBodysFailure)
{
    auto [body, writer] = Body::makeStream();
    ServerSentEventStream stream(body);
    writer->write("data: 1\n\n");
    writer->fail(std::make_exception_ptr(vx::Error(QStringLiteral("The network connection was lost."))));
    QString failure;
    int events = 0;
    vx::test::resultOf([&]() -> QCoro::Task<void> {
        try {
            while (co_await stream.next())
                ++events;
        } catch (const vx::Error& error) {
            failure = error.localizedDescription();
        }
    }());
    EXPECT_EQ(events, 1);
    EXPECT_EQ(failure, QStringLiteral("The network connection was lost."));
}

TEST(ServerSentEvents, JSONDataIsParsedWithTheNestingCap)
{
    EXPECT_FALSE(jsonData(event("")).has_value());
    EXPECT_EQ(*jsonData(event("[1,2]")), vx::Json::parse("[1,2]"));
    EXPECT_THROW(jsonData(event("[DONE]")), DecodingError);
    EXPECT_THROW(jsonData(event(QByteArray(600, '[') + QByteArray(600, ']'))), DecodingError);
}
