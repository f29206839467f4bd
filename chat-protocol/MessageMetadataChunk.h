#pragma once

#include "chat-protocol/JSONValue.h"
#include "core/json/Json.h"

#include <QLatin1StringView>

#include <cstddef>

namespace vx {

// New metadata for the message; any JSON value, null included.
struct MessageMetadataChunk {
    static constexpr QLatin1StringView type{"message-metadata"};
    JSONValue messageMetadata;

    // Reads its members in field order from an object; "type" and unknown members are ignored.
    static MessageMetadataChunk decode(const Json& value);

    friend bool operator==(const MessageMetadataChunk&, const MessageMetadataChunk&) = default;
};

std::size_t hashValue(const MessageMetadataChunk& chunk);

} // namespace vx
