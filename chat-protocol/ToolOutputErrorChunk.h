#pragma once

#include "core/json/Json.h"

#include <QLatin1StringView>
#include <QString>

#include <cstddef>
#include <optional>

namespace vx {

// A tool call that failed.
struct ToolOutputErrorChunk {
    static constexpr QLatin1StringView type{"tool-output-error"};
    QString toolCallId;
    QString errorText;
    std::optional<bool> providerExecuted;
    std::optional<bool> dynamic;

    // Reads its members in field order from an object; "type" and unknown members are ignored.
    static ToolOutputErrorChunk decode(const Json& value);

    friend bool operator==(const ToolOutputErrorChunk&, const ToolOutputErrorChunk&) = default;
};

std::size_t hashValue(const ToolOutputErrorChunk& chunk);

} // namespace vx
