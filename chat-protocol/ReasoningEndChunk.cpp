#include "chat-protocol/ReasoningEndChunk.h"

#include "chat-protocol/Hasher.h"
#include "chat-protocol/JsonReader.h"

namespace vx {

ReasoningEndChunk ReasoningEndChunk::decode(const Json& value)
{
    const JsonReader reader(value);
    ReasoningEndChunk chunk;
    chunk.id = reader.requiredString("id");
    chunk.providerMetadata = reader.optional<ProviderMetadata>("providerMetadata");
    return chunk;
}

std::size_t hashValue(const ReasoningEndChunk& chunk)
{
    Hasher hasher;
    hasher.add(chunk.id);
    hasher.add(chunk.providerMetadata);
    return hasher.result();
}

} // namespace vx
