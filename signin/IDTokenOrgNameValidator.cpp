#include "signin/IDTokenOrgNameValidator.h"

#include "signin/JWT.h"

namespace vx {

IDTokenOrgNameValidator::ValidationError::ValidationError(Code code, QString message, QString actual, QString expected)
    : PelorinError(std::move(message))
    , code_(code)
    , actual_(std::move(actual))
    , expected_(std::move(expected))
{
}

IDTokenOrgNameValidator::ValidationError IDTokenOrgNameValidator::ValidationError::missingOrgName()
{
    return ValidationError(Code::missingOrgName, QStringLiteral("Organization Name (org_name) claim must be a string present in the ID token"), {}, {});
}

IDTokenOrgNameValidator::ValidationError IDTokenOrgNameValidator::ValidationError::mismatchedOrgName(const QString& actual, const QString& expected)
{
    return ValidationError(Code::mismatchedOrgName,
                           QStringLiteral("Organization Name (org_name) claim value mismatch in the ID token; expected (%2), found (%1)").arg(actual, expected),
                           actual, expected);
}

IDTokenOrgNameValidator::IDTokenOrgNameValidator(QString expectedOrgName)
    : expectedOrgName_(std::move(expectedOrgName))
{
}

std::exception_ptr IDTokenOrgNameValidator::validate(const JWT& jwt) const
{
    const auto actual = jwt.stringClaim("org_name");
    if (!actual)
        return std::make_exception_ptr(ValidationError::missingOrgName());
    if (*actual != expectedOrgName_.toLower())
        return std::make_exception_ptr(ValidationError::mismatchedOrgName(*actual, expectedOrgName_));
    return nullptr;
}

} // namespace vx
