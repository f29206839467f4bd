#pragma once

#include "signin/ClaimValueCheck.h"
#include "signin/JWTValidator.h"

#include <QString>

namespace vx {

// The authorized-party check, made when "aud" names several audiences: "azp" must be the client id.
class IDTokenAzpValidator final : public JWTValidator {
    // The error's cases, public as ValidationError::Code.
    enum class ErrorCode { missingAzp, mismatchedAzp };

public:
    class ValidationError : public ClaimValueError<ErrorCode> {
    public:
        static ValidationError missingAzp();
        static ValidationError mismatchedAzp(const QString& actual, const QString& expected);

    protected:
        using ClaimValueError::ClaimValueError;
    };

    explicit IDTokenAzpValidator(QString expectedAzp) : expectedAzp_(std::move(expectedAzp)) {}

    const QString& expectedAzp() const { return expectedAzp_; }
    std::exception_ptr validate(const JWT& jwt) const override;

private:
    QString expectedAzp_;
};

} // namespace vx
