#include "signin/PasskeyAttachment.h"

namespace vx {

std::optional<QString> attachmentText(PasskeyAttachment attachment)
{
    switch (attachment) {
    case PasskeyAttachment::platform: return QStringLiteral("platform");
    case PasskeyAttachment::crossPlatform: return QStringLiteral("cross-platform");
    case PasskeyAttachment::other: break;
    }
    return std::nullopt;
}

} // namespace vx
