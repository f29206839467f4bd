#include "chat-protocol/SourceURLChunk.h"

#include "chat-protocol/Hasher.h"
#include "chat-protocol/JsonReader.h"

namespace vx {

SourceURLChunk SourceURLChunk::decode(const Json& value)
{
    const JsonReader reader(value);
    SourceURLChunk chunk;
    chunk.sourceId = reader.requiredString("sourceId");
    chunk.url = reader.requiredString("url");
    chunk.title = reader.optionalString("title");
    chunk.providerMetadata = reader.optional<ProviderMetadata>("providerMetadata");
    return chunk;
}

std::size_t hashValue(const SourceURLChunk& chunk)
{
    Hasher hasher;
    hasher.add(chunk.sourceId);
    hasher.add(chunk.url);
    hasher.add(chunk.title);
    hasher.add(chunk.providerMetadata);
    return hasher.result();
}

} // namespace vx
