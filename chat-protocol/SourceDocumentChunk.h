#pragma once

#include "chat-protocol/ProviderMetadata.h"
#include "core/json/Json.h"

#include <QLatin1StringView>
#include <QString>

#include <cstddef>
#include <optional>

namespace vx {

// A source document. Its media type is under "mediatype", all lower case.
struct SourceDocumentChunk {
    static constexpr QLatin1StringView type{"source-document"};
    QString sourceId;
    QString mediatype;
    QString title;
    std::optional<QString> filename;
    std::optional<ProviderMetadata> providerMetadata;

    // Reads its members in field order from an object; "type" and unknown members are ignored.
    static SourceDocumentChunk decode(const Json& value);

    friend bool operator==(const SourceDocumentChunk&, const SourceDocumentChunk&) = default;
};

std::size_t hashValue(const SourceDocumentChunk& chunk);

} // namespace vx
