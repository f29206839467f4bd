#include "signin/PasswordlessType.h"

namespace vx {

QString rawValue(PasswordlessType type)
{
    switch (type) {
    case PasswordlessType::code: return QStringLiteral("code");
    case PasswordlessType::webLink: return QStringLiteral("link");
    case PasswordlessType::iOSLink: return QStringLiteral("link_ios");
    case PasswordlessType::androidLink: return QStringLiteral("link_android");
    }
    return {};
}

std::optional<PasswordlessType> passwordlessTypeFromRawValue(const QString& text)
{
    for (auto type : {PasswordlessType::code, PasswordlessType::webLink, PasswordlessType::iOSLink,
                      PasswordlessType::androidLink}) {
        if (rawValue(type) == text)
            return type;
    }
    return std::nullopt;
}

} // namespace vx
