#pragma once

#include "signin/ClaimValueCheck.h"
#include "signin/JWTValidator.h"

#include <QString>

namespace vx {

// The nonce check: "nonce" must be text equal to the nonce the sign-in sent.
class IDTokenNonceValidator final : public JWTValidator {
    // The error's cases, public as ValidationError::Code.
    enum class ErrorCode { missingNonce, mismatchedNonce };

public:
    class ValidationError : public ClaimValueError<ErrorCode> {
    public:
        static ValidationError missingNonce();
        static ValidationError mismatchedNonce(const QString& actual, const QString& expected);

    protected:
        using ClaimValueError::ClaimValueError;
    };

    explicit IDTokenNonceValidator(QString expectedNonce) : expectedNonce_(std::move(expectedNonce)) {}

    const QString& expectedNonce() const { return expectedNonce_; }
    std::exception_ptr validate(const JWT& jwt) const override;

private:
    QString expectedNonce_;
};

} // namespace vx
