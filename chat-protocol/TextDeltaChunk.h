#pragma once

#include "chat-protocol/ProviderMetadata.h"
#include "core/json/Json.h"

#include <QLatin1StringView>
#include <QString>

#include <cstddef>
#include <optional>

namespace vx {

// A piece of a text part's text.
struct TextDeltaChunk {
    static constexpr QLatin1StringView type{"text-delta"};
    QString delta;
    QString id;
    std::optional<ProviderMetadata> providerMetadata;

    // Reads its members in field order from an object; "type" and unknown members are ignored.
    static TextDeltaChunk decode(const Json& value);

    friend bool operator==(const TextDeltaChunk&, const TextDeltaChunk&) = default;
};

std::size_t hashValue(const TextDeltaChunk& chunk);

} // namespace vx
