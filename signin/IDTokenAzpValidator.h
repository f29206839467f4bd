#pragma once

#include "signin/JWTValidator.h"
#include "signin/PelorinError.h"

#include <QString>

namespace vx {

// The authorized-party check, made when "aud" names several audiences: "azp" must be the client id.
class IDTokenAzpValidator final : public JWTValidator {
public:
    class ValidationError : public PelorinError {
    public:
        enum class Code { missingAzp, mismatchedAzp };

        static ValidationError missingAzp();
        static ValidationError mismatchedAzp(const QString& actual, const QString& expected);

        Code code() const noexcept { return code_; }
        const QString& actual() const noexcept { return actual_; }
        const QString& expected() const noexcept { return expected_; }

    private:
        ValidationError(Code code, QString message, QString actual, QString expected);
        Code code_;
        QString actual_;
        QString expected_;
    };

    explicit IDTokenAzpValidator(QString expectedAzp);

    const QString& expectedAzp() const { return expectedAzp_; }
    std::exception_ptr validate(const JWT& jwt) const override;

private:
    QString expectedAzp_;
};

} // namespace vx
