#include "signin/IDTokenNonceValidator.h"

#include "signin/JWT.h"

namespace vx {

IDTokenNonceValidator::ValidationError IDTokenNonceValidator::ValidationError::missingNonce()
{
    return ValidationError(Code::missingNonce, QStringLiteral("Nonce (nonce) claim must be a string present in the ID token"));
}

IDTokenNonceValidator::ValidationError IDTokenNonceValidator::ValidationError::mismatchedNonce(const QString& actual, const QString& expected)
{
    return ValidationError(Code::mismatchedNonce,
                           QStringLiteral("Nonce (nonce) claim value mismatch in the ID token; expected (%2), found (%1)").arg(actual, expected),
                           actual, expected);
}

std::exception_ptr IDTokenNonceValidator::validate(const JWT& jwt) const
{
    return checkClaimValue(jwt.stringClaim("nonce"), expectedNonce_,
                           ValidationError::missingNonce, ValidationError::mismatchedNonce);
}

} // namespace vx
