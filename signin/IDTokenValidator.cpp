#include "signin/IDTokenValidator.h"

#include "signin/IDTokenAudValidator.h"
#include "signin/IDTokenAuthTimeValidator.h"
#include "signin/IDTokenAzpValidator.h"
#include "signin/IDTokenClaimsValidator.h"
#include "signin/IDTokenDecodingError.h"
#include "signin/IDTokenExpValidator.h"
#include "signin/IDTokenIatValidator.h"
#include "signin/IDTokenIssValidator.h"
#include "signin/IDTokenNonceValidator.h"
#include "signin/IDTokenOrgIDValidator.h"
#include "signin/IDTokenOrgNameValidator.h"
#include "signin/IDTokenSignatureValidator.h"
#include "signin/IDTokenSubValidator.h"

namespace vx {

IDTokenValidator::IDTokenValidator(std::shared_ptr<const JWTAsyncValidator> signatureValidator,
                                   std::shared_ptr<const JWTValidator> claimsValidator, IDTokenValidatorContext context)
    : signatureValidator_(std::move(signatureValidator))
    , claimsValidator_(std::move(claimsValidator))
    , context_(std::move(context))
{
}

std::shared_ptr<const JWTValidator> IDTokenValidator::makeClaimsValidator(const JWT& jwt,
                                                                          const IDTokenValidatorContext& context,
                                                                          TimePoint now)
{
    std::vector<std::shared_ptr<const JWTValidator>> checks;
    checks.push_back(std::make_shared<IDTokenIssValidator>(context.issuer));
    checks.push_back(std::make_shared<IDTokenSubValidator>());
    checks.push_back(std::make_shared<IDTokenAudValidator>(context.audience));
    checks.push_back(std::make_shared<IDTokenExpValidator>(now, context.leeway));
    checks.push_back(std::make_shared<IDTokenIatValidator>());
    if (context.nonce)
        checks.push_back(std::make_shared<IDTokenNonceValidator>(*context.nonce));
    if (const auto audiences = jwt.arrayClaim("aud"); audiences && audiences->size() > 1)
        checks.push_back(std::make_shared<IDTokenAzpValidator>(context.audience));
    if (context.maxAge)
        checks.push_back(std::make_shared<IDTokenAuthTimeValidator>(now, context.leeway, *context.maxAge));
    if (context.organization) {
        if (context.organization->startsWith(QLatin1String("org_")))
            checks.push_back(std::make_shared<IDTokenOrgIDValidator>(*context.organization));
        else
            checks.push_back(std::make_shared<IDTokenOrgNameValidator>(*context.organization));
    }
    return std::make_shared<IDTokenClaimsValidator>(std::move(checks));
}

QCoro::Task<void> IDTokenValidator::validate(QString token, IDTokenValidatorContext context,
                                             const Scheduler& clock,
                                             std::shared_ptr<const JWTAsyncValidator> signatureValidator,
                                             std::shared_ptr<const JWTValidator> claimsValidator)
{
    auto jwt = JWT::decode(token);
    if (!jwt)
        throw IDTokenDecodingError();
    // The time checks keep the time at which they are made, before the key set is fetched.
    if (!claimsValidator)
        claimsValidator = makeClaimsValidator(*jwt, context, clock.now());
    if (!signatureValidator)
        signatureValidator = std::make_shared<IDTokenSignatureValidator>(context);
    const IDTokenValidator validator(std::move(signatureValidator), std::move(claimsValidator), std::move(context));
    co_await validator.validate(std::move(*jwt));
}

QCoro::Task<void> IDTokenValidator::validate(JWT jwt) const
{
    co_await signatureValidator_->validate(jwt);
    if (auto error = claimsValidator_->validate(jwt))
        std::rethrow_exception(error);
}

} // namespace vx
