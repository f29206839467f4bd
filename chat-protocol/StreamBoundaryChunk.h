#pragma once

#include "chat-protocol/Hasher.h"
#include "chat-protocol/JsonReader.h"
#include "chat-protocol/ProviderMetadata.h"
#include "core/json/Json.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <utility>

namespace vx {

// The record shared by the chunks that open and close a text or reasoning part: the part's id
// and the provider's metadata. Chunk is the concrete chunk, which names its "type".
template <typename Chunk>
struct StreamBoundaryChunk {
    QString id;
    std::optional<ProviderMetadata> providerMetadata;

    StreamBoundaryChunk() = default;
    StreamBoundaryChunk(QString id, std::optional<ProviderMetadata> providerMetadata)
        : id(std::move(id))
        , providerMetadata(std::move(providerMetadata))
    {
    }

    // Reads its members in field order from an object; "type" and unknown members are ignored.
    static Chunk decode(const Json& value)
    {
        const JsonReader reader(value);
        Chunk chunk;
        chunk.id = reader.requiredString("id");
        chunk.providerMetadata = reader.optional<ProviderMetadata>("providerMetadata");
        return chunk;
    }

    friend bool operator==(const StreamBoundaryChunk&, const StreamBoundaryChunk&) = default;
};

template <typename Chunk>
std::size_t hashValue(const StreamBoundaryChunk<Chunk>& chunk)
{
    Hasher hasher;
    hasher.add(chunk.id);
    hasher.add(chunk.providerMetadata);
    return hasher.result();
}

} // namespace vx
