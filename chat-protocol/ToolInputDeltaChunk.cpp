#include "chat-protocol/ToolInputDeltaChunk.h"

#include "chat-protocol/Hasher.h"
#include "chat-protocol/JsonReader.h"

namespace vx {

ToolInputDeltaChunk ToolInputDeltaChunk::decode(const Json& value)
{
    const JsonReader reader(value);
    ToolInputDeltaChunk chunk;
    chunk.toolCallId = reader.requiredString("toolCallId");
    chunk.inputTextDelta = reader.requiredString("inputTextDelta");
    return chunk;
}

std::size_t hashValue(const ToolInputDeltaChunk& chunk)
{
    Hasher hasher;
    hasher.add(chunk.toolCallId);
    hasher.add(chunk.inputTextDelta);
    return hasher.result();
}

} // namespace vx
