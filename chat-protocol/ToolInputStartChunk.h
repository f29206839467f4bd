#pragma once

#include "core/json/Json.h"

#include <QLatin1StringView>
#include <QString>

#include <cstddef>
#include <optional>

namespace vx {

// A tool call whose input starts to arrive.
struct ToolInputStartChunk {
    static constexpr QLatin1StringView type{"tool-input-start"};
    QString toolCallId;
    QString toolName;
    std::optional<bool> providerExecuted;
    std::optional<bool> dynamic;

    // Reads its members in field order from an object; "type" and unknown members are ignored.
    static ToolInputStartChunk decode(const Json& value);

    friend bool operator==(const ToolInputStartChunk&, const ToolInputStartChunk&) = default;
};

std::size_t hashValue(const ToolInputStartChunk& chunk);

} // namespace vx
