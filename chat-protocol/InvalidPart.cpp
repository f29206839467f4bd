#include "chat-protocol/InvalidPart.h"

#include "chat-protocol/Hasher.h"
#include "chat-protocol/JsonReader.h"
#include "chat-protocol/JsonWriter.h"

namespace vx {

InvalidPart InvalidPart::decode(const Json& value)
{
    return InvalidPart(JsonReader(value).requiredString("decodingError"));
}

Json InvalidPart::encode() const
{
    return JsonWriter().add("decodingError", decodingError).take();
}

std::size_t hashValue(const InvalidPart& part)
{
    return hashValue(part.decodingError);
}

} // namespace vx
