#pragma once

#include "signin/JWTValidator.h"
#include "signin/PelorinError.h"

#include <QString>

namespace vx {

// The organization-id check: "org_id" must be text equal to the expected organization.
class IDTokenOrgIDValidator final : public JWTValidator {
public:
    class ValidationError : public PelorinError {
    public:
        enum class Code { missingOrgId, mismatchedOrgId };

        static ValidationError missingOrgId();
        static ValidationError mismatchedOrgId(const QString& actual, const QString& expected);

        Code code() const noexcept { return code_; }
        const QString& actual() const noexcept { return actual_; }
        const QString& expected() const noexcept { return expected_; }

    private:
        ValidationError(Code code, QString message, QString actual, QString expected);
        Code code_;
        QString actual_;
        QString expected_;
    };

    explicit IDTokenOrgIDValidator(QString expectedOrgID);

    const QString& expectedOrgID() const { return expectedOrgID_; }
    std::exception_ptr validate(const JWT& jwt) const override;

private:
    QString expectedOrgID_;
};

} // namespace vx
