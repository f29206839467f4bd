#pragma once

#include "signin/ClaimValueCheck.h"
#include "signin/JWTValidator.h"

#include <QString>

namespace vx {

// The organization-id check: "org_id" must be text equal to the expected organization.
class IDTokenOrgIDValidator final : public JWTValidator {
    // The error's cases, public as ValidationError::Code.
    enum class ErrorCode { missingOrgId, mismatchedOrgId };

public:
    class ValidationError : public ClaimValueError<ErrorCode> {
    public:
        static ValidationError missingOrgId();
        static ValidationError mismatchedOrgId(const QString& actual, const QString& expected);

    protected:
        using ClaimValueError::ClaimValueError;
    };

    explicit IDTokenOrgIDValidator(QString expectedOrgID) : expectedOrgID_(std::move(expectedOrgID)) {}

    const QString& expectedOrgID() const { return expectedOrgID_; }
    std::exception_ptr validate(const JWT& jwt) const override;

private:
    QString expectedOrgID_;
};

} // namespace vx
