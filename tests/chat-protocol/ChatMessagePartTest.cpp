#include "TestPayloads.h"
#include "core/json/CodingErrors.h"

#include "core/runtime/Log.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vx;
using namespace vx::test;

namespace {

// Collects the lines written to standard output while it lives.
class LogCapture {
public:
    LogCapture()
    {
        log::setSink([this](const QString& line) { lines.push_back(line); });
    }
    ~LogCapture() { log::setSink({}); }
    std::vector<QString> lines;
};

} // namespace

TEST(ChatMessagePart, EveryFormRoundTripsWithItsKeysInFieldOrder)
{
    const struct {
        const char* text;
        PartKind kind;
    } cases[] = {
        {R"({"type":"text","text":"Hello"})", PartKind::text},
        {R"({"type":"text","text":"Hi","state":"streaming","providerMetadata":{"openai":{"id":"r1","n":1}}})",
         PartKind::text},
        {R"({"type":"reasoning","text":"Let me think","state":"done"})", PartKind::reasoning},
        {R"({"type":"dynamic-tool","toolName":"readFile","toolCallId":"c1","state":"input-streaming"})",
         PartKind::dynamicTool},
        {R"({"type":"source-url","sourceId":"s1","url":"not a url at all","title":"T"})", PartKind::sourceURL},
        {R"({"type":"source-url","sourceId":"s1","url":"https://example.com/a?b=c"})", PartKind::sourceURL},
        {R"({"type":"source-document","sourceId":"s2","mediaType":"application/pdf","title":"Doc","filename":"a.pdf","providerMetadata":{}})",
         PartKind::sourceDocument},
        {R"({"type":"file","mediaType":"image/png","filename":"a.png","url":"https://example.com/a.png"})", PartKind::file},
        {R"({"type":"file","mediaType":"text/plain","url":"data:text/plain,hi","providerMetadata":{"p":{}}})",
         PartKind::file},
        {R"({"type":"step-start"})", PartKind::stepStart},
        {R"({"type":"tool-readFile","toolName":"readFile","toolCallId":"c2","state":"output-available","providerExecuted":false,"input":{"toolName":"readFile","input":{"path":"/tmp/a"}},"callProviderMetadata":{"p":{"k":[1,2]}},"output":{"output":{"lines":3}},"preliminary":true,"errorText":"none"})",
         PartKind::tool},
        {R"({"type":"tool-","toolName":"x","toolCallId":"c3","state":"output-error","errorText":"boom"})", PartKind::tool},
        {R"({"type":"tool-readFile","toolName":"listDirectory","toolCallId":"c4","state":"input-available"})",
         PartKind::tool},
        {R"({"type":"data-note","id":"n1","data":{"type":"data-note","data":{"text":"hello"}}})", PartKind::data},
        {R"({"type":"data-","data":{"type":"data-note","data":{"text":""}}})", PartKind::data},
    };
    LogCapture log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto part = TestPart::decode(parsed(c.text));
        EXPECT_EQ(part.kind(), c.kind);
        EXPECT_EQ(part.encode().dump(), parsed(c.text).dump());
        const auto again = TestPart::decode(part.encode());
        EXPECT_EQ(again, part);
        EXPECT_EQ(hashValue(again), hashValue(part));
    }
    EXPECT_TRUE(log.lines.empty());
}

TEST(ChatMessagePart, ReadsTheRecordsFields)
{
    const auto tool = TestPart::decode(parsed(
        R"({"type":"tool-readFile","toolName":"listDirectory","toolCallId":"c4","state":"input-available","input":{"toolName":"readFile","input":{"path":"/x"}}})"));
    const auto* record = tool.getIf<PartKind::tool>();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->type, QStringLiteral("tool-readFile"));
    EXPECT_EQ(record->toolName, QStringLiteral("listDirectory")); // never checked against the type
    EXPECT_EQ(record->state, ToolState::inputAvailable);
    EXPECT_EQ(record->input, ReadFileInput{QStringLiteral("/x")});
    EXPECT_FALSE(record->output.has_value());
    EXPECT_EQ(tool.toolPart(), record);

    const auto text = TestPart::decode(parsed(R"({"type":"text","text":"a","state":null,"providerMetadata":null})"));
    ASSERT_NE(text.getIf<PartKind::text>(), nullptr);
    EXPECT_EQ(text.getIf<PartKind::text>()->text, u"a");
    EXPECT_FALSE(text.getIf<PartKind::text>()->state.has_value());
    EXPECT_EQ(text, TestPart::decode(parsed(R"({"type":"text","text":"a"})")));
    EXPECT_EQ(text.encode().dump(), R"({"type":"text","text":"a"})");

    const auto step = TestPart::decode(parsed(R"({"type":"step-start","text":"ignored","state":"nonsense"})"));
    EXPECT_EQ(step.kind(), PartKind::stepStart);
    EXPECT_EQ(step.encode().dump(), R"({"type":"step-start"})");

    EXPECT_EQ(TextPart(u"typed").state, TextPart::State::done);
    EXPECT_FALSE(TextPart(u"typed").providerMetadata.has_value());
}

