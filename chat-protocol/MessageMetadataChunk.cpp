#include "chat-protocol/MessageMetadataChunk.h"

#include "chat-protocol/Hasher.h"
#include "chat-protocol/JsonReader.h"

namespace vx {

MessageMetadataChunk MessageMetadataChunk::decode(const Json& value)
{
    const JsonReader reader(value);
    MessageMetadataChunk chunk;
    chunk.messageMetadata = reader.requiredAllowingNull<JSONValue>("messageMetadata");
    return chunk;
}

std::size_t hashValue(const MessageMetadataChunk& chunk)
{
    Hasher hasher;
    hasher.add(chunk.messageMetadata);
    return hasher.result();
}

} // namespace vx
