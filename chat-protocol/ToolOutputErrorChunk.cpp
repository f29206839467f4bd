#include "chat-protocol/ToolOutputErrorChunk.h"

#include "chat-protocol/Hasher.h"
#include "chat-protocol/JsonReader.h"

namespace vx {

ToolOutputErrorChunk ToolOutputErrorChunk::decode(const Json& value)
{
    const JsonReader reader(value);
    ToolOutputErrorChunk chunk;
    chunk.toolCallId = reader.requiredString("toolCallId");
    chunk.errorText = reader.requiredString("errorText");
    chunk.providerExecuted = reader.optionalBool("providerExecuted");
    chunk.dynamic = reader.optionalBool("dynamic");
    return chunk;
}

std::size_t hashValue(const ToolOutputErrorChunk& chunk)
{
    Hasher hasher;
    hasher.add(chunk.toolCallId);
    hasher.add(chunk.errorText);
    hasher.add(chunk.providerExecuted);
    hasher.add(chunk.dynamic);
    return hasher.result();
}

} // namespace vx
