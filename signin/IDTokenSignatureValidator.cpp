#include "signin/IDTokenSignatureValidator.h"

namespace vx {

IDTokenSignatureValidator::ValidationError::ValidationError(Code code, QString message)
    : PelorinError(std::move(message))
    , code_(code)
{
}

IDTokenSignatureValidator::ValidationError
IDTokenSignatureValidator::ValidationError::invalidAlgorithm(const QString& actual, const QString& expected)
{
    return ValidationError(Code::invalidAlgorithm,
                           QStringLiteral("Signature algorithm of \"%1\" is not supported. Expected the ID token to be "
                                          "signed with \"%2\"")
                               .arg(actual, expected));
}

IDTokenSignatureValidator::ValidationError IDTokenSignatureValidator::ValidationError::missingPublicKey(const QString& keyId)
{
    return ValidationError(Code::missingPublicKey,
                           QStringLiteral("Could not find a public key for Key ID (kid) \"%1\"").arg(keyId));
}

IDTokenSignatureValidator::ValidationError IDTokenSignatureValidator::ValidationError::invalidSignature()
{
    return ValidationError(Code::invalidSignature, QStringLiteral("Invalid ID token signature"));
}

IDTokenSignatureValidator::IDTokenSignatureValidator(IDTokenValidatorContext context)
    : context_(std::move(context))
{
}

QCoro::Task<void> IDTokenSignatureValidator::validate(JWT jwt) const
{
    static const QString expectedAlgorithm = QStringLiteral("RS256");
    const auto algorithm = jwt.headerText("alg");
    if (algorithm != expectedAlgorithm)
        throw ValidationError::invalidAlgorithm(algorithm.value_or(QStringLiteral("nil")), expectedAlgorithm);
    const auto keyId = jwt.headerText("kid");
    if (!keyId)
        throw ValidationError::missingPublicKey(QStringLiteral("nil"));

    std::optional<JWKS> keySet;
    try {
        keySet = co_await context_.jwksRequest.start();
    } catch (...) {
        // Whatever broke the download, the token's key cannot be found.
    }
    if (!keySet)
        throw ValidationError::missingPublicKey(*keyId);
    const auto key = keySet->key(*keyId);
    if (!key)
        throw ValidationError::missingPublicKey(*keyId);
    if (!key->verify(jwt))
        throw ValidationError::invalidSignature();
}

} // namespace vx
