#pragma once

#include "signin/ClaimValueCheck.h"
#include "signin/JWTValidator.h"

#include <QString>

namespace vx {

// The issuer check: "iss" must be text equal to the expected issuer.
class IDTokenIssValidator final : public JWTValidator {
    // The error's cases, public as ValidationError::Code.
    enum class ErrorCode { missingIss, mismatchedIss };

public:
    class ValidationError : public ClaimValueError<ErrorCode> {
    public:
        static ValidationError missingIss();
        static ValidationError mismatchedIss(const QString& actual, const QString& expected);

    protected:
        using ClaimValueError::ClaimValueError;
    };

    explicit IDTokenIssValidator(QString expectedIss) : expectedIss_(std::move(expectedIss)) {}

    const QString& expectedIss() const { return expectedIss_; }
    std::exception_ptr validate(const JWT& jwt) const override;

private:
    QString expectedIss_;
};

} // namespace vx
