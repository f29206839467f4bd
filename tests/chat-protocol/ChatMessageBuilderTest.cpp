#include "TestPayloads.h"

#include <gtest/gtest.h>

#include <initializer_list>

using namespace vx;
using namespace vx::test;

namespace {

// Appends each chunk (as its JSON text) in order.
void feed(TestBuilder& builder, std::initializer_list<const char*> chunks)
{
    for (const char* chunk : chunks)
        builder.append(TestChunk::decode(parsed(chunk)));
}

Json partsOf(const TestBuilder& builder)
{
    const auto message = builder.build();
    return message ? message->encode()["parts"] : Json();
}

} // namespace

TEST(ChatMessageBuilder, FoldsARealisticStreamIntoTheAssistantsMessage)
{
    TestBuilder builder;
    std::vector<TestMessage> snapshots;
    const char* chunks[] = {
        R"({"type":"start","messageId":"msg_1","messageMetadata":{"model":"m1"}})",
        R"({"type":"start-step"})",
        R"({"type":"reasoning-start","id":"r1"})",
        R"({"type":"reasoning-delta","id":"r1","delta":"The user wants "})",
        R"({"type":"reasoning-delta","id":"r1","delta":"a file."})",
        R"({"type":"reasoning-end","id":"r1"})",
        R"({"type":"text-start","id":"t1"})",
        R"({"type":"text-delta","id":"t1","delta":"Let me "})",
        R"({"type":"text-delta","id":"t1","delta":"read it."})",
        R"({"type":"text-end","id":"t1"})",
        R"({"type":"tool-input-start","toolCallId":"c1","toolName":"readFile"})",
        R"({"type":"tool-input-delta","toolCallId":"c1","inputTextDelta":"{\"path\""})",
        R"({"type":"tool-input-available","toolCallId":"c1","toolName":"readFile","input":{"path":"/notes.txt"},"providerMetadata":{"p":{"k":1}}})",
        R"({"type":"tool-output-available","toolCallId":"c1","output":{"text":"hello"}})",
        R"({"type":"tool-input-start","toolCallId":"c2","toolName":"readFile","dynamic":true})",
        R"({"type":"tool-output-error","toolCallId":"c2","errorText":"Permission denied","providerExecuted":false})",
        R"({"type":"finish-step"})",
        R"({"type":"source-url","sourceId":"s1","url":"https://example.com","title":"Example"})",
        R"({"type":"source-document","sourceId":"s2","mediatype":"text/plain","title":"Notes","filename":"notes.txt"})",
        R"({"type":"file","url":"https://example.com/a.png","mediatype":"image/png"})",
        R"({"type":"data-note","id":"n1","data":{"text":"remember"},"transient":true})",
        R"({"type":"data-note","id":"n1","data":{"text":"again"}})",
        R"({"type":"text-start","id":"t2"})",
        R"({"type":"text-delta","id":"t2","delta":"It says hello."})",
        R"({"type":"text-end","id":"t2"})",
        R"({"type":"message-metadata","messageMetadata":{"model":"m1","tokens":42}})",
        R"({"type":"finish","messageMetadata":{"model":"m1","tokens":43}})",
    };
    for (const char* chunk : chunks) {
        builder.append(TestChunk::decode(parsed(chunk)));
        snapshots.push_back(*builder.build());
    }
    const auto expected = TestMessage::decode(parsed(R"({
        "id": "msg_1", "role": "assistant", "metadata": {"model": "m1", "tokens": 43},
        "parts": [
            {"type": "step-start"},
            {"type": "reasoning", "text": "The user wants a file.", "state": "done"},
            {"type": "text", "text": "Let me read it.", "state": "done"},
            {"type": "tool-readFile", "toolName": "readFile", "toolCallId": "c1", "state": "output-available",
             "input": {"toolName": "readFile", "input": {"path": "/notes.txt"}},
             "callProviderMetadata": {"p": {"k": 1}}, "output": {"output": {"text": "hello"}}},
            {"type": "dynamic-tool", "toolName": "readFile", "toolCallId": "c2", "state": "output-error",
             "providerExecuted": false, "errorText": "Permission denied"},
            {"type": "step-start"},
            {"type": "source-url", "sourceId": "s1", "url": "https://example.com", "title": "Example"},
            {"type": "source-document", "sourceId": "s2", "mediaType": "text/plain", "title": "Notes", "filename": "notes.txt"},
            {"type": "file", "mediaType": "image/png", "url": "https://example.com/a.png"},
            {"type": "data-note", "id": "n1", "data": {"type": "data-note", "data": {"text": "remember"}}},
            {"type": "data-note", "id": "n1", "data": {"type": "data-note", "data": {"text": "again"}}},
            {"type": "text", "text": "It says hello.", "state": "done"}
        ]})"));
    const auto message = builder.build();
    ASSERT_TRUE(message.has_value());
    // Built from the stream, the dynamic call is a tool part whose type says "dynamic-tool".
    EXPECT_EQ(message->parts[4].kind(), PartKind::tool);
    EXPECT_EQ(message->encode(), expected.encode());
    EXPECT_TRUE(builder.done());
    EXPECT_FALSE(builder.error().has_value());
    EXPECT_FALSE(builder.aborted());

    // Every snapshot stayed as it was when taken.
    EXPECT_EQ(snapshots[7].parts[2].getIf<PartKind::text>()->text, u"Let me ");
    EXPECT_EQ(snapshots[7].parts[2].getIf<PartKind::text>()->state, TextPart::State::streaming);
    EXPECT_EQ(snapshots[12].parts[3].toolPart()->state, ToolState::inputAvailable);
    EXPECT_EQ(snapshots[0].parts.size(), 0u);
    EXPECT_EQ(snapshots.back(), *message);
}

