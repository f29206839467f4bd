#pragma once

#include "chat-protocol/ProviderMetadata.h"
#include "core/json/Json.h"

#include <QLatin1StringView>
#include <QString>

#include <cstddef>
#include <optional>

namespace vx {

// A file attached to a message, by URL (kept as text).
struct FilePart {
    static constexpr QLatin1StringView type{"file"};
    QString mediaType;
    std::optional<QString> filename;
    QString url;
    std::optional<ProviderMetadata> providerMetadata;

    FilePart(QString mediaType, std::optional<QString> filename, QString url,
             std::optional<ProviderMetadata> providerMetadata)
        : mediaType(std::move(mediaType))
        , filename(std::move(filename))
        , url(std::move(url))
        , providerMetadata(std::move(providerMetadata))
    {
    }

    static FilePart decode(const Json& value);
    Json encode() const;

    friend bool operator==(const FilePart&, const FilePart&) = default;
};

std::size_t hashValue(const FilePart& part);

} // namespace vx
