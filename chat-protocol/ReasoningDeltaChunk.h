#pragma once

#include "chat-protocol/ProviderMetadata.h"
#include "core/json/Json.h"

#include <QLatin1StringView>
#include <QString>

#include <cstddef>
#include <optional>

namespace vx {

// A piece of a reasoning part's text.
struct ReasoningDeltaChunk {
    static constexpr QLatin1StringView type{"reasoning-delta"};
    QString id;
    QString delta;
    std::optional<ProviderMetadata> providerMetadata;

    // Reads its members in field order from an object; "type" and unknown members are ignored.
    static ReasoningDeltaChunk decode(const Json& value);

    friend bool operator==(const ReasoningDeltaChunk&, const ReasoningDeltaChunk&) = default;
};

std::size_t hashValue(const ReasoningDeltaChunk& chunk);

} // namespace vx
