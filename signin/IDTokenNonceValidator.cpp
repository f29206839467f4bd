#include "signin/IDTokenNonceValidator.h"

#include "signin/JWT.h"

namespace vx {

IDTokenNonceValidator::ValidationError::ValidationError(Code code, QString message, QString actual, QString expected)
    : PelorinError(std::move(message))
    , code_(code)
    , actual_(std::move(actual))
    , expected_(std::move(expected))
{
}

IDTokenNonceValidator::ValidationError IDTokenNonceValidator::ValidationError::missingNonce()
{
    return ValidationError(Code::missingNonce, QStringLiteral("Nonce (nonce) claim must be a string present in the ID token"), {}, {});
}

IDTokenNonceValidator::ValidationError IDTokenNonceValidator::ValidationError::mismatchedNonce(const QString& actual, const QString& expected)
{
    return ValidationError(Code::mismatchedNonce,
                           QStringLiteral("Nonce (nonce) claim value mismatch in the ID token; expected (%2), found (%1)").arg(actual, expected),
                           actual, expected);
}

IDTokenNonceValidator::IDTokenNonceValidator(QString expectedNonce)
    : expectedNonce_(std::move(expectedNonce))
{
}

std::exception_ptr IDTokenNonceValidator::validate(const JWT& jwt) const
{
    const auto actual = jwt.stringClaim("nonce");
    if (!actual)
        return std::make_exception_ptr(ValidationError::missingNonce());
    if (*actual != expectedNonce_)
        return std::make_exception_ptr(ValidationError::mismatchedNonce(*actual, expectedNonce_));
    return nullptr;
}

} // namespace vx
