#pragma once

#include "chat-protocol/ProviderMetadata.h"
#include "platform/Json.h"

#include <QLatin1StringView>
#include <QString>

#include <cstddef>
#include <optional>

namespace vx {

// The start of a text part.
struct TextStartChunk {
    static constexpr QLatin1StringView type{"text-start"};
    QString id;
    std::optional<ProviderMetadata> providerMetadata;

    // Reads its members in field order from an object; "type" and unknown members are ignored.
    static TextStartChunk decode(const Json& value);

    friend bool operator==(const TextStartChunk&, const TextStartChunk&) = default;
};

std::size_t hashValue(const TextStartChunk& chunk);

} // namespace vx
