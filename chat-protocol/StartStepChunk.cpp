#include "chat-protocol/StartStepChunk.h"

#include "chat-protocol/Hasher.h"

namespace vx {

std::size_t hashValue(const StartStepChunk&)
{
    return hashValue(std::string_view("start-step"));
}

} // namespace vx