TEST(ChatMessagePart, ABadPartBecomesAnInvalidPartThatSaysWhy)
{
    Json badText = Json::object();
    badText["type"] = "text";
    badText["text"] = std::string("\xC0\x80"); // an overlong NUL
    const struct {
        Json value;
        const char* description;
    } cases[] = {
        {parsed(R"("text")"), "Expected an object but found a string instead."},
        {parsed("42"), "Expected an object but found a number instead."},
        {parsed("null"), "Expected an object but found null instead."},
        {parsed("[]"), "Expected an object but found an array instead."},
        {parsed(R"({"text":"a"})"), "No value associated with key \"type\"."},
        {parsed(R"({"type":null})"), "Expected a string for key \"type\" but found null instead."},
        {parsed(R"({"type":7})"), "Expected a string for key \"type\" but found a number instead."},
        {parsed(R"({"type":"Text","text":"a"})"), "Invalid value for key \"type\": no message part has the type \"Text\"."},
        {parsed(R"({"type":"image"})"), "Invalid value for key \"type\": no message part has the type \"image\"."},
        {parsed(R"({"type":"text"})"), "No value associated with key \"text\"."},
        {parsed(R"({"type":"text","text":null})"), "Expected a string for key \"text\" but found null instead."},
        {parsed(R"({"type":"text","text":"a","state":"finished"})"),
         "Invalid value for key \"state\": unknown raw value \"finished\"."},
        {parsed(R"({"type":"text","text":"a","providerMetadata":{"openai":5}})"),
         "Expected an object for key \"providerMetadata.openai\" but found a number instead."},
        {parsed(R"({"type":"text","text":"a","providerMetadata":[]})"),
         "Expected an object for key \"providerMetadata\" but found an array instead."},
        {parsed(R"({"type":"tool-readFile","toolCallId":"c","state":"input-available"})"),
         "No value associated with key \"toolName\"."},
        {parsed(R"({"type":"dynamic-tool","toolName":"x","toolCallId":"c"})"), "No value associated with key \"state\"."},
        {parsed(R"({"type":"tool-x","toolName":"x","toolCallId":"c","state":"done"})"),
         "Invalid value for key \"state\": unknown raw value \"done\"."},
        {parsed(R"({"type":"tool-x","toolName":"x","toolCallId":"c","state":"input-available","providerExecuted":"yes"})"),
         "Expected a Boolean for key \"providerExecuted\" but found a string instead."},
        {parsed(
             R"({"type":"tool-x","toolName":"x","toolCallId":"c","state":"input-available","input":{"toolName":"other"}})"),
         "Invalid value for key \"input.toolName\": no input form for this tool."},
        {parsed(R"({"type":"source-url","url":"u"})"), "No value associated with key \"sourceId\"."},
        {parsed(R"({"type":"source-document","sourceId":"s","mediaType":"m"})"), "No value associated with key \"title\"."},
        {parsed(R"({"type":"source-document","sourceId":"s","mediatype":"m","title":"t"})"),
         "No value associated with key \"mediaType\"."},
        {parsed(R"({"type":"file","mediatype":"m","url":"u"})"), "No value associated with key \"mediaType\"."},
        {parsed(R"({"type":"data-note"})"), "No value associated with key \"data\"."},
        {parsed(R"({"type":"data-note","data":null})"), "Expected a value for key \"data\" but found null instead."},
        {parsed(R"({"type":"data-note","data":{"type":"data-unknown","data":{}}})"),
         "Invalid value for key \"data.type\": no data payload of this type."},
        {badText, "Invalid value for key \"text\": the text is not valid UTF-8."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump(-1, ' ', false, Json::error_handler_t::replace));
        LogCapture log;
        const auto part = TestPart::decode(c.value);
        ASSERT_EQ(part.kind(), PartKind::invalid);
        const QString description = QString::fromUtf8(c.description);
        EXPECT_EQ(part.getIf<PartKind::invalid>()->decodingError, description);
        EXPECT_EQ(log.lines, std::vector<QString>{QStringLiteral("Invalid message part: ") + description});
    }
}

