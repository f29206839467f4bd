#include "signin/IDTokenOrgIDValidator.h"

#include "signin/JWT.h"

namespace vx {

IDTokenOrgIDValidator::ValidationError IDTokenOrgIDValidator::ValidationError::missingOrgId()
{
    return ValidationError(Code::missingOrgId, QStringLiteral("Organization Id (org_id) claim must be a string present in the ID token"));
}

IDTokenOrgIDValidator::ValidationError IDTokenOrgIDValidator::ValidationError::mismatchedOrgId(const QString& actual, const QString& expected)
{
    return ValidationError(Code::mismatchedOrgId,
                           QStringLiteral("Organization Id (org_id) claim value mismatch in the ID token; expected (%2), found (%1)").arg(actual, expected),
                           actual, expected);
}

std::exception_ptr IDTokenOrgIDValidator::validate(const JWT& jwt) const
{
    return checkClaimValue(jwt.stringClaim("org_id"), expectedOrgID_,
                           ValidationError::missingOrgId, ValidationError::mismatchedOrgId);
}

} // namespace vx
