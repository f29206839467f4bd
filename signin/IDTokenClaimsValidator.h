#pragma once

#include "signin/JWTValidator.h"

#include <memory>
#include <vector>

namespace vx {

// Runs its checks in order and reports the first error; later checks do not run.
class IDTokenClaimsValidator final : public JWTValidator {
public:
    explicit IDTokenClaimsValidator(std::vector<std::shared_ptr<const JWTValidator>> validators);

    const std::vector<std::shared_ptr<const JWTValidator>>& validators() const { return validators_; }
    std::exception_ptr validate(const JWT& jwt) const override;

private:
    std::vector<std::shared_ptr<const JWTValidator>> validators_;
};

} // namespace vx
