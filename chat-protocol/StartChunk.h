#pragma once

#include "chat-protocol/JSONValue.h"
#include "core/json/Json.h"

#include <QLatin1StringView>
#include <QString>

#include <cstddef>
#include <optional>

namespace vx {

// The start of the message, with its identifier and metadata.
struct StartChunk {
    static constexpr QLatin1StringView type{"start"};
    std::optional<QString> messageId;
    std::optional<JSONValue> messageMetadata;

    // Reads its members in field order from an object; "type" and unknown members are ignored.
    static StartChunk decode(const Json& value);

    friend bool operator==(const StartChunk&, const StartChunk&) = default;
};

std::size_t hashValue(const StartChunk& chunk);

} // namespace vx
