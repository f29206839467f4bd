#pragma once

#include "core/runtime/Scheduler.h"
#include "signin/IDTokenValidatorContext.h"
#include "signin/JWTAsyncValidator.h"
#include "signin/JWTValidator.h"

#include <memory>

namespace vx {

// Checks a token that the sign-in just received: its signature against the sign-in domain's
// key set, then its claims against what the sign-in expects. The first problem is thrown.
class IDTokenValidator final : public JWTAsyncValidator {
public:
    IDTokenValidator(std::shared_ptr<const JWTAsyncValidator> signatureValidator,
                     std::shared_ptr<const JWTValidator> claimsValidator, IDTokenValidatorContext context);

    // Decodes the token (throwing IDTokenDecodingError at once, with nothing fetched, when it
    // is no JWT), builds the standard checks with the clock's current time (or uses the given
    // replacements) and runs them. Returns when the token passes; throws the signature error,
    // or else the first failing claim check's error.
    static QCoro::Task<void> validate(QString token, IDTokenValidatorContext context,
                                      const Scheduler& clock = Scheduler::system(),
                                      std::shared_ptr<const JWTAsyncValidator> signatureValidator = {},
                                      std::shared_ptr<const JWTValidator> claimsValidator = {});

    // The standard claim checks for a context, in their order.
    static std::shared_ptr<const JWTValidator> makeClaimsValidator(const JWT& jwt, const IDTokenValidatorContext& context,
                                                                   TimePoint now);

    // The signature check; when it passes, the claims check.
    QCoro::Task<void> validate(JWT jwt) const override;

    const IDTokenValidatorContext& context() const { return context_; }

private:
    std::shared_ptr<const JWTAsyncValidator> signatureValidator_;
    std::shared_ptr<const JWTValidator> claimsValidator_;
    IDTokenValidatorContext context_;
};

} // namespace vx
