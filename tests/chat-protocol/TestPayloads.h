#pragma once

// Small payload types in the shapes of the application's: each reads itself from the whole
// chunk object (or from the value a part holds) and picks its form by a key of its own.
#include "chat-protocol/ChatMessage.h"
#include "chat-protocol/ChatMessageBuilder.h"
#include "chat-protocol/ChatMessageChunk.h"
#include "chat-protocol/DataChunk.h"
#include "chat-protocol/DecodingError.h"
#include "chat-protocol/Hasher.h"
#include "chat-protocol/JSONValue.h"
#include "chat-protocol/JsonReader.h"
#include "chat-protocol/JsonWriter.h"
#include "chat-protocol/ToolInputAvailableChunk.h"
#include "chat-protocol/ToolOutputAvailableChunk.h"

#include <QString>

#include <gtest/gtest.h>

#include <string>

namespace vx::test {

// {"type": "data-note", "data": {"text": ...}}; any other "type" is refused.
struct NotePayload {
    QString text;

    static NotePayload fromJson(const Json& json)
    {
        const JsonReader reader(json);
        if (reader.requiredString("type") != u"data-note")
            throw DecodingError::dataCorrupted({QStringLiteral("type")}, QStringLiteral("no data payload of this type"));
        return {JsonReader(reader.present("data")).requiredString("text")};
    }
    Json toJson() const
    {
        return JsonWriter().add("type", QStringLiteral("data-note")).add("data", JsonWriter().add("text", text).take()).take();
    }
    friend bool operator==(const NotePayload&, const NotePayload&) = default;
    friend std::size_t hashValue(const NotePayload& payload) { return hashValue(payload.text); }
};

// {"toolName": "readFile", "input": {"path": ...}}; any other tool name is refused.
struct ReadFileInput {
    QString path;

    static ReadFileInput fromJson(const Json& json)
    {
        const JsonReader reader(json);
        if (reader.requiredString("toolName") != u"readFile")
            throw DecodingError::dataCorrupted({QStringLiteral("toolName")}, QStringLiteral("no input form for this tool"));
        return {JsonReader(reader.present("input")).requiredString("path")};
    }
    Json toJson() const
    {
        return JsonWriter()
            .add("toolName", QStringLiteral("readFile"))
            .add("input", JsonWriter().add("path", path).take())
            .take();
    }
    friend bool operator==(const ReadFileInput&, const ReadFileInput&) = default;
    friend std::size_t hashValue(const ReadFileInput& input) { return hashValue(input.path); }
};

// {"output": <any JSON>}: keeps the value under "output" (null when there is none).
struct ToolResult {
    JSONValue output;

    static ToolResult fromJson(const Json& json)
    {
        const JsonReader reader(json);
        const Json* output = reader.find("output");
        return {output ? JSONValue::fromJson(*output) : JSONValue()};
    }
    Json toJson() const { return JsonWriter().add("output", output).take(); }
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

inline Json json(const char* text)
{
    return Json::parse(text);
}

inline JSONValue jsonValue(const char* text)
{
    return JSONValue::fromJson(Json::parse(text));
}

inline ProviderMetadata metadata(const char* text)
{
    return ProviderMetadata::fromJson(Json::parse(text));
}

} // namespace vx::test

namespace vx {
// Readable failures: values print as their JSON.
inline void PrintTo(const JSONValue& value, std::ostream* os) { *os << value.json().dump(); }
inline void PrintTo(const ProviderMetadata& value, std::ostream* os) { *os << value.toJson().dump(); }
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
