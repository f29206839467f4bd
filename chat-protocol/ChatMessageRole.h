#pragma once

#include <QLatin1StringView>
#include <QStringView>

#include <cstddef>
#include <optional>

namespace vx {

// Who speaks in a message. The raw values are the JSON form.
enum class ChatMessageRole { system, user, assistant };

QLatin1StringView rawValue(ChatMessageRole role) noexcept;
std::optional<ChatMessageRole> chatMessageRoleFromRawValue(QStringView raw) noexcept;
std::size_t hashValue(ChatMessageRole role) noexcept;

} // namespace vx
