#pragma once

#include "chat-protocol/ProviderMetadata.h"
#include "core/json/Json.h"

#include <QLatin1StringView>
#include <QString>

#include <cstddef>
#include <optional>

namespace vx {

// A source given by its URL, kept as text.
struct SourceURLChunk {
    static constexpr QLatin1StringView type{"source-url"};
    QString sourceId;
    QString url;
    std::optional<QString> title;
    std::optional<ProviderMetadata> providerMetadata;

    // Reads its members in field order from an object; "type" and unknown members are ignored.
    static SourceURLChunk decode(const Json& value);

    friend bool operator==(const SourceURLChunk&, const SourceURLChunk&) = default;
};

std::size_t hashValue(const SourceURLChunk& chunk);

} // namespace vx
