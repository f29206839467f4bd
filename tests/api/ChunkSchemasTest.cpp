#include "api/schemas/ChatMessageTypes.h"
#include "api/schemas/Chunks.h"
#include "core/json/CodingErrors.h"
#include "core/json/JsonWriter.h"

#include <gtest/gtest.h>

using namespace vx;
using namespace vx::json;
using namespace vx::Components::Schemas;

static_assert(ChatPayload<DataChunk::Data>);
static_assert(ChatPayload<ToolInputAvailableChunk::Input>);
static_assert(ChatPayload<ToolOutputAvailableChunk::Output>);
static_assert(AnyDataChunk<DataChunk>);
static_assert(AnyToolInputAvailableChunk<ToolInputAvailableChunk>);
static_assert(AnyToolOutputAvailableChunk<ToolOutputAvailableChunk>);

namespace {

Json parsed(const char* text)
{
    return json::parse(std::string_view(text));
}

QByteArray compact(const Json& value)
{
    return json::write(value, json::WriterOptions{.sortedKeys = true, .prettyPrinted = false, .escapeSlashes = false});
}

template <typename T>
json::DecodingError failure(const char* text)
{
    try {
        json::decode<T>(parsed(text));
    } catch (const json::DecodingError& error) {
        return error;
    }
    ADD_FAILURE() << "decoded " << text;
    return json::DecodingError(json::DecodingError::Kind::dataCorrupted, {}, {});
}

constexpr const char* selectionContext =
    R"({"type":"data-selectionContext","selection":{"type":"range","text":"hello world","location":6,"length":5},)"
    R"("properties":{"role":"AXTextArea","isEnabled":true}})";

} // namespace

TEST(DataChunkSchema, DecodesTheEnvelopeAndThePayloadFromOneObject)
{
    const auto chunk = DataChunk::decode(parsed(R"({"type":"data-selectionContextPreview","data":{"preview":"quoted"}})"));
    EXPECT_EQ(chunk.type(), QStringLiteral("data-selectionContextPreview"));
    EXPECT_FALSE(chunk.id().has_value());
    EXPECT_FALSE(chunk.transient().has_value());
    ASSERT_EQ(chunk.data().kind(), DataChunk::Data::Case::dataSelectionContextPreview);
    EXPECT_EQ(chunk.data().getIf<DataSelectionContextPreview>()->data.preview, QStringLiteral("quoted"));

    const auto withId = DataChunk::decode(parsed(
        R"({"type":"data-prefetchedOnScreenWindowList","id":"d1","transient":true,"data":{"result":"<screens/>","timestamp":1}})"));
    EXPECT_EQ(withId.id(), QStringLiteral("d1"));
    EXPECT_EQ(withId.transient(), true);
    EXPECT_EQ(
        compact(withId.toJson()),
        QByteArray(
            R"({"data":{"result":"<screens/>","timestamp":1},"id":"d1","transient":true,"type":"data-prefetchedOnScreenWindowList"})"));

    // As a data part's payload the one-of is the payload's own object.
    const auto payload =
        DataChunk::Data::decode(parsed(R"({"type":"data-selectionContextPreview","data":{"preview":"p"}})"));
    EXPECT_EQ(compact(payload.toJson()), QByteArray(R"({"data":{"preview":"p"},"type":"data-selectionContextPreview"})"));

    // Keys that no member names change nothing and are not written back.
    const auto extra =
        DataChunk::decode(parsed(R"({"type":"data-selectionContextPreview","data":{"preview":"quoted"},"zzz":1})"));
    EXPECT_EQ(extra, chunk);
    EXPECT_EQ(hashValue(extra), hashValue(chunk));
    EXPECT_FALSE(extra.toJson().contains("zzz"));
}

