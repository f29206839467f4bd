#include "TestPayloads.h"
#include "core/json/CodingErrors.h"

#include "core/runtime/Log.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vx;
using namespace vx::test;
using Kind = ChatMessageChunkKind;

// The adapters of a payload satisfy what the chunk reader and the builder ask of chunk types,
// and a message can itself travel as a payload of other schemas.
static_assert(AnyDataChunk<TestDataChunk>);
static_assert(AnyToolInputAvailableChunk<TestToolInputChunk>);
static_assert(AnyToolOutputAvailableChunk<TestToolOutputChunk>);
static_assert(ChatPayload<TestMessage>);
static_assert(!ChatPayload<TextPart>);

TEST(ChatMessageChunk, ReadsEveryKindFromItsJSONForm)
{
    const auto pm = metadata(R"({"openai":{"itemId":"i1"}})");
    const struct {
        const char* text;
        TestChunk expected;
    } cases[] = {
        {R"({"type":"text-start","id":"t1","providerMetadata":{"openai":{"itemId":"i1"}}})", TextStartChunk{"t1", pm}},
        {R"({"type":"text-delta","id":"t1","delta":"Hel"})", TextDeltaChunk{"Hel", "t1", std::nullopt}},
        {R"({"type":"text-delta","id":"t1","delta":"lo","providerMetadata":null})",
         TextDeltaChunk{"lo", "t1", std::nullopt}},
        {R"({"type":"text-end","id":"t1"})", TextEndChunk{"t1", std::nullopt}},
        {R"({"type":"reasoning-start","id":"r1"})", ReasoningStartChunk{"r1", std::nullopt}},
        {R"({"type":"reasoning-delta","id":"r1","delta":"hm"})", ReasoningDeltaChunk{"r1", "hm", std::nullopt}},
        {R"({"type":"reasoning-end","id":"r1","providerMetadata":{"openai":{"itemId":"i1"}}})", ReasoningEndChunk{"r1", pm}},
        {R"({"type":"error","errorText":"overloaded"})", ErrorChunk{"overloaded"}},
        {R"({"type":"tool-input-available","toolCallId":"c1","toolName":"readFile","input":{"path":"/a"},"dynamic":true,"providerExecuted":false})",
         TestToolInputChunk("c1", "readFile", false, std::nullopt, true, ReadFileInput{"/a"})},
        {R"({"type":"tool-input-error","toolCallId":"c1","toolName":"readFile","errorText":"bad input","providerMetadata":{"openai":{"itemId":"i1"}}})",
         ToolInputErrorChunk{"c1", "readFile", std::nullopt, pm, std::nullopt, "bad input"}},
        {R"({"type":"tool-output-available","toolCallId":"c1","output":{"size":3},"preliminary":true})",
         TestToolOutputChunk("c1", std::nullopt, std::nullopt, true, ToolResult{jsonValue(R"({"size":3})")})},
        {R"({"type":"tool-output-error","toolCallId":"c1","errorText":"denied","dynamic":false})",
         ToolOutputErrorChunk{"c1", "denied", std::nullopt, false}},
        {R"({"type":"tool-input-start","toolCallId":"c1","toolName":"readFile","providerExecuted":null})",
         ToolInputStartChunk{"c1", "readFile", std::nullopt, std::nullopt}},
        {R"({"type":"tool-input-delta","toolCallId":"c1","inputTextDelta":"{\"pa","input":"ignored"})",
         ToolInputDeltaChunk{"c1", "{\"pa"}},
        {R"({"type":"source-url","sourceId":"s1","url":"::not a url::"})",
         SourceURLChunk{"s1", "::not a url::", std::nullopt, std::nullopt}},
        {R"({"type":"source-document","sourceId":"s2","mediatype":"application/pdf","title":"Doc","filename":"d.pdf"})",
         SourceDocumentChunk{"s2", "application/pdf", "Doc", "d.pdf", std::nullopt}},
        {R"({"type":"file","url":"https://x/f.png","mediatype":"image/png"})",
         FileChunk{"https://x/f.png", "image/png", std::nullopt}},
        {R"({"type":"data-note","id":"n1","data":{"text":"hi"},"transient":true})",
         TestDataChunk("data-note", "n1", true, NotePayload{"hi"})},
        {R"({"type":"start-step","extra":1})", StartStepChunk{}},
        {R"({"type":"finish-step"})", FinishStepChunk{}},
        {R"({"type":"start"})", StartChunk{std::nullopt, std::nullopt}},
        {R"({"type":"start","messageId":"msg_1","messageMetadata":{"m":1}})", StartChunk{"msg_1", jsonValue(R"({"m":1})")}},
        {R"({"type":"start","messageId":null,"messageMetadata":null})", StartChunk{std::nullopt, std::nullopt}},
        {R"({"type":"finish","messageMetadata":[1]})", FinishChunk{jsonValue("[1]")}},
        {R"({"type":"abort"})", AbortChunk{}},
        {R"({"type":"message-metadata","messageMetadata":null})", MessageMetadataChunk{JsonValue()}},
        {R"({"type":"message-metadata","messageMetadata":"x"})", MessageMetadataChunk{jsonValue(R"("x")")}},
    };
    std::vector<Kind> kinds;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto chunk = TestChunk::decode(parsed(c.text));
        EXPECT_EQ(chunk, c.expected);
        EXPECT_EQ(hashValue(chunk), hashValue(c.expected));
        EXPECT_EQ(TestChunk::decode(QByteArrayView(c.text)), chunk);
        kinds.push_back(chunk.kind());
    }
    std::sort(kinds.begin(), kinds.end());
    kinds.erase(std::unique(kinds.begin(), kinds.end()), kinds.end());
    EXPECT_EQ(kinds.size(), 23u);

    const auto delta = TestChunk::decode(parsed(R"({"type":"text-delta","id":"t1","delta":"Hel"})"));
    ASSERT_NE(delta.getIf<TextDeltaChunk>(), nullptr);
    EXPECT_EQ(delta.getIf<TextDeltaChunk>()->delta, QStringLiteral("Hel"));
    EXPECT_EQ(delta.getIf<TextStartChunk>(), nullptr);
    EXPECT_EQ(QLatin1StringView(TextDeltaChunk::type), QLatin1StringView("text-delta"));
}

