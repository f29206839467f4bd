#pragma once

#include "signin/JWTValidator.h"
#include "signin/PelorinError.h"

namespace vx {

// The subject check: "sub" must be non-empty text.
class IDTokenSubValidator final : public JWTValidator {
public:
    class ValidationError : public PelorinError {
    public:
        enum class Code { missingSub };
        ValidationError() : PelorinError(QStringLiteral("Subject (sub) claim must be a string present in the ID token")) {}
        Code code() const noexcept { return Code::missingSub; }
    };

    std::exception_ptr validate(const JWT& jwt) const override;
};

} // namespace vx
