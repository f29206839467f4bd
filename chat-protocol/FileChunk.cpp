#include "chat-protocol/FileChunk.h"

#include "chat-protocol/Hasher.h"
#include "chat-protocol/JsonReader.h"

namespace vx {

FileChunk FileChunk::decode(const Json& value)
{
    const JsonReader reader(value);
    FileChunk chunk;
    chunk.url = reader.requiredString("url");
    chunk.mediatype = reader.requiredString("mediatype");
    chunk.providerMetadata = reader.optional<ProviderMetadata>("providerMetadata");
    return chunk;
}

std::size_t hashValue(const FileChunk& chunk)
{
    Hasher hasher;
    hasher.add(chunk.url);
    hasher.add(chunk.mediatype);
    hasher.add(chunk.providerMetadata);
    return hasher.result();
}

} // namespace vx
