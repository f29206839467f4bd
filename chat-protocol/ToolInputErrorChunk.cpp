#include "chat-protocol/ToolInputErrorChunk.h"

#include "chat-protocol/Hasher.h"
#include "chat-protocol/JsonReader.h"

namespace vx {

ToolInputErrorChunk ToolInputErrorChunk::decode(const Json& value)
{
    const JsonReader reader(value);
    ToolInputErrorChunk chunk;
    chunk.toolCallId = reader.requiredString("toolCallId");
    chunk.toolName = reader.requiredString("toolName");
    chunk.providerExecuted = reader.optionalBool("providerExecuted");
    chunk.providerMetadata = reader.optional<ProviderMetadata>("providerMetadata");
    chunk.dynamic = reader.optionalBool("dynamic");
    chunk.errorText = reader.requiredString("errorText");
    return chunk;
}

std::size_t hashValue(const ToolInputErrorChunk& chunk)
{
    Hasher hasher;
    hasher.add(chunk.toolCallId);
    hasher.add(chunk.toolName);
    hasher.add(chunk.providerExecuted);
    hasher.add(chunk.providerMetadata);
    hasher.add(chunk.dynamic);
    hasher.add(chunk.errorText);
    return hasher.result();
}

} // namespace vx
