#include "chat-protocol/FinishStepChunk.h"

#include "chat-protocol/Hasher.h"

namespace vx {

std::size_t hashValue(const FinishStepChunk&)
{
    return hashValue(std::string_view("finish-step"));
}

} // namespace vx
