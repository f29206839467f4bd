#include "chat-protocol/ReasoningDeltaChunk.h"

#include "chat-protocol/Hasher.h"
#include "chat-protocol/JsonReader.h"

namespace vx {

ReasoningDeltaChunk ReasoningDeltaChunk::decode(const Json& value)
{
    const JsonReader reader(value);
    ReasoningDeltaChunk chunk;
    chunk.id = reader.requiredString("id");
    chunk.delta = reader.requiredString("delta");
    chunk.providerMetadata = reader.optional<ProviderMetadata>("providerMetadata");
    return chunk;
}

std::size_t hashValue(const ReasoningDeltaChunk& chunk)
{
    Hasher hasher;
    hasher.add(chunk.id);
    hasher.add(chunk.delta);
    hasher.add(chunk.providerMetadata);
    return hasher.result();
}

} // namespace vx