TEST(DataChunkSchema, CarriesTheSelectionContext)
{
    const auto chunk = DataChunk::decode(parsed(selectionContext));
    const auto* context = chunk.data().getIf<SelectionContextData>();
    ASSERT_NE(context, nullptr);
    ASSERT_NE(context->selection.as<UIModel::ElementRangeSelection>(), nullptr);
    EXPECT_EQ(context->selection.as<UIModel::ElementRangeSelection>()->location, 6);
    EXPECT_EQ(context->properties.role, QStringLiteral("AXTextArea"));
    EXPECT_FALSE(context->key || context->window || context->application);
    EXPECT_EQ(json::decode<SelectionContextData>(context->toJson()), *context);
    const Json written = context->toJson();
    EXPECT_EQ(written.at("type"), "data-selectionContext");
    EXPECT_FALSE(written.contains("key") || written.contains("window") || written.contains("application"));

    // The payload never reads "type": another text still decodes as a selection context.
    const Json other = [&] {
        Json value = written;
        value["type"] = "something-else";
        return value;
    }();
    EXPECT_EQ(json::decode<SelectionContextData>(other), *context);

    const json::DecodingError missing = failure<DataChunk>(R"({"type":"data-selectionContext","properties":{}})");
    EXPECT_EQ(missing.kind(), json::DecodingError::Kind::keyNotFound);
    EXPECT_EQ(missing.key()->stringValue, QStringLiteral("selection"));
    const json::DecodingError badKey = failure<DataChunk>(
        R"({"type":"data-selectionContext","selection":{"type":"somePoint","location":1},"properties":{},"key":5})");
    EXPECT_EQ(badKey.kind(), json::DecodingError::Kind::typeMismatch);
    EXPECT_EQ(describePath(badKey.codingPath()), QStringLiteral("key"));
}

TEST(DataChunkSchema, FailsWithTheOneOfErrorForAnUnknownType)
{
    const json::DecodingError unknown = failure<DataChunk>(R"({"type":"data-","data":{}})");
    EXPECT_EQ(unknown.kind(), json::DecodingError::Kind::keyNotFound);
    EXPECT_EQ(unknown.key()->stringValue, QStringLiteral("type"));
    EXPECT_EQ(unknown.localizedDescription(),
              QStringLiteral("The oneOf structure does not contain the provided discriminator value 'data-'."));

    const json::DecodingError noType = failure<DataChunk>(R"({"data":{}})");
    EXPECT_EQ(noType.kind(), json::DecodingError::Kind::keyNotFound);
    EXPECT_EQ(noType.localizedDescription(), QStringLiteral("No value associated with key \"type\"."));
}

TEST(ToolInputAvailableChunkSchema, SelectsTheInputByToolName)
{
    const auto chunk = ToolInputAvailableChunk::decode(parsed(
        R"({"type":"tool-input-available","toolCallId":"call_1","toolName":"readFile","input":{"path":"/tmp/a"},"providerExecuted":false})"));
    EXPECT_EQ(chunk.toolCallId(), QStringLiteral("call_1"));
    EXPECT_EQ(chunk.toolName(), QStringLiteral("readFile"));
    EXPECT_EQ(chunk.providerExecuted(), false);
    EXPECT_FALSE(chunk.dynamic().has_value());
    ASSERT_EQ(chunk.input().kind(), ToolInputAvailableChunk::Input::Case::readFile);
    EXPECT_EQ(chunk.input().getIf<ToolReadFileInput>()->input.path, QStringLiteral("/tmp/a"));
    EXPECT_EQ(compact(chunk.input().toJson()), QByteArray(R"({"input":{"path":"/tmp/a"},"toolName":"readFile"})"));

    const auto server = ToolInputAvailableChunk::decode(
        parsed(R"({"type":"tool-input-available","toolCallId":"c","toolName":"searchDocuments"})"));
    EXPECT_EQ(server.input().kind(), ToolInputAvailableChunk::Input::Case::searchDocuments);

    const json::DecodingError noInput =
        failure<ToolInputAvailableChunk>(R"({"type":"tool-input-available","toolCallId":"c","toolName":"readFile"})");
    EXPECT_EQ(noInput.kind(), json::DecodingError::Kind::keyNotFound);
    EXPECT_EQ(noInput.key()->stringValue, QStringLiteral("input"));

    const json::DecodingError otherCase = failure<ToolInputAvailableChunk>(
        R"({"type":"tool-input-available","toolCallId":"c","toolName":"ReadFile","input":{"path":"/"}})");
    EXPECT_EQ(otherCase.localizedDescription(),
              QStringLiteral("The oneOf structure does not contain the provided discriminator value 'ReadFile'."));
}