TEST(ChatMessageBuilder, GivesNoMessageWithoutAStartThatCarriesAnId)
{
    TestBuilder builder;
    EXPECT_FALSE(builder.build().has_value());
    feed(builder, {R"({"type":"text-start","id":"t"})", R"({"type":"text-delta","id":"t","delta":"a"})"});
    EXPECT_FALSE(builder.build().has_value());
    feed(builder, {R"({"type":"start","messageId":"m"})"});
    ASSERT_TRUE(builder.build().has_value());
    EXPECT_EQ(partsOf(builder), parsed(R"([{"type":"text","text":"a","state":"streaming"}])"));
    feed(builder, {R"({"type":"start"})"});
    EXPECT_FALSE(builder.build().has_value());
}

TEST(ChatMessageBuilder, TextDeltasForMissingOrOtherPartsChangeNothing)
{
    TestBuilder builder;
    feed(builder, {
                      R"({"type":"start","messageId":"m"})",
                      R"({"type":"text-delta","id":"never","delta":"x"})",
                      R"({"type":"text-end","id":"never"})",
                      R"({"type":"reasoning-start","id":"r"})",
                      R"({"type":"text-delta","id":"r","delta":"x"})",
                      R"({"type":"text-end","id":"r"})",
                      R"({"type":"text-start","id":"t"})",
                      R"({"type":"reasoning-delta","id":"t","delta":"x"})",
                      R"({"type":"reasoning-end","id":"t"})",
                  });
    EXPECT_EQ(
        partsOf(builder),
        parsed(R"([{"type":"reasoning","text":"","state":"streaming"},{"type":"text","text":"","state":"streaming"}])"));
}

TEST(ChatMessageBuilder, ProviderMetadataFollowsTheLatestChunkAndClearsWithoutOne)
{
    TestBuilder builder;
    feed(builder, {
                      R"({"type":"start","messageId":"m"})",
                      R"({"type":"text-start","id":"t","providerMetadata":{"p":{"a":1}}})",
                  });
    EXPECT_EQ(partsOf(builder)[0]["providerMetadata"], parsed(R"({"p":{"a":1}})"));
    feed(builder, {R"({"type":"text-delta","id":"t","delta":"x"})"});
    EXPECT_FALSE(partsOf(builder)[0].contains("providerMetadata"));
    feed(builder, {R"({"type":"text-end","id":"t","providerMetadata":{"p":{"b":2}}})"});
    EXPECT_EQ(partsOf(builder)[0], parsed(R"({"type":"text","text":"x","state":"done","providerMetadata":{"p":{"b":2}}})"));
}

