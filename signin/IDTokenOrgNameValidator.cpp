#include "signin/IDTokenOrgNameValidator.h"

#include "signin/JWT.h"

namespace vx {

IDTokenOrgNameValidator::ValidationError IDTokenOrgNameValidator::ValidationError::missingOrgName()
{
    return ValidationError(Code::missingOrgName, QStringLiteral("Organization Name (org_name) claim must be a string present in the ID token"));
}

IDTokenOrgNameValidator::ValidationError IDTokenOrgNameValidator::ValidationError::mismatchedOrgName(const QString& actual, const QString& expected)
{
    return ValidationError(Code::mismatchedOrgName,
                           QStringLiteral("Organization Name (org_name) claim value mismatch in the ID token; expected (%2), found (%1)").arg(actual, expected),
                           actual, expected);
}

std::exception_ptr IDTokenOrgNameValidator::validate(const JWT& jwt) const
{
    return checkClaimValue(jwt.stringClaim("org_name"), expectedOrgName_.toLower(), expectedOrgName_,
                           ValidationError::missingOrgName, ValidationError::mismatchedOrgName);
}

} // namespace vx
