#include "signin/IDTokenIssValidator.h"

#include "signin/JWT.h"

namespace vx {

IDTokenIssValidator::ValidationError IDTokenIssValidator::ValidationError::missingIss()
{
    return ValidationError(Code::missingIss, QStringLiteral("Issuer (iss) claim must be a string present in the ID token"));
}

IDTokenIssValidator::ValidationError IDTokenIssValidator::ValidationError::mismatchedIss(const QString& actual, const QString& expected)
{
    return ValidationError(Code::mismatchedIss,
                           QStringLiteral("Issuer (iss) claim mismatch in the ID token, expected (%2), found (%1)").arg(actual, expected),
                           actual, expected);
}

std::exception_ptr IDTokenIssValidator::validate(const JWT& jwt) const
{
    return checkClaimValue(jwt.stringClaim("iss"), expectedIss_,
                           ValidationError::missingIss, ValidationError::mismatchedIss);
}

} // namespace vx
