#pragma once

#include "chat-protocol/ProviderMetadata.h"
#include "core/json/Json.h"

#include <QLatin1StringView>
#include <QString>

#include <cstddef>
#include <optional>

namespace vx {

// A file, by URL. Its media type is under "mediatype", all lower case.
struct FileChunk {
    static constexpr QLatin1StringView type{"file"};
    QString url;
    QString mediatype;
    std::optional<ProviderMetadata> providerMetadata;

    // Reads its members in field order from an object; "type" and unknown members are ignored.
    static FileChunk decode(const Json& value);

    friend bool operator==(const FileChunk&, const FileChunk&) = default;
};

std::size_t hashValue(const FileChunk& chunk);

} // namespace vx
