#include "signin/IDTokenAuthTimeValidator.h"

#include "signin/ClaimText.h"
#include "signin/JWT.h"
#include "signin/SignInDates.h"

namespace vx {

IDTokenAuthTimeValidator::ValidationError::ValidationError(Code code, QString message)
    : PelorinError(std::move(message))
    , code_(code)
{
}

IDTokenAuthTimeValidator::ValidationError IDTokenAuthTimeValidator::ValidationError::missingAuthTime()
{
    return ValidationError(Code::missingAuthTime,
                           QStringLiteral("Authentication Time (auth_time) claim must be a number present in the ID "
                                          "token when Max Age (max_age) is specified"));
}

IDTokenAuthTimeValidator::ValidationError IDTokenAuthTimeValidator::ValidationError::pastLastAuth(double currentTime,
                                                                                                 double lastAuthTime)
{
    return ValidationError(Code::pastLastAuth,
                           QStringLiteral("Authentication Time (auth_time) claim in the ID token indicates that too "
                                          "much time has passed since the last user authentication. Current time (%1) "
                                          "is after last auth time (%2)")
                               .arg(formatClaimSeconds(currentTime), formatClaimSeconds(lastAuthTime)));
}

IDTokenAuthTimeValidator::IDTokenAuthTimeValidator(TimePoint baseTime, std::chrono::milliseconds leeway, int maxAge)
    : baseTime_(baseTime)
    , leeway_(leeway)
    , maxAge_(maxAge)
{
}

std::exception_ptr IDTokenAuthTimeValidator::validate(const JWT& jwt) const
{
    const auto authTime = jwt.numberClaim("auth_time");
    if (!authTime)
        return std::make_exception_ptr(ValidationError::missingAuthTime());
    const double now = signin_dates::secondsSince1970(baseTime_);
    const double limit = *authTime + std::chrono::duration<double>(leeway_).count() + double(maxAge_);
    if (now <= limit)
        return nullptr;
    return std::make_exception_ptr(ValidationError::pastLastAuth(now, limit));
}

} // namespace vx
