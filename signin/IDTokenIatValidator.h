#pragma once

#include "signin/JWTValidator.h"
#include "signin/PelorinError.h"

namespace vx {

// The issued-at check: "iat" must be a number; its value is not compared with the clock.
class IDTokenIatValidator final : public JWTValidator {
public:
    class ValidationError : public PelorinError {
    public:
        enum class Code { missingIat };
        ValidationError() : PelorinError(QStringLiteral("Issued At (iat) claim must be a number present in the ID token")) {}
        Code code() const noexcept { return Code::missingIat; }
    };

    std::exception_ptr validate(const JWT& jwt) const override;
};

} // namespace vx
