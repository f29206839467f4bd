#pragma once

// Small payload types in the shapes of the application's: each reads itself from the whole
// chunk object (or from the value a part holds) and picks its form by a key of its own.
#include "chat-protocol/builder/ChatMessageBuilder.h"
#include "chat-protocol/chunks/ChatMessageChunk.h"
#include "chat-protocol/message/ChatMessage.h"
#include "core/json/CodingErrors.h"
#include "core/json/Hasher.h"
#include "core/json/JsonCoding.h"
#include "core/json/JsonValue.h"
#include "core/json/ObjectWriter.h"
#include "tests/chat-protocol/GenericChunks.h"

#include <QString>

#include <gtest/gtest.h>

#include <string>

namespace vx::test {

// {"type": "data-note", "data": {"text": ...}}; any other "type" is refused.
struct NotePayload {
    QString text;

    static NotePayload decode(const json::Decoder& decoder)
    {
        const json::ObjectDecoder object = decoder.object();
        if (object.required<QString>("type") != u"data-note")
            object.invalidValue("type", QStringLiteral("no data payload of this type."));
        return {object.member("data", "an object",
                              [](const json::Decoder& data) { return data.object().required<QString>("text"); })};
    }
    Json toJson() const
    {
        return json::ObjectWriter()
            .add("type", QStringLiteral("data-note"))
            .add("data", json::ObjectWriter().add("text", text).take())
            .take();
    }
    friend bool operator==(const NotePayload&, const NotePayload&) = default;
    friend std::size_t hashValue(const NotePayload& payload) { return hashValue(payload.text); }
};

// {"toolName": "readFile", "input": {"path": ...}}; any other tool name is refused.
struct ReadFileInput {
    QString path;

    static ReadFileInput decode(const json::Decoder& decoder)
    {
        const json::ObjectDecoder object = decoder.object();
        if (object.required<QString>("toolName") != u"readFile")
            object.invalidValue("toolName", QStringLiteral("no input form for this tool."));
        return {object.member("input", "an object",
                              [](const json::Decoder& input) { return input.object().required<QString>("path"); })};
    }
    Json toJson() const
    {
        return json::ObjectWriter()
            .add("toolName", QStringLiteral("readFile"))
            .add("input", json::ObjectWriter().add("path", path).take())
            .take();
    }
    friend bool operator==(const ReadFileInput&, const ReadFileInput&) = default;
    friend std::size_t hashValue(const ReadFileInput& input) { return hashValue(input.path); }
};

// {"output": <any JSON>}: keeps the value under "output" (null when there is none).
struct ToolResult {
    JsonValue output;

    static ToolResult decode(const json::Decoder& decoder)
    {
        const json::ObjectDecoder object = decoder.object();
        return {object.contains("output") ? object.required<JsonValue>("output") : JsonValue()};
    }
    Json toJson() const { return json::ObjectWriter().add("output", output).take(); }
    friend bool operator==(const ToolResult&, const ToolResult&) = default;
    friend std::size_t hashValue(const ToolResult& result) { return hashValue(result.output); }
};

using TestDataChunk = DataChunk<NotePayload>;
using TestToolInputChunk = ToolInputAvailableChunk<ReadFileInput>;
using TestToolOutputChunk = ToolOutputAvailableChunk<ToolResult>;
using TestChunk = ChatMessageChunk<TestDataChunk, TestToolInputChunk, TestToolOutputChunk>;
using TestBuilder = ChatMessageBuilder<TestDataChunk, TestToolInputChunk, TestToolOutputChunk>;
using TestMessage = ChatMessage<NotePayload, ReadFileInput, ToolResult>;
using TestPart = TestMessage::Part;
using PartKind = ChatMessagePartKind;

inline Json parsed(const char* text)
{
    return Json::parse(text);
}

inline JsonValue jsonValue(const char* text)
{
    return JsonValue::decode(Json::parse(text));
}

// Where reading failed, the missing key included, as the list of its keys.
inline QStringList keyPath(const json::DecodingError& error)
{
    QStringList keys;
    for (const json::CodingKey& key : error.fullPath())
        keys.append(key.intValue ? QString::number(*key.intValue) : key.stringValue);
    return keys;
}

inline ProviderMetadata metadata(const char* text)
{
    return ProviderMetadata::decode(Json::parse(text));
}

} // namespace vx::test

namespace vx {
// Readable failures: values print as their JSON.
inline void PrintTo(const JsonValue& value, std::ostream* os)
{
    *os << value.json().dump();
}
inline void PrintTo(const ProviderMetadata& value, std::ostream* os)
{
    *os << value.toJson().dump();
}
template <ChatPayload D, ChatPayload I, ChatPayload O>
void PrintTo(const ChatMessagePart<D, I, O>& part, std::ostream* os)
{
    *os << part.encode().dump();
}
template <ChatPayload D, ChatPayload I, ChatPayload O>
void PrintTo(const ChatMessage<D, I, O>& message, std::ostream* os)
{
    *os << message.encode().dump();
}
} // namespace vx
