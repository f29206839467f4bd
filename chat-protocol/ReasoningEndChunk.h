#pragma once

#include "chat-protocol/ProviderMetadata.h"
#include "platform/Json.h"

#include <QLatin1StringView>
#include <QString>

#include <cstddef>
#include <optional>

namespace vx {

// The end of a reasoning part.
struct ReasoningEndChunk {
    static constexpr QLatin1StringView type{"reasoning-end"};
    QString id;
    std::optional<ProviderMetadata> providerMetadata;

    // Reads its members in field order from an object; "type" and unknown members are ignored.
    static ReasoningEndChunk decode(const Json& value);

    friend bool operator==(const ReasoningEndChunk&, const ReasoningEndChunk&) = default;
};

std::size_t hashValue(const ReasoningEndChunk& chunk);

} // namespace vx
