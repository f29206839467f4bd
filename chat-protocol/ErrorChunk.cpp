#include "chat-protocol/ErrorChunk.h"

#include "chat-protocol/Hasher.h"
#include "chat-protocol/JsonReader.h"

namespace vx {

ErrorChunk ErrorChunk::decode(const Json& value)
{
    const JsonReader reader(value);
    ErrorChunk chunk;
    chunk.errorText = reader.requiredString("errorText");
    return chunk;
}

std::size_t hashValue(const ErrorChunk& chunk)
{
    Hasher hasher;
    hasher.add(chunk.errorText);
    return hasher.result();
}

} // namespace vx
