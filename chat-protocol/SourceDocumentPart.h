#pragma once

#include "chat-protocol/ProviderMetadata.h"
#include "core/json/Json.h"

#include <QLatin1StringView>
#include <QString>

#include <cstddef>
#include <optional>

namespace vx {

// A source document that the answer refers to.
struct SourceDocumentPart {
    static constexpr QLatin1StringView type{"source-document"};
    QString sourceId;
    QString mediaType;
    QString title;
    std::optional<QString> filename;
    std::optional<ProviderMetadata> providerMetadata;

    SourceDocumentPart(QString sourceId, QString mediaType, QString title, std::optional<QString> filename,
                       std::optional<ProviderMetadata> providerMetadata)
        : sourceId(std::move(sourceId))
        , mediaType(std::move(mediaType))
        , title(std::move(title))
        , filename(std::move(filename))
        , providerMetadata(std::move(providerMetadata))
    {
    }

    static SourceDocumentPart decode(const Json& value);
    Json encode() const;

    friend bool operator==(const SourceDocumentPart&, const SourceDocumentPart&) = default;
};

std::size_t hashValue(const SourceDocumentPart& part);

} // namespace vx
