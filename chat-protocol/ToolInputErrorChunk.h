#pragma once

#include "chat-protocol/ProviderMetadata.h"
#include "core/json/Json.h"

#include <QLatin1StringView>
#include <QString>

#include <cstddef>
#include <optional>

namespace vx {

// A tool call whose input could not be produced.
struct ToolInputErrorChunk {
    static constexpr QLatin1StringView type{"tool-input-error"};
    QString toolCallId;
    QString toolName;
    std::optional<bool> providerExecuted;
    std::optional<ProviderMetadata> providerMetadata;
    std::optional<bool> dynamic;
    QString errorText;

    // Reads its members in field order from an object; "type" and unknown members are ignored.
    static ToolInputErrorChunk decode(const Json& value);

    friend bool operator==(const ToolInputErrorChunk&, const ToolInputErrorChunk&) = default;
};

std::size_t hashValue(const ToolInputErrorChunk& chunk);

} // namespace vx
