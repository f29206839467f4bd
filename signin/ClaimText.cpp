#include "signin/ClaimText.h"

#include <charconv>
#include <cmath>

namespace vx {

QString formatClaimSeconds(double seconds)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (std::isfinite(seconds) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text.append(QStringLiteral(".0"));
    return text;
}

} // namespace vx
