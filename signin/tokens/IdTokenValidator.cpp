#include "signin/tokens/IdTokenValidator.h"

#include "core/runtime/Scheduler.h"
#include "signin/tokens/IdTokenClaims.h"

namespace vx {

IdTokenSignatureValidator::ValidationError::ValidationError(Code code, QString message)
    : SignInError(std::move(message))
    , code_(code)
{
}

IdTokenSignatureValidator::ValidationError
IdTokenSignatureValidator::ValidationError::invalidAlgorithm(const QString& actual, const QString& expected)
{
    return ValidationError(Code::invalidAlgorithm,
                           QStringLiteral("Signature algorithm of \"%1\" is not supported. Expected the ID token to be "
                                          "signed with \"%2\"")
                               .arg(actual, expected));
}

IdTokenSignatureValidator::ValidationError IdTokenSignatureValidator::ValidationError::missingPublicKey(const QString& keyId)
{
    return ValidationError(Code::missingPublicKey,
                           QStringLiteral("Could not find a public key for Key ID (kid) \"%1\"").arg(keyId));
}

IdTokenSignatureValidator::ValidationError IdTokenSignatureValidator::ValidationError::invalidSignature()
{
    return ValidationError(Code::invalidSignature, QStringLiteral("Invalid ID token signature"));
}

IdTokenSignatureValidator::ValidationError
IdTokenSignatureValidator::ValidationError::unsupportedCriticalHeader(const QStringList& names)
{
    return ValidationError(Code::unsupportedCriticalHeader,
                           QStringLiteral("The ID token requires header extensions that are not supported: %1")
                               .arg(names.join(QStringLiteral(", "))));
}

IdTokenSignatureValidator::ValidationError IdTokenSignatureValidator::ValidationError::weakPublicKey(const QString& keyId,
                                                                                                     const QString& reason)
{
    return ValidationError(
        Code::weakPublicKey,
        QStringLiteral("The public key for Key ID (kid) \"%1\" is too weak to trust: %2").arg(keyId, reason));
}

namespace {

// The extensions a token's "crit" header names, or nothing without one. A malformed "crit" is
// named as itself.
std::optional<QStringList> criticalExtensions(const Jwt& jwt)
{
    const auto found = jwt.header().find("crit");
    if (found == jwt.header().end())
        return std::nullopt;
    QStringList names;
    if (found->is_array()) {
        for (const Json& name : *found)
            names.append(name.is_string() ? QString::fromStdString(name.get<std::string>())
                                          : QString::fromStdString(name.dump()));
    }
    if (names.isEmpty())
        names.append(QStringLiteral("crit"));
    return names;
}

} // namespace

IdTokenSignatureValidator::IdTokenSignatureValidator(IdTokenValidatorContext context) : context_(std::move(context)) {}

QCoro::Task<void> IdTokenSignatureValidator::validate(Jwt jwt) const
{
    static const QString expectedAlgorithm = QStringLiteral("RS256");
    const auto algorithm = jwt.headerText("alg");
    if (algorithm != expectedAlgorithm)
        throw ValidationError::invalidAlgorithm(algorithm.value_or(QStringLiteral("nil")), expectedAlgorithm);
    if (const auto critical = criticalExtensions(jwt))
        throw ValidationError::unsupportedCriticalHeader(*critical);
    const auto keyId = jwt.headerText("kid");
    if (!keyId)
        throw ValidationError::missingPublicKey(QStringLiteral("nil"));

    std::optional<Jwks> keySet;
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
    if (key->allowsVerification() && key->keyType == QLatin1String("RSA")) {
        if (const auto weakness = key->rsaKeyWeakness())
            throw ValidationError::weakPublicKey(*keyId, *weakness);
    }
    if (!key->verify(jwt))
        throw ValidationError::invalidSignature();
}

IdTokenValidator::IdTokenValidator(std::shared_ptr<const JwtAsyncValidator> signatureValidator,
                                   std::shared_ptr<const JwtValidator> claimsValidator, IdTokenValidatorContext context)
    : signatureValidator_(std::move(signatureValidator))
    , claimsValidator_(std::move(claimsValidator))
    , context_(std::move(context))
{
}

std::shared_ptr<const JwtValidator>
IdTokenValidator::makeClaimsValidator(const Jwt& jwt, const IdTokenValidatorContext& context, TimePoint now)
{
    std::vector<std::shared_ptr<const JwtValidator>> checks;
    checks.push_back(std::make_shared<IdTokenIssValidator>(context.issuer));
    checks.push_back(std::make_shared<IdTokenSubValidator>());
    checks.push_back(std::make_shared<IdTokenAudValidator>(context.audience));
    checks.push_back(std::make_shared<IdTokenExpValidator>(now, context.leeway));
    if (jwt.claims().contains("nbf"))
        checks.push_back(std::make_shared<IdTokenNbfValidator>(now, context.leeway));
    checks.push_back(std::make_shared<IdTokenIatValidator>());
    if (context.nonce)
        checks.push_back(std::make_shared<IdTokenNonceValidator>(*context.nonce));
    if (const auto audiences = jwt.arrayClaim("aud"); audiences && audiences->size() > 1)
        checks.push_back(std::make_shared<IdTokenAzpValidator>(context.audience));
    if (context.maxAge)
        checks.push_back(std::make_shared<IdTokenAuthTimeValidator>(now, context.leeway, *context.maxAge));
    if (context.organization) {
        if (context.organization->startsWith(QLatin1String("org_")))
            checks.push_back(std::make_shared<IdTokenOrgIdValidator>(*context.organization));
        else
            checks.push_back(std::make_shared<IdTokenOrgNameValidator>(*context.organization));
    }
    return std::make_shared<IdTokenClaimsValidator>(std::move(checks));
}

QCoro::Task<void> IdTokenValidator::validate(QString token, IdTokenValidatorContext context, const Scheduler& clock,
                                             std::shared_ptr<const JwtAsyncValidator> signatureValidator,
                                             std::shared_ptr<const JwtValidator> claimsValidator)
{
    auto jwt = Jwt::decode(token);
    if (!jwt)
        throw IdTokenDecodingError();
    // The time checks keep the time at which they are made, before the key set is fetched.
    if (!claimsValidator)
        claimsValidator = makeClaimsValidator(*jwt, context, clock.now());
    if (!signatureValidator)
        signatureValidator = std::make_shared<IdTokenSignatureValidator>(context);
    const IdTokenValidator validator(std::move(signatureValidator), std::move(claimsValidator), std::move(context));
    co_await validator.validate(std::move(*jwt));
}

QCoro::Task<void> IdTokenValidator::validate(Jwt jwt) const
{
    co_await signatureValidator_->validate(jwt);
    if (auto error = claimsValidator_->validate(jwt))
        std::rethrow_exception(error);
}

} // namespace vx
