#pragma once

#include "signin/IDTokenValidatorContext.h"
#include "signin/JWTAsyncValidator.h"
#include "signin/PelorinError.h"

namespace vx {

// The signature check: only RS256; the key named by the header's "kid" in the key set the
// context's request fetches (anew for every check); RSASSA-PKCS1-v1_5 with SHA-256.
class IDTokenSignatureValidator final : public JWTAsyncValidator {
public:
    class ValidationError : public PelorinError {
    public:
        enum class Code { invalidAlgorithm, missingPublicKey, invalidSignature };

        static ValidationError invalidAlgorithm(const QString& actual, const QString& expected);
        static ValidationError missingPublicKey(const QString& keyId);
        static ValidationError invalidSignature();

        Code code() const noexcept { return code_; }

    private:
        ValidationError(Code code, QString message);
        Code code_;
    };

    explicit IDTokenSignatureValidator(IDTokenValidatorContext context);

    const IDTokenValidatorContext& context() const { return context_; }
    QCoro::Task<void> validate(JWT jwt) const override;

private:
    IDTokenValidatorContext context_;
};

} // namespace vx
