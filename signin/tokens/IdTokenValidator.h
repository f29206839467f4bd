#pragma once

#include "core/runtime/Timer.h"
#include "signin/errors/SignInError.h"
#include "signin/requests/Request.h"
#include "signin/tokens/Jwks.h"
#include "signin/tokens/JwtValidator.h"

#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace vx {

// The token text is no JSON web token.
class IdTokenDecodingError : public SignInError {
public:
    enum class Code { cannotDecode };

    IdTokenDecodingError() : SignInError(QStringLiteral("ID token could not be decoded")) {}
    Code code() const noexcept { return Code::cannotDecode; }
};

// What one token validation expects.
struct IdTokenValidatorContext {
    QString issuer;            // the exact "iss"
    QString audience;          // the client id: the expected "azp" when "aud" has several values
    Request<Jwks> jwksRequest; // fetches the key set for the signature check
    // Clock skew allowed on "exp" and "auth_time". A count of milliseconds: the web sign-in's
    // 60000 is one minute.
    std::chrono::milliseconds leeway{60000};
    std::optional<int> maxAge;           // seconds; when set, "auth_time" is checked
    std::optional<QString> nonce;        // when set, "nonce" must equal it
    std::optional<QString> organization; // when set, "org_id" ("org_…") or "org_name" must match
};

// The signature check: only RS256; the key named by the header's "kid" in the key set the
// context's request fetches (anew for every check); RSASSA-PKCS1-v1_5 with SHA-256.
class IdTokenSignatureValidator final : public JwtAsyncValidator {
public:
    class ValidationError : public SignInError {
    public:
        enum class Code { invalidAlgorithm, missingPublicKey, invalidSignature, unsupportedCriticalHeader, weakPublicKey };

        static ValidationError invalidAlgorithm(const QString& actual, const QString& expected);
        static ValidationError missingPublicKey(const QString& keyId);
        static ValidationError invalidSignature();
        // The header's "crit" names extensions; this client understands none.
        static ValidationError unsupportedCriticalHeader(const QStringList& names);
        static ValidationError weakPublicKey(const QString& keyId, const QString& reason);

        Code code() const noexcept { return code_; }

    private:
        ValidationError(Code code, QString message);
        Code code_;
    };

    explicit IdTokenSignatureValidator(IdTokenValidatorContext context);

    const IdTokenValidatorContext& context() const { return context_; }
    QCoro::Task<void> validate(Jwt jwt) const override;

private:
    IdTokenValidatorContext context_;
};

// Checks a token that the sign-in just received: its signature against the sign-in domain's
// key set, then its claims against what the sign-in expects. The first problem is thrown.
class IdTokenValidator final : public JwtAsyncValidator {
public:
    IdTokenValidator(std::shared_ptr<const JwtAsyncValidator> signatureValidator,
                     std::shared_ptr<const JwtValidator> claimsValidator, IdTokenValidatorContext context);

    // Decodes the token (throwing IdTokenDecodingError at once, with nothing fetched, when it
    // is no JWT), builds the standard checks with the clock's current time (or uses the given
    // replacements) and runs them. Returns when the token passes; throws the signature error,
    // or else the first failing claim check's error.
    static QCoro::Task<void> validate(QString token, IdTokenValidatorContext context,
                                      const Scheduler& clock = systemScheduler(),
                                      std::shared_ptr<const JwtAsyncValidator> signatureValidator = {},
                                      std::shared_ptr<const JwtValidator> claimsValidator = {});

    // The standard claim checks for a context, in their order.
    static std::shared_ptr<const JwtValidator> makeClaimsValidator(const Jwt& jwt, const IdTokenValidatorContext& context,
                                                                   TimePoint now);

    // The signature check; when it passes, the claims check.
    QCoro::Task<void> validate(Jwt jwt) const override;

    const IdTokenValidatorContext& context() const { return context_; }

private:
    std::shared_ptr<const JwtAsyncValidator> signatureValidator_;
    std::shared_ptr<const JwtValidator> claimsValidator_;
    IdTokenValidatorContext context_;
};

} // namespace vx
