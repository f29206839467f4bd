#include "chat-protocol/FinishChunk.h"

#include "chat-protocol/Hasher.h"
#include "chat-protocol/JsonReader.h"

namespace vx {

FinishChunk FinishChunk::decode(const Json& value)
{
    const JsonReader reader(value);
    FinishChunk chunk;
    chunk.messageMetadata = reader.optional<JSONValue>("messageMetadata");
    return chunk;
}

std::size_t hashValue(const FinishChunk& chunk)
{
    Hasher hasher;
    hasher.add(chunk.messageMetadata);
    return hasher.result();
}

} // namespace vx
