#pragma once

#include "chat-protocol/JSONValue.h"
#include "core/json/Json.h"

#include <QLatin1StringView>

#include <cstddef>
#include <optional>

namespace vx {

// The end of the message.
struct FinishChunk {
    static constexpr QLatin1StringView type{"finish"};
    std::optional<JSONValue> messageMetadata;

    // Reads its members in field order from an object; "type" and unknown members are ignored.
    static FinishChunk decode(const Json& value);

    friend bool operator==(const FinishChunk&, const FinishChunk&) = default;
};

std::size_t hashValue(const FinishChunk& chunk);

} // namespace vx
