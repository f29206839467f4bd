#include "api/schemas/Conversation.h"

#include "api/schemas/SchemaCoding.h"

namespace vx::Components::Schemas {
namespace {

using Keys = Conversation::CodingKeys;
constexpr auto members = std::tuple{
    coding::member(Keys::id, &Conversation::id),
    coding::member(Keys::title, &Conversation::title),
    coding::member(Keys::lastActivity, &Conversation::lastActivity),
    coding::member(Keys::createdAt, &Conversation::createdAt),
};

} // namespace

Conversation Conversation::decode(const json::Decoder& decoder)
{
    return coding::decodeMembers(decoder, members);
}

Json Conversation::toJson() const
{
    return coding::encodeMembers(*this, members);
}

std::size_t hashValue(const Conversation& value)
{
    return coding::hashMembers(value, members);
}

} // namespace vx::Components::Schemas