TEST(ChatMessageBuilder, AStartAgainUnderAKnownIdReplacesThePartWhereItStands)
{
    TestBuilder builder;
    feed(builder, {
                      R"({"type":"start","messageId":"m"})",
                      R"({"type":"text-start","id":"t"})",
                      R"({"type":"text-delta","id":"t","delta":"old"})",
                      R"({"type":"text-start","id":"other"})",
                      R"({"type":"text-start","id":"t"})",
                      R"({"type":"tool-input-start","toolCallId":"c","toolName":"first"})",
                      R"({"type":"text-start","id":"after"})",
                      R"({"type":"tool-input-available","toolCallId":"c","toolName":"readFile","input":{"path":"/p"}})",
                  });
    EXPECT_EQ(partsOf(builder), parsed(R"([
        {"type":"text","text":"","state":"streaming"},
        {"type":"text","text":"","state":"streaming"},
        {"type":"tool-readFile","toolName":"readFile","toolCallId":"c","state":"input-available",
         "input":{"toolName":"readFile","input":{"path":"/p"}}},
        {"type":"text","text":"","state":"streaming"}])"));

    // An available input replaces whatever the call held, an earlier output included; a
    // reasoning start under a text part's id replaces that part too.
    feed(
        builder,
        {
            R"({"type":"tool-output-available","toolCallId":"c","output":{"v":1},"preliminary":true,"providerExecuted":true})",
            R"({"type":"tool-input-available","toolCallId":"c","toolName":"readFile","input":{"path":"/q"}})",
            R"({"type":"reasoning-start","id":"t"})",
        });
    const auto parts = partsOf(builder);
    EXPECT_EQ(parts[0], parsed(R"({"type":"reasoning","text":"","state":"streaming"})"));
    EXPECT_EQ(parts[2], parsed(R"({"type":"tool-readFile","toolName":"readFile","toolCallId":"c","state":"input-available",
                                 "input":{"toolName":"readFile","input":{"path":"/q"}}})"));
}

