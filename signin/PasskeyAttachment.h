#pragma once

#include <QString>

#include <optional>

namespace vx {

// Where a passkey's authenticator lives.
enum class PasskeyAttachment { platform, crossPlatform, other };

// "platform" or "cross-platform"; nothing for any other attachment.
std::optional<QString> attachmentText(PasskeyAttachment attachment);

} // namespace vx
