#include "signin/IDTokenOrgIDValidator.h"

#include "signin/JWT.h"

namespace vx {

IDTokenOrgIDValidator::ValidationError::ValidationError(Code code, QString message, QString actual, QString expected)
    : PelorinError(std::move(message))
    , code_(code)
    , actual_(std::move(actual))
    , expected_(std::move(expected))
{
}

IDTokenOrgIDValidator::ValidationError IDTokenOrgIDValidator::ValidationError::missingOrgId()
{
    return ValidationError(Code::missingOrgId, QStringLiteral("Organization Id (org_id) claim must be a string present in the ID token"), {}, {});
}

IDTokenOrgIDValidator::ValidationError IDTokenOrgIDValidator::ValidationError::mismatchedOrgId(const QString& actual, const QString& expected)
{
    return ValidationError(Code::mismatchedOrgId,
                           QStringLiteral("Organization Id (org_id) claim value mismatch in the ID token; expected (%2), found (%1)").arg(actual, expected),
                           actual, expected);
}

IDTokenOrgIDValidator::IDTokenOrgIDValidator(QString expectedOrgID)
    : expectedOrgID_(std::move(expectedOrgID))
{
}

std::exception_ptr IDTokenOrgIDValidator::validate(const JWT& jwt) const
{
    const auto actual = jwt.stringClaim("org_id");
    if (!actual)
        return std::make_exception_ptr(ValidationError::missingOrgId());
    if (*actual != expectedOrgID_)
        return std::make_exception_ptr(ValidationError::mismatchedOrgId(*actual, expectedOrgID_));
    return nullptr;
}

} // namespace vx