TEST(ChatMessagePart, AnInvalidPartWritesOnlyItsReasonAndReadsBackInvalid)
{
    LogCapture log;
    const auto part = TestPart::invalid(InvalidPart(QStringLiteral("broken")));
    EXPECT_EQ(part.encode().dump(), R"({"decodingError":"broken"})");
    const auto again = TestPart::decode(part.encode());
    ASSERT_EQ(again.kind(), PartKind::invalid);
    EXPECT_EQ(again.getIf<PartKind::invalid>()->decodingError, QStringLiteral("No value associated with key \"type\"."));
    EXPECT_NE(again, part);
    // The record's own reader reads the reason back.
    EXPECT_EQ(InvalidPart::decode(part.encode()), InvalidPart(QStringLiteral("broken")));
}

TEST(ChatMessagePart, RecordReadersUsedAloneFailInsteadOfMakingAnInvalidPart)
{
    EXPECT_THROW(TextPart::decode(parsed(R"({"type":"text"})")), json::DecodingError);
    EXPECT_THROW(SourceDocumentPart::decode(parsed(R"({"sourceId":"s","mediaType":"m"})")), json::DecodingError);
    EXPECT_THROW(TestPart::Tool::decode(parsed("[]")), json::DecodingError);
    // Fixed-type readers do not read "type"; tool and data readers keep it as found.
    EXPECT_EQ(TextPart::decode(parsed(R"({"type":"reasoning","text":"x"})")).text, u"x");
    EXPECT_EQ(TestPart::Data::decode(parsed(R"({"type":"anything","data":{"type":"data-note","data":{"text":"t"}}})")).type,
              QStringLiteral("anything"));
}

TEST(ChatMessagePart, CasesNeverEqualEachOtherWhateverTheyHold)
{
    const auto record = TestPart::Tool::decode(
        parsed(R"({"type":"dynamic-tool","toolName":"readFile","toolCallId":"c1","state":"input-streaming"})"));
    const auto tool = TestPart::tool(record);
    const auto dynamic = TestPart::dynamicTool(record);
    EXPECT_NE(tool, dynamic);
    EXPECT_NE(hashValue(tool), hashValue(dynamic));
    // A tool part typed "dynamic-tool" reads back as the other case.
    const auto readBack = TestPart::decode(tool.encode());
    EXPECT_EQ(readBack.kind(), PartKind::dynamicTool);
    EXPECT_EQ(readBack, dynamic);
    EXPECT_NE(readBack, tool);

    EXPECT_NE(TestPart::text(TextPart(u"same")), TestPart::reasoning(ReasoningPart(u"same")));
}

TEST(ChatMessagePart, EqualityAndHashFollowContentNotKeyOrder)
{
    const auto a = TestPart::decode(parsed(
        R"({"type":"text","text":"t","providerMetadata":{"openai":{"a":1,"b":{"x":[1,{"p":true,"q":null}]}},"other":{}}})"));
    const auto b = TestPart::decode(parsed(
        R"({"providerMetadata":{"other":{},"openai":{"b":{"x":[1,{"q":null,"p":true}]},"a":1}},"text":"t","type":"text"})"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(hashValue(a), hashValue(b));

    const auto c = TestPart::decode(parsed(
        R"({"type":"text","text":"t","providerMetadata":{"openai":{"a":2,"b":{"x":[1,{"p":true,"q":null}]}},"other":{}}})"));
    EXPECT_NE(a, c);
    EXPECT_NE(TestPart::text(TextPart(u"t", TextPart::State::done, std::nullopt)),
              TestPart::text(TextPart(u"t", std::nullopt, std::nullopt)));
}
