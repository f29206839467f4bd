#pragma once

#include "chat-protocol/ProviderMetadata.h"
#include "core/json/Json.h"

#include <QLatin1StringView>
#include <QString>

#include <cstddef>
#include <optional>

namespace vx {

// A source, given by its URL, that the answer refers to. The URL is kept as text.
struct SourceURLPart {
    static constexpr QLatin1StringView type{"source-url"};
    QString sourceId;
    QString url;
    std::optional<QString> title;
    std::optional<ProviderMetadata> providerMetadata;

    SourceURLPart(QString sourceId, QString url, std::optional<QString> title,
                  std::optional<ProviderMetadata> providerMetadata)
        : sourceId(std::move(sourceId))
        , url(std::move(url))
        , title(std::move(title))
        , providerMetadata(std::move(providerMetadata))
    {
    }

    static SourceURLPart decode(const Json& value);
    Json encode() const;

    friend bool operator==(const SourceURLPart&, const SourceURLPart&) = default;
};

std::size_t hashValue(const SourceURLPart& part);

} // namespace vx
