#include "chat-protocol/AbortChunk.h"

#include "chat-protocol/Hasher.h"

namespace vx {

std::size_t hashValue(const AbortChunk&)
{
    return hashValue(std::string_view("abort"));
}

} // namespace vx
