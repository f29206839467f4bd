#include "signin/IDTokenAzpValidator.h"

#include "signin/JWT.h"

namespace vx {

IDTokenAzpValidator::ValidationError IDTokenAzpValidator::ValidationError::missingAzp()
{
    return ValidationError(Code::missingAzp, QStringLiteral("Authorized Party (azp) claim must be a string present in the ID token when Audience (aud) claim has multiple values"));
}

IDTokenAzpValidator::ValidationError IDTokenAzpValidator::ValidationError::mismatchedAzp(const QString& actual, const QString& expected)
{
    return ValidationError(Code::mismatchedAzp,
                           QStringLiteral("Authorized Party (azp) claim mismatch in the ID token; expected (%2), found (%1)").arg(actual, expected),
                           actual, expected);
}

std::exception_ptr IDTokenAzpValidator::validate(const JWT& jwt) const
{
    return checkClaimValue(jwt.stringClaim("azp"), expectedAzp_,
                           ValidationError::missingAzp, ValidationError::mismatchedAzp);
}

} // namespace vx
