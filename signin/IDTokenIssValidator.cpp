#include "signin/IDTokenIssValidator.h"

#include "signin/JWT.h"

namespace vx {

IDTokenIssValidator::ValidationError::ValidationError(Code code, QString message, QString actual, QString expected)
    : PelorinError(std::move(message))
    , code_(code)
    , actual_(std::move(actual))
    , expected_(std::move(expected))
{
}

IDTokenIssValidator::ValidationError IDTokenIssValidator::ValidationError::missingIss()
{
    return ValidationError(Code::missingIss, QStringLiteral("Issuer (iss) claim must be a string present in the ID token"), {}, {});
}

IDTokenIssValidator::ValidationError IDTokenIssValidator::ValidationError::mismatchedIss(const QString& actual, const QString& expected)
{
    return ValidationError(Code::mismatchedIss,
                           QStringLiteral("Issuer (iss) claim mismatch in the ID token, expected (%2), found (%1)").arg(actual, expected),
                           actual, expected);
}

IDTokenIssValidator::IDTokenIssValidator(QString expectedIss)
    : expectedIss_(std::move(expectedIss))
{
}

std::exception_ptr IDTokenIssValidator::validate(const JWT& jwt) const
{
    const auto actual = jwt.stringClaim("iss");
    if (!actual)
        return std::make_exception_ptr(ValidationError::missingIss());
    if (*actual != expectedIss_)
        return std::make_exception_ptr(ValidationError::mismatchedIss(*actual, expectedIss_));
    return nullptr;
}

} // namespace vx
