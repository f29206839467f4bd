#include "api/schemas/Conversation.h"

#include "api/schemas/SchemaCoding.h"

namespace vx::Components::Schemas {
namespace {

using ConversationKeys = Conversation::CodingKeys;
constexpr auto members = std::tuple{
    coding::member(ConversationKeys::id, &Conversation::id),
    coding::member(ConversationKeys::title, &Conversation::title),
    coding::member(ConversationKeys::lastActivity, &Conversation::lastActivity),
    coding::member(ConversationKeys::createdAt, &Conversation::createdAt),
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
