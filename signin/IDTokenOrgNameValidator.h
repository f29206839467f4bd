#pragma once

#include "signin/ClaimValueCheck.h"
#include "signin/JWTValidator.h"

#include <QString>

namespace vx {

// The organization-name check: "org_name" must equal the expected name in lower case (the claim
// itself is compared as it stands).
class IDTokenOrgNameValidator final : public JWTValidator {
    // The error's cases, public as ValidationError::Code.
    enum class ErrorCode { missingOrgName, mismatchedOrgName };

public:
    class ValidationError : public ClaimValueError<ErrorCode> {
    public:
        static ValidationError missingOrgName();
        static ValidationError mismatchedOrgName(const QString& actual, const QString& expected);

    protected:
        using ClaimValueError::ClaimValueError;
    };

    explicit IDTokenOrgNameValidator(QString expectedOrgName) : expectedOrgName_(std::move(expectedOrgName)) {}

    const QString& expectedOrgName() const { return expectedOrgName_; }
    std::exception_ptr validate(const JWT& jwt) const override;

private:
    QString expectedOrgName_;
};

} // namespace vx