TEST(ChatMessageBuilder, ToolChunksUpdateOnlyAnExistingToolPart)
{
    TestBuilder builder;
    feed(builder, {
                      R"({"type":"start","messageId":"m"})",
                      R"({"type":"tool-output-available","toolCallId":"c","output":{}})",
                      R"({"type":"tool-output-error","toolCallId":"c","errorText":"e"})",
                      R"({"type":"tool-input-error","toolCallId":"c","toolName":"readFile","errorText":"e"})",
                      R"({"type":"tool-input-delta","toolCallId":"c","inputTextDelta":"x"})",
                      R"({"type":"text-start","id":"t"})",
                      R"({"type":"tool-output-available","toolCallId":"t","output":{}})",
                  });
    EXPECT_EQ(partsOf(builder), parsed(R"([{"type":"text","text":"","state":"streaming"}])"));

    feed(
        builder,
        {
            R"({"type":"tool-input-start","toolCallId":"c","toolName":"readFile","providerExecuted":true})",
            R"({"type":"tool-input-delta","toolCallId":"c","inputTextDelta":"{"})",
            R"({"type":"tool-input-available","toolCallId":"c","toolName":"readFile","input":{"path":"/p"},"providerMetadata":{"p":{}}})",
            R"({"type":"tool-input-error","toolCallId":"c","toolName":"ignored","dynamic":true,"errorText":"bad","providerMetadata":{"q":{}}})",
        });
    EXPECT_EQ(partsOf(builder)[1],
              parsed(R"({"type":"tool-readFile","toolName":"readFile","toolCallId":"c","state":"output-error",
        "input":{"toolName":"readFile","input":{"path":"/p"}},"callProviderMetadata":{"q":{}},"errorText":"bad"})"));

    // An output keeps the error text, input and call metadata, and sets what the chunk says.
    feed(builder, {R"({"type":"tool-output-available","toolCallId":"c","output":{"n":1},"dynamic":true})"});
    EXPECT_EQ(partsOf(builder)[1],
              parsed(R"({"type":"tool-readFile","toolName":"readFile","toolCallId":"c","state":"output-available",
        "input":{"toolName":"readFile","input":{"path":"/p"}},"callProviderMetadata":{"q":{}},"output":{"output":{"n":1}},"errorText":"bad"})"));
    feed(builder, {R"({"type":"tool-output-error","toolCallId":"c","errorText":"late","providerExecuted":true})"});
    EXPECT_EQ(
        partsOf(builder)[1],
        parsed(
            R"({"type":"tool-readFile","toolName":"readFile","toolCallId":"c","state":"output-error","providerExecuted":true,
        "input":{"toolName":"readFile","input":{"path":"/p"}},"callProviderMetadata":{"q":{}},"output":{"output":{"n":1}},"errorText":"late"})"));
}

TEST(ChatMessageBuilder, StepsSourcesFilesAndDataAreAlwaysNewParts)
{
    TestBuilder builder;
    feed(builder, {
                      R"({"type":"start","messageId":"m"})",
                      R"({"type":"start-step"})",
                      R"({"type":"finish-step"})",
                      R"({"type":"start-step"})",
                      R"({"type":"source-url","sourceId":"s","url":"u"})",
                      R"({"type":"source-url","sourceId":"s","url":"u"})",
                      R"({"type":"data-note","id":"d","data":{"text":"1"}})",
                      R"({"type":"data-note","id":"d","data":{"text":"1"}})",
                      R"({"type":"data-note","data":{"text":"2"}})",
                  });
    EXPECT_EQ(partsOf(builder), parsed(R"([
        {"type":"step-start"},{"type":"step-start"},{"type":"step-start"},
        {"type":"source-url","sourceId":"s","url":"u"},{"type":"source-url","sourceId":"s","url":"u"},
        {"type":"data-note","id":"d","data":{"type":"data-note","data":{"text":"1"}}},
        {"type":"data-note","id":"d","data":{"type":"data-note","data":{"text":"1"}}},
        {"type":"data-note","data":{"type":"data-note","data":{"text":"2"}}}])"));
}

TEST(ChatMessageBuilder, MetadataIsSetAndClearedByStartFinishAndMessageMetadata)
{
    TestBuilder builder;
    feed(builder, {R"({"type":"start","messageId":"m","messageMetadata":{"a":1}})"});
    EXPECT_EQ(builder.build()->metadata, jsonValue(R"({"a":1})"));
    feed(builder, {R"({"type":"message-metadata","messageMetadata":null})"});
    ASSERT_TRUE(builder.build()->metadata.has_value()); // holds a JSON null
    EXPECT_TRUE(builder.build()->metadata->isNull());
    feed(builder, {R"({"type":"message-metadata","messageMetadata":{"b":2}})"});
    EXPECT_EQ(builder.build()->metadata, jsonValue(R"({"b":2})"));
    feed(builder, {R"({"type":"finish"})"});
    EXPECT_FALSE(builder.build()->metadata.has_value());
    EXPECT_TRUE(builder.done());
    EXPECT_FALSE(builder.aborted());
}

TEST(ChatMessageBuilder, ErrorAndAbortEndTheStreamButLaterChunksStillApply)
{
    TestBuilder builder;
    feed(builder, {
                      R"({"type":"start","messageId":"m"})",
                      R"({"type":"text-start","id":"t"})",
                      R"({"type":"text-delta","id":"t","delta":"partial"})",
                      R"({"type":"error","errorText":"first"})",
                  });
    EXPECT_TRUE(builder.done());
    EXPECT_EQ(builder.error(), QStringLiteral("first"));
    EXPECT_EQ(partsOf(builder), parsed(R"([{"type":"text","text":"partial","state":"streaming"}])"));
    feed(builder, {R"({"type":"error","errorText":"second"})", R"({"type":"abort"})"});
    EXPECT_EQ(builder.error(), QStringLiteral("second"));
    EXPECT_TRUE(builder.aborted());
    feed(builder, {R"({"type":"text-delta","id":"t","delta":" more"})"});
    EXPECT_EQ(partsOf(builder), parsed(R"([{"type":"text","text":"partial more","state":"streaming"}])"));
    EXPECT_TRUE(builder.done());
}

TEST(ChatMessageBuilder, CopiesOfTheBuilderAreIndependent)
{
    TestBuilder builder;
    feed(builder, {R"({"type":"start","messageId":"m"})", R"({"type":"text-start","id":"t"})",
                   R"({"type":"text-delta","id":"t","delta":"a"})"});
    TestBuilder copy = builder;
    feed(builder, {R"({"type":"text-delta","id":"t","delta":"b"})"});
    feed(copy, {R"({"type":"text-delta","id":"t","delta":"c"})", R"({"type":"abort"})"});
    EXPECT_EQ(partsOf(builder)[0]["text"], "ab");
    EXPECT_EQ(partsOf(copy)[0]["text"], "ac");
    EXPECT_FALSE(builder.done());
}
