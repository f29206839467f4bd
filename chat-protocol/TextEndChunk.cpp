#include "chat-protocol/TextEndChunk.h"

#include "chat-protocol/Hasher.h"
#include "chat-protocol/JsonReader.h"

namespace vx {

TextEndChunk TextEndChunk::decode(const Json& value)
{
    const JsonReader reader(value);
    TextEndChunk chunk;
    chunk.id = reader.requiredString("id");
    chunk.providerMetadata = reader.optional<ProviderMetadata>("providerMetadata");
    return chunk;
}

std::size_t hashValue(const TextEndChunk& chunk)
{
    Hasher hasher;
    hasher.add(chunk.id);
    hasher.add(chunk.providerMetadata);
    return hasher.result();
}

} // namespace vx
