#include "chat-protocol/ChatMessageRole.h"

#include "chat-protocol/Hasher.h"

namespace vx {

QLatin1StringView rawValue(ChatMessageRole role) noexcept
{
    switch (role) {
    case ChatMessageRole::system: return QLatin1StringView("system");
    case ChatMessageRole::user: return QLatin1StringView("user");
    case ChatMessageRole::assistant: return QLatin1StringView("assistant");
    }
    return {};
}

std::optional<ChatMessageRole> chatMessageRoleFromRawValue(QStringView raw) noexcept
{
    for (auto role : {ChatMessageRole::system, ChatMessageRole::user, ChatMessageRole::assistant}) {
        if (raw == rawValue(role))
            return role;
    }
    return std::nullopt;
}

std::size_t hashValue(ChatMessageRole role) noexcept
{
    const auto raw = rawValue(role);
    return hashValue(std::string_view(raw.data(), std::size_t(raw.size())));
}

} // namespace vx
