#include "signin/IDTokenAzpValidator.h"

#include "signin/JWT.h"

namespace vx {

IDTokenAzpValidator::ValidationError::ValidationError(Code code, QString message, QString actual, QString expected)
    : PelorinError(std::move(message))
    , code_(code)
    , actual_(std::move(actual))
    , expected_(std::move(expected))
{
}

IDTokenAzpValidator::ValidationError IDTokenAzpValidator::ValidationError::missingAzp()
{
    return ValidationError(Code::missingAzp, QStringLiteral("Authorized Party (azp) claim must be a string present in the ID token when Audience (aud) claim has multiple values"), {}, {});
}

IDTokenAzpValidator::ValidationError IDTokenAzpValidator::ValidationError::mismatchedAzp(const QString& actual, const QString& expected)
{
    return ValidationError(Code::mismatchedAzp,
                           QStringLiteral("Authorized Party (azp) claim mismatch in the ID token; expected (%2), found (%1)").arg(actual, expected),
                           actual, expected);
}

IDTokenAzpValidator::IDTokenAzpValidator(QString expectedAzp)
    : expectedAzp_(std::move(expectedAzp))
{
}

std::exception_ptr IDTokenAzpValidator::validate(const JWT& jwt) const
{
    const auto actual = jwt.stringClaim("azp");
    if (!actual)
        return std::make_exception_ptr(ValidationError::missingAzp());
    if (*actual != expectedAzp_)
        return std::make_exception_ptr(ValidationError::mismatchedAzp(*actual, expectedAzp_));
    return nullptr;
}

} // namespace vx
