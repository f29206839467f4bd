#include "signin/requests/OAuthParameters.h"

#include <QStringList>

namespace vx {

std::optional<QString> ensureOpenIDScope(const std::optional<QString>& scope)
{
    if (!scope)
        return std::nullopt;
    const QStringList words = scope->split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.contains(QStringLiteral("openid")))
        return scope;
    return QStringLiteral("openid ") + *scope;
}

} // namespace vx
