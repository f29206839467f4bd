#include "signin/IDTokenExpValidator.h"

#include "signin/ClaimText.h"
#include "signin/JWT.h"
#include "signin/SignInDates.h"

namespace vx {

IDTokenExpValidator::ValidationError::ValidationError(Code code, QString message)
    : PelorinError(std::move(message))
    , code_(code)
{
}

IDTokenExpValidator::ValidationError IDTokenExpValidator::ValidationError::missingExp()
{
    return ValidationError(Code::missingExp,
                           QStringLiteral("Expiration time (exp) claim must be a number present in the ID token"));
}

IDTokenExpValidator::ValidationError IDTokenExpValidator::ValidationError::pastExp(double currentTime, double expirationTime)
{
    return ValidationError(Code::pastExp,
                           QStringLiteral("Expiration time (exp) claim error in the ID token; current time (%1) is "
                                          "after expiration time (%2)")
                               .arg(formatClaimSeconds(currentTime), formatClaimSeconds(expirationTime)));
}

IDTokenExpValidator::IDTokenExpValidator(TimePoint baseTime, std::chrono::milliseconds leeway)
    : baseTime_(baseTime)
    , leeway_(leeway)
{
}

std::exception_ptr IDTokenExpValidator::validate(const JWT& jwt) const
{
    const auto exp = jwt.numberClaim("exp");
    if (!exp)
        return std::make_exception_ptr(ValidationError::missingExp());
    const double now = signin_dates::secondsSince1970(baseTime_);
    const double limit = *exp + std::chrono::duration<double>(leeway_).count();
    if (limit > now)
        return nullptr;
    return std::make_exception_ptr(ValidationError::pastExp(now, limit));
}

} // namespace vx
