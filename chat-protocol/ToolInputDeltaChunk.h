#pragma once

#include "core/json/Json.h"

#include <QLatin1StringView>
#include <QString>

#include <cstddef>

namespace vx {

// A piece of a tool call's input text.
struct ToolInputDeltaChunk {
    static constexpr QLatin1StringView type{"tool-input-delta"};
    QString toolCallId;
    QString inputTextDelta;

    // Reads its members in field order from an object; "type" and unknown members are ignored.
    static ToolInputDeltaChunk decode(const Json& value);

    friend bool operator==(const ToolInputDeltaChunk&, const ToolInputDeltaChunk&) = default;
};

std::size_t hashValue(const ToolInputDeltaChunk& chunk);

} // namespace vx
