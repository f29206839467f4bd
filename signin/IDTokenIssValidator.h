#pragma once

#include "signin/JWTValidator.h"
#include "signin/PelorinError.h"

#include <QString>

namespace vx {

// The issuer check: "iss" must be text equal to the expected issuer.
class IDTokenIssValidator final : public JWTValidator {
public:
    class ValidationError : public PelorinError {
    public:
        enum class Code { missingIss, mismatchedIss };

        static ValidationError missingIss();
        static ValidationError mismatchedIss(const QString& actual, const QString& expected);

        Code code() const noexcept { return code_; }
        const QString& actual() const noexcept { return actual_; }
        const QString& expected() const noexcept { return expected_; }

    private:
        ValidationError(Code code, QString message, QString actual, QString expected);
        Code code_;
        QString actual_;
        QString expected_;
    };

    explicit IDTokenIssValidator(QString expectedIss);

    const QString& expectedIss() const { return expectedIss_; }
    std::exception_ptr validate(const JWT& jwt) const override;

private:
    QString expectedIss_;
};

} // namespace vx
