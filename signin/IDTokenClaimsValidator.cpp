#include "signin/IDTokenClaimsValidator.h"

namespace vx {

IDTokenClaimsValidator::IDTokenClaimsValidator(std::vector<std::shared_ptr<const JWTValidator>> validators)
    : validators_(std::move(validators))
{
}

std::exception_ptr IDTokenClaimsValidator::validate(const JWT& jwt) const
{
    for (const auto& validator : validators_) {
        if (auto error = validator->validate(jwt))
            return error;
    }
    return nullptr;
}

} // namespace vx
