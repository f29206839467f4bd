#include "api/schemas/Conversation.h"

#include "platform/http/Hasher.h"

namespace vx::Components::Schemas {

Conversation Conversation::decode(const http::Decoder& decoder)
{
    const http::ObjectDecoder object = decoder.object();
    Conversation value;
    value.id = object.required<QString>(CodingKeys::id);
    value.title = object.optional<QString>(CodingKeys::title);
    value.lastActivity = object.optional<TimePoint>(CodingKeys::lastActivity);
    value.createdAt = object.required<TimePoint>(CodingKeys::createdAt);
    return value;
}

Json Conversation::toJSON() const
{
    Json json = Json::object();
    http::encodeMember(json, CodingKeys::id, id);
    http::encodeMember(json, CodingKeys::title, title);
    http::encodeMember(json, CodingKeys::lastActivity, lastActivity);
    http::encodeMember(json, CodingKeys::createdAt, createdAt);
    return json;
}

std::size_t hashValue(const Conversation& value)
{
    http::Hasher hasher;
    hasher.combine(value.id);
    hasher.combine(value.title);
    hasher.combine(value.lastActivity);
    hasher.combine(value.createdAt);
    return hasher.finalize();
}

} // namespace vx::Components::Schemas
