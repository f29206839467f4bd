#pragma once

#include "chat-protocol/message/ChatMessagePart.h"
#include "core/json/JsonValue.h"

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
    std::optional<JsonValue> metadata; // free-form, stored as read; may hold a JSON null
    std::vector<Part> parts;

    ChatMessage(QString id, ChatMessageRole role, std::optional<JsonValue> metadata, std::vector<Part> parts)
        : id(std::move(id))
        , role(role)
        , metadata(std::move(metadata))
        , parts(std::move(parts))
    {
    }

    // Fails with the error of the first bad key among "id", "role" and "parts"; a part that
    // cannot be read becomes an invalid part and fails nothing.
    static ChatMessage decode(const json::Decoder& decoder)
    {
        const json::ObjectDecoder object = decoder.object();
        auto id = object.required<QString>("id");
        const auto role = object.requiredRawValue<ChatMessageRole>("role", &chatMessageRoleFromRawValue);
        auto metadata = object.optional<JsonValue>("metadata");
        std::vector<Part> parts;
        object.member("parts", "an array", [&](const json::Decoder& list) {
            if (list.json().is_array())
                parts.reserve(list.json().size());
            list.forEachElement([&](const json::Decoder& element) { parts.push_back(Part::decode(element)); });
        });
        return ChatMessage(std::move(id), role, std::move(metadata), std::move(parts));
    }

    // Keys "id", "role", "metadata" (left out when absent), "parts".
    Json encode() const
    {
        Json list = Json::array();
        list.get_ref<Json::array_t&>().reserve(parts.size());
        for (const auto& part : parts)
            list.push_back(part.encode());
        return json::ObjectWriter()
            .add("id", id)
            .add("role", role)
            .addIfPresent("metadata", metadata)
            .add("parts", list)
            .take();
    }

    // The same as encode, so a message can be carried inside other schemas.
    Json toJson() const { return encode(); }

    friend bool operator==(const ChatMessage& a, const ChatMessage& b)
    {
        return a.id == b.id && a.role == b.role && a.metadata == b.metadata && a.parts == b.parts;
    }

    friend std::size_t hashValue(const ChatMessage& message)
    {
        Hasher hasher;
        hasher.combine(message.id);
        hasher.combine(message.role);
        hasher.combine(message.metadata);
        hasher.combine(message.parts.size());
        for (const auto& part : message.parts)
            hasher.combine(part);
        return hasher.finalize();
    }
};

} // namespace vx
