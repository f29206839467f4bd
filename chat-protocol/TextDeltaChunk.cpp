#include "chat-protocol/TextDeltaChunk.h"

#include "chat-protocol/Hasher.h"
#include "chat-protocol/JsonReader.h"

namespace vx {

TextDeltaChunk TextDeltaChunk::decode(const Json& value)
{
    const JsonReader reader(value);
    TextDeltaChunk chunk;
    chunk.delta = reader.requiredString("delta");
    chunk.id = reader.requiredString("id");
    chunk.providerMetadata = reader.optional<ProviderMetadata>("providerMetadata");
    return chunk;
}

std::size_t hashValue(const TextDeltaChunk& chunk)
{
    Hasher hasher;
    hasher.add(chunk.delta);
    hasher.add(chunk.id);
    hasher.add(chunk.providerMetadata);
    return hasher.result();
}

} // namespace vx
