#include "chat-protocol/ToolInputStartChunk.h"

#include "chat-protocol/Hasher.h"
#include "chat-protocol/JsonReader.h"

namespace vx {

ToolInputStartChunk ToolInputStartChunk::decode(const Json& value)
{
    const JsonReader reader(value);
    ToolInputStartChunk chunk;
    chunk.toolCallId = reader.requiredString("toolCallId");
    chunk.toolName = reader.requiredString("toolName");
    chunk.providerExecuted = reader.optionalBool("providerExecuted");
    chunk.dynamic = reader.optionalBool("dynamic");
    return chunk;
}

std::size_t hashValue(const ToolInputStartChunk& chunk)
{
    Hasher hasher;
    hasher.add(chunk.toolCallId);
    hasher.add(chunk.toolName);
    hasher.add(chunk.providerExecuted);
    hasher.add(chunk.dynamic);
    return hasher.result();
}

} // namespace vx
