#pragma once

#include "chat-protocol/ProviderMetadata.h"
#include "platform/Json.h"

#include <QLatin1StringView>
#include <QString>

#include <cstddef>
#include <optional>

namespace vx {

// The start of a reasoning part.
struct ReasoningStartChunk {
    static constexpr QLatin1StringView type{"reasoning-start"};
    QString id;
    std::optional<ProviderMetadata> providerMetadata;

    // Reads its members in field order from an object; "type" and unknown members are ignored.
    static ReasoningStartChunk decode(const Json& value);

    friend bool operator==(const ReasoningStartChunk&, const ReasoningStartChunk&) = default;
};

std::size_t hashValue(const ReasoningStartChunk& chunk);

} // namespace vx
