#pragma once

#include "chat-protocol/ChatMessagePart.h"
#include "chat-protocol/ChatMessageRole.h"
#include "chat-protocol/ChatPayload.h"
#include "chat-protocol/Hasher.h"
#include "chat-protocol/JSONValue.h"
#include "chat-protocol/JsonReader.h"
#include "chat-protocol/JsonWriter.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

namespace vx {

// A message of a conversation: the history the server returns, the message the user sends
// and the assistant's answer built from the stream all have this shape. Its identity is its id.
template <ChatPayload DataPayload, ChatPayload ToolInput, ChatPayload ToolOutput>
struct ChatMessage {
    using Part = ChatMessagePart<DataPayload, ToolInput, ToolOutput>;

    QString id;
    ChatMessageRole role;
    std::optional<JSONValue> metadata; // free-form, stored as read; may hold a JSON null
    std::vector<Part> parts;

    ChatMessage(QString id, ChatMessageRole role, std::optional<JSONValue> metadata, std::vector<Part> parts)
        : id(std::move(id))
        , role(role)
        , metadata(std::move(metadata))
        , parts(std::move(parts))
    {
    }

    // Fails with the error of the first bad key among "id", "role" and "parts"; a part that
    // cannot be read becomes an invalid part and fails nothing.
    static ChatMessage decode(const Json& value)
    {
        const JsonReader reader(value);
        auto id = reader.requiredString("id");
        const auto role = reader.requiredRawValue("role", &chatMessageRoleFromRawValue);
        auto metadata = reader.optional<JSONValue>("metadata");
        const Json& list = reader.present("parts");
        if (list.is_null())
            throw DecodingError::valueNotFound({QStringLiteral("parts")}, QStringLiteral("an array"));
        if (!list.is_array())
            throw DecodingError::typeMismatch({QStringLiteral("parts")}, QStringLiteral("an array"),
                                              JsonReader::kindName(list));
        std::vector<Part> parts;
        parts.reserve(list.size());
        for (const auto& element : list)
            parts.push_back(Part::decode(element));
        return ChatMessage(std::move(id), role, std::move(metadata), std::move(parts));
    }

    // Keys "id", "role", "metadata" (left out when absent), "parts".
    Json encode() const
    {
        Json list = Json::array();
        list.get_ref<Json::array_t&>().reserve(parts.size());
        for (const auto& part : parts)
            list.push_back(part.encode());
        return JsonWriter()
            .add("id", id)
            .add("role", role)
            .addIfPresent("metadata", metadata)
            .add("parts", list)
            .take();
    }

    // The same as decode and encode, so a message can be carried inside other schemas.
    static ChatMessage fromJson(const Json& value) { return decode(value); }
    Json toJson() const { return encode(); }

    friend bool operator==(const ChatMessage& a, const ChatMessage& b)
    {
        return a.id == b.id && a.role == b.role && a.metadata == b.metadata && a.parts == b.parts;
    }

    friend std::size_t hashValue(const ChatMessage& message)
    {
        Hasher hasher;
        hasher.add(message.id);
        hasher.add(message.role);
        hasher.add(message.metadata);
        hasher.add(message.parts.size());
        for (const auto& part : message.parts)
            hasher.add(part);
        return hasher.result();
    }
};

} // namespace vx
