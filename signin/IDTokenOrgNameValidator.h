#pragma once

#include "signin/JWTValidator.h"
#include "signin/PelorinError.h"

#include <QString>

namespace vx {

// The organization-name check: "org_name" must equal the expected name in lower case (the claim
// itself is compared as it stands).
class IDTokenOrgNameValidator final : public JWTValidator {
public:
    class ValidationError : public PelorinError {
    public:
        enum class Code { missingOrgName, mismatchedOrgName };

        static ValidationError missingOrgName();
        static ValidationError mismatchedOrgName(const QString& actual, const QString& expected);

        Code code() const noexcept { return code_; }
        const QString& actual() const noexcept { return actual_; }
        const QString& expected() const noexcept { return expected_; }

    private:
        ValidationError(Code code, QString message, QString actual, QString expected);
        Code code_;
        QString actual_;
        QString expected_;
    };

    explicit IDTokenOrgNameValidator(QString expectedOrgName);

    const QString& expectedOrgName() const { return expectedOrgName_; }
    std::exception_ptr validate(const JWT& jwt) const override;

private:
    QString expectedOrgName_;
};

} // namespace vx
