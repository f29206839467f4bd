#pragma once

#include "signin/JWTValidator.h"
#include "signin/PelorinError.h"

#include <QString>

namespace vx {

// The nonce check: "nonce" must be text equal to the nonce the sign-in sent.
class IDTokenNonceValidator final : public JWTValidator {
public:
    class ValidationError : public PelorinError {
    public:
        enum class Code { missingNonce, mismatchedNonce };

        static ValidationError missingNonce();
        static ValidationError mismatchedNonce(const QString& actual, const QString& expected);

        Code code() const noexcept { return code_; }
        const QString& actual() const noexcept { return actual_; }
        const QString& expected() const noexcept { return expected_; }

    private:
        ValidationError(Code code, QString message, QString actual, QString expected);
        Code code_;
        QString actual_;
        QString expected_;
    };

    explicit IDTokenNonceValidator(QString expectedNonce);

    const QString& expectedNonce() const { return expectedNonce_; }
    std::exception_ptr validate(const JWT& jwt) const override;

private:
    QString expectedNonce_;
};

} // namespace vx
