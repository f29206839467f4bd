#pragma once

#include "chat-protocol/ProviderMetadata.h"
#include "platform/Json.h"

#include <QLatin1StringView>
#include <QString>

#include <cstddef>
#include <optional>

namespace vx {

// The end of a text part.
struct TextEndChunk {
    static constexpr QLatin1StringView type{"text-end"};
    QString id;
    std::optional<ProviderMetadata> providerMetadata;

    // Reads its members in field order from an object; "type" and unknown members are ignored.
    static TextEndChunk decode(const Json& value);

    friend bool operator==(const TextEndChunk&, const TextEndChunk&) = default;
};

std::size_t hashValue(const TextEndChunk& chunk);

} // namespace vx
