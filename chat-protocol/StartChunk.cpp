#include "chat-protocol/StartChunk.h"

#include "chat-protocol/Hasher.h"
#include "chat-protocol/JsonReader.h"

namespace vx {

StartChunk StartChunk::decode(const Json& value)
{
    const JsonReader reader(value);
    StartChunk chunk;
    chunk.messageId = reader.optionalString("messageId");
    chunk.messageMetadata = reader.optional<JSONValue>("messageMetadata");
    return chunk;
}

std::size_t hashValue(const StartChunk& chunk)
{
    Hasher hasher;
    hasher.add(chunk.messageId);
    hasher.add(chunk.messageMetadata);
    return hasher.result();
}

} // namespace vx
