#include "chat-protocol/StepStartPart.h"

#include "chat-protocol/Hasher.h"
#include "chat-protocol/JsonWriter.h"

namespace vx {

Json StepStartPart::encode() const
{
    return JsonWriter().add("type", type).take();
}

std::size_t hashValue(const StepStartPart&)
{
    return hashValue(std::string_view("step-start"));
}

} // namespace vx
