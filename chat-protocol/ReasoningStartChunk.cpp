#include "chat-protocol/ReasoningStartChunk.h"

#include "chat-protocol/Hasher.h"
#include "chat-protocol/JsonReader.h"

namespace vx {

ReasoningStartChunk ReasoningStartChunk::decode(const Json& value)
{
    const JsonReader reader(value);
    ReasoningStartChunk chunk;
    chunk.id = reader.requiredString("id");
    chunk.providerMetadata = reader.optional<ProviderMetadata>("providerMetadata");
    return chunk;
}

std::size_t hashValue(const ReasoningStartChunk& chunk)
{
    Hasher hasher;
    hasher.add(chunk.id);
    hasher.add(chunk.providerMetadata);
    return hasher.result();
}

} // namespace vx