TEST(ChatMessageChunk, MalformedChunksFailWithTheMemberAtFault)
{
    const struct {
        const char* text;
        json::DecodingError::Kind kind;
        QStringList path;
    } cases[] = {
        {R"([])", json::DecodingError::Kind::typeMismatch, {}},
        {R"({"id":"t1"})", json::DecodingError::Kind::keyNotFound, {"type"}},
        {R"({"type":1})", json::DecodingError::Kind::typeMismatch, {"type"}},
        {R"({"type":null})", json::DecodingError::Kind::valueNotFound, {"type"}},
        {R"({"type":"text-delta"})", json::DecodingError::Kind::keyNotFound, {"delta"}},
        {R"({"type":"reasoning-delta"})", json::DecodingError::Kind::keyNotFound, {"id"}},
        {R"({"type":"text-delta","delta":"a","id":null})", json::DecodingError::Kind::valueNotFound, {"id"}},
        {R"({"type":"text-delta","delta":5,"id":"t"})", json::DecodingError::Kind::typeMismatch, {"delta"}},
        {R"({"type":"source-document","sourceId":"s","mediaType":"m","title":"t"})",
         json::DecodingError::Kind::keyNotFound,
         {"mediatype"}},
        {R"({"type":"file","url":"u","mediaType":"m"})", json::DecodingError::Kind::keyNotFound, {"mediatype"}},
        {R"({"type":"message-metadata"})", json::DecodingError::Kind::keyNotFound, {"messageMetadata"}},
        {R"({"type":"tool-input-start","toolCallId":"c","toolName":"n","providerExecuted":"true"})",
         json::DecodingError::Kind::typeMismatch,
         {"providerExecuted"}},
        {R"({"type":"text-start","id":"t","providerMetadata":{"p":[]}})",
         json::DecodingError::Kind::typeMismatch,
         {"providerMetadata", "p"}},
        {R"({"type":"tool-input-available","toolCallId":"c","input":{"path":"/a"}})",
         json::DecodingError::Kind::keyNotFound,
         {"toolName"}},
        {R"({"type":"error"})", json::DecodingError::Kind::keyNotFound, {"errorText"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            TestChunk::decode(parsed(c.text));
            ADD_FAILURE() << "no error";
        } catch (const NoMatchingChunkTypeError&) {
            ADD_FAILURE() << "not a decoding error of a member";
        } catch (const json::DecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_EQ(test::keyPath(error), c.path);
        }
    }
}

TEST(ChatMessageChunk, AnUnknownTypeFailsWithNoMatchingChunkTypeError)
{
    for (const char* type : {"text-Start", "TEXT-START", "tool-call", "data", ""}) {
        SCOPED_TRACE(type);
        Json chunk = Json::object();
        chunk["type"] = type;
        chunk["id"] = "t1";
        try {
            TestChunk::decode(chunk);
            ADD_FAILURE() << "no error";
        } catch (const NoMatchingChunkTypeError& error) {
            EXPECT_EQ(error.type(), QString::fromUtf8(type));
            EXPECT_EQ(error.localizedDescription(),
                      QStringLiteral("No matching type found for polymorphic type identifier \"%1\".")
                          .arg(QString::fromUtf8(type)));
        }
    }
}

TEST(ChatMessageChunk, DataTypesGoToTheApplicationsReaderWhoseErrorsPassUnchanged)
{
    // "data-" alone, or with any name, is handed over; the payload decides.
    for (const char* type : {"data-", "data-unknown"}) {
        SCOPED_TRACE(type);
        Json chunk = parsed(R"({"data":{"text":"x"}})");
        chunk["type"] = type;
        try {
            TestChunk::decode(chunk);
            ADD_FAILURE() << "no error";
        } catch (const json::DecodingError& error) {
            EXPECT_EQ(error.localizedDescription(),
                      QStringLiteral("Invalid value for key \"type\": no data payload of this type."));
        }
    }
    try {
        TestChunk::decode(parsed(R"({"type":"tool-input-available","toolCallId":"c","toolName":"writeFile","input":{}})"));
        ADD_FAILURE() << "no error";
    } catch (const json::DecodingError& error) {
        EXPECT_EQ(test::keyPath(error), QStringList{"toolName"});
    }
}

TEST(ChatMessageChunk, EqualityAndHashFollowContent)
{
    const auto a =
        TestChunk::decode(parsed(R"({"type":"text-start","id":"t","providerMetadata":{"p":{"a":1,"b":2},"q":{}}})"));
    const auto b =
        TestChunk::decode(parsed(R"({"providerMetadata":{"q":{},"p":{"b":2,"a":1}},"id":"t","type":"text-start"})"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(hashValue(a), hashValue(b));
    // The same fields under another kind are another chunk.
    const auto end =
        TestChunk::decode(parsed(R"({"type":"text-end","id":"t","providerMetadata":{"p":{"a":1,"b":2},"q":{}}})"));
    EXPECT_NE(a, end);
    EXPECT_NE(hashValue(a), hashValue(end));
    EXPECT_NE(TestChunk(StartStepChunk{}), TestChunk(FinishStepChunk{}));
}

TEST(ChatMessageChunk, BytesThatAreNotJSONFailAsDecodingErrors)
{
    EXPECT_THROW(TestChunk::decode(QByteArrayView("{\"type\":\"text-delta\",\"id\":\"t\",\"delta\":\"\xFF\"}")),
                 json::DecodingError);
    EXPECT_THROW(TestChunk::decode(QByteArrayView("{\"type\":")), json::DecodingError);
    EXPECT_THROW(TestChunk::decode(QByteArrayView("")), json::DecodingError);
}

TEST(ChatMessageChunk, DecodeLinesKeepsTheReadableLinesInOrder)
{
    std::vector<QString> lines;
    log::setSink([&](const QString& line) { lines.push_back(line); });
    EXPECT_TRUE(TestChunk::decodeLines(u"").empty());
    EXPECT_TRUE(TestChunk::decodeLines(u"\n\n").empty());
    const auto chunks =
        TestChunk::decodeLines(u"\n{\"type\":\"start\",\"messageId\":\"m\"}\n\n{\"type\":\"text-start\",\"id\":\"t\"}\n"
                               u"{\"type\":\"text-delta\",\"id\":\"t\"\n{\"type\":\"nope\"}\n\n{\"type\":\"finish\"}\n");
    log::setSink({});
    const std::vector<TestChunk> expected{StartChunk{"m", std::nullopt}, TextStartChunk{"t", std::nullopt},
                                          FinishChunk{std::nullopt}};
    EXPECT_EQ(chunks, expected);
    const std::vector<QString> logged{
        QStringLiteral("Failed to parse chunk: \"{\"type\":\"text-delta\",\"id\":\"t\"\""),
        QStringLiteral("Failed to parse chunk: \"{\"type\":\"nope\"}\""),
    };
    EXPECT_EQ(lines, logged);
}