TEST(ToolInputAvailableChunkSchema, ChecksButDoesNotHandOnProviderMetadata)
{
    const auto chunk = ToolInputAvailableChunk::decode(
        parsed(R"({"toolCallId":"c","toolName":"findFiles","input":{"directory":"~","pattern":"*"},"dynamic":true,)"
               R"("providerMetadata":{"openai":{"itemId":"x","n":1,"a":[null,{"b":false}]},"other":{}}})"));
    ASSERT_TRUE(chunk.envelope.providerMetadata.has_value());
    EXPECT_EQ(chunk.envelope.providerMetadata->additionalProperties.size(), 2u);
    EXPECT_FALSE(chunk.providerMetadata().has_value());
    EXPECT_EQ(chunk.dynamic(), true);
    EXPECT_EQ(ToolInputAvailableChunk::decode(chunk.toJson()), chunk);

    EXPECT_NO_THROW(ToolInputAvailableChunk::decode(
        parsed(R"({"toolCallId":"c","toolName":"searchDocuments","providerMetadata":null})")));
    EXPECT_EQ(
        failure<ToolInputAvailableChunk>(R"({"toolCallId":"c","toolName":"searchDocuments","providerMetadata":"x"})").kind(),
        json::DecodingError::Kind::typeMismatch);
    const json::DecodingError entry = failure<ToolInputAvailableChunk>(
        R"({"toolCallId":"c","toolName":"searchDocuments","providerMetadata":{"openai":3}})");
    EXPECT_EQ(entry.kind(), json::DecodingError::Kind::typeMismatch);
    EXPECT_EQ(describePath(entry.codingPath()), QStringLiteral("providerMetadata.openai"));
}

TEST(ToolOutputAvailableChunkSchema, DropsTheOutput)
{
    const auto object = ToolOutputAvailableChunk::decode(
        parsed(R"({"type":"tool-output-available","toolCallId":"c","output":{"url":"u"},"preliminary":true})"));
    const auto text = ToolOutputAvailableChunk::decode(
        parsed(R"({"type":"tool-output-available","toolCallId":"c","output":"text","preliminary":true})"));
    const auto none = ToolOutputAvailableChunk::decode(parsed(R"({"toolCallId":"c","preliminary":true})"));
    EXPECT_EQ(object, text);
    EXPECT_EQ(object, none);
    EXPECT_EQ(hashValue(object), hashValue(text));
    EXPECT_EQ(object.preliminary(), true);
    EXPECT_EQ(compact(object.toJson()), QByteArray(R"({"preliminary":true,"toolCallId":"c"})"));
    EXPECT_EQ(compact(object.output().toJson()), QByteArray("{}"));
    EXPECT_EQ(ToolOutputAvailableChunk::Output::decode(parsed("[1]")), ToolOutputAvailableChunk::Output{});
}

TEST(ChatMessageTypes, TheChatProtocolReadsTheApplicationsChunks)
{
    const char* stream[] = {
        R"({"type":"start","messageId":"msg_1"})",
        R"({"type":"data-selectionContextPreview","id":"d1","data":{"preview":"quoted"}})",
        R"({"type":"tool-input-available","toolCallId":"call_1","toolName":"readFile","input":{"path":"/tmp/a"}})",
        R"({"type":"tool-output-available","toolCallId":"call_1","output":{"url":"https://files/a"}})",
        R"({"type":"finish"})",
    };
    API::ChatMessageBuilder builder;
    for (const char* text : stream)
        builder.append(API::ChatMessageChunk::decode(parsed(text)));
    const auto message = builder.build();
    ASSERT_TRUE(message.has_value());
    const Json written = message->toJson();
    ASSERT_EQ(written.at("parts").size(), 2u);
    EXPECT_EQ(written.at("parts")[0].at("type"), "data-selectionContextPreview");
    EXPECT_EQ(written.at("parts")[0].at("data").at("data").at("preview"), "quoted");
    EXPECT_EQ(written.at("parts")[1].at("type"), "tool-readFile");
    EXPECT_EQ(written.at("parts")[1].at("state"), "output-available");
    EXPECT_EQ(written.at("parts")[1].at("input").at("toolName"), "readFile");
    EXPECT_EQ(written.at("parts")[1].at("output"), Json::object());
    EXPECT_EQ(API::ChatMessage::decode(written), *message);

    // An unknown data type fails the chunk with the one-of error, unchanged.
    try {
        API::ChatMessageChunk::decode(parsed(R"({"type":"data-unknown","data":{}})"));
        ADD_FAILURE();
    } catch (const json::DecodingError& error) {
        EXPECT_EQ(error.localizedDescription(),
                  QStringLiteral("The oneOf structure does not contain the provided discriminator value 'data-unknown'."));
    }
}
