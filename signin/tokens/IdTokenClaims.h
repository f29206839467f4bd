#pragma once

// The claim checks of a token the sign-in just received: one check per claim, each with an
// error type of its own whose cases and texts callers can tell apart, and the check that
// runs them in order (IdTokenClaimsValidator).

#include "core/runtime/Clock.h"
#include "signin/errors/SignInError.h"
#include "signin/tokens/JwtValidator.h"

#include <QString>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace vx {

// A time in the claim checks' texts: the shortest decimal that reads back as the same
// double, always with a fractional part ("1767225600.0", "1.5").
QString formatClaimSeconds(double seconds);

// What the checks of a claim that must be text equal to one expected value share. Each check
// keeps its own error type, with its own named cases and texts, so that callers can tell them
// apart; the rest lives here.

// The error of such a check: its case and, on a mismatch, the value found and the one expected.
template <typename CodeT>
class ClaimValueError : public SignInError {
public:
    using Code = CodeT;

    Code code() const noexcept { return code_; }
    const QString& actual() const noexcept { return actual_; }
    const QString& expected() const noexcept { return expected_; }

protected:
    ClaimValueError(Code code, QString message, QString actual = {}, QString expected = {})
        : SignInError(std::move(message))
        , code_(code)
        , actual_(std::move(actual))
        , expected_(std::move(expected))
    {
    }

private:
    Code code_;
    QString actual_;
    QString expected_;
};

// The check: the missing error when the claim is absent or not text, the mismatch error when it
// differs from `wanted`. The mismatch reports `expected`, which is `wanted` itself except where
// the check compares with a normalized form of the expected value.
template <typename Error>
std::exception_ptr checkClaimValue(const std::optional<QString>& actual, const QString& wanted, const QString& expected,
                                   Error (*missing)(), Error (*mismatched)(const QString& actual, const QString& expected))
{
    if (!actual)
        return std::make_exception_ptr(missing());
    if (*actual != wanted)
        return std::make_exception_ptr(mismatched(*actual, expected));
    return nullptr;
}

template <typename Error>
std::exception_ptr checkClaimValue(const std::optional<QString>& actual, const QString& expected, Error (*missing)(),
                                   Error (*mismatched)(const QString& actual, const QString& expected))
{
    return checkClaimValue(actual, expected, expected, missing, mismatched);
}

// The issuer check: "iss" must be text equal to the expected issuer.
class IdTokenIssValidator final : public JwtValidator {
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

    explicit IdTokenIssValidator(QString expectedIss) : expectedIss_(std::move(expectedIss)) {}

    const QString& expectedIss() const { return expectedIss_; }
    std::exception_ptr validate(const Jwt& jwt) const override;

private:
    QString expectedIss_;
};

// The subject check: "sub" must be non-empty text.
class IdTokenSubValidator final : public JwtValidator {
public:
    class ValidationError : public SignInError {
    public:
        enum class Code { missingSub };
        ValidationError() : SignInError(QStringLiteral("Subject (sub) claim must be a string present in the ID token")) {}
        Code code() const noexcept { return Code::missingSub; }
    };

    std::exception_ptr validate(const Jwt& jwt) const override;
};

// The audience check accepts every token: "aud" is compared with nothing, and the client id
// only with "azp" (IdTokenAzpValidator) when the token names several audiences.
class IdTokenAudValidator final : public JwtValidator {
public:
    explicit IdTokenAudValidator(QString expectedAud) : expectedAud_(std::move(expectedAud)) {}

    const QString& expectedAud() const { return expectedAud_; }
    std::exception_ptr validate(const Jwt&) const override { return nullptr; }

private:
    QString expectedAud_;
};

// The expiry check: "exp" must be a number, and "exp" plus the leeway later than the base time.
class IdTokenExpValidator final : public JwtValidator {
public:
    class ValidationError : public SignInError {
    public:
        enum class Code { missingExp, pastExp };

        static ValidationError missingExp();
        // Both in seconds since 1970.
        static ValidationError pastExp(double currentTime, double expirationTime);

        Code code() const noexcept { return code_; }

    private:
        ValidationError(Code code, QString message);
        Code code_;
    };

    IdTokenExpValidator(TimePoint baseTime, std::chrono::milliseconds leeway);

    TimePoint baseTime() const { return baseTime_; }
    std::chrono::milliseconds leeway() const { return leeway_; }
    std::exception_ptr validate(const Jwt& jwt) const override;

private:
    TimePoint baseTime_;
    std::chrono::milliseconds leeway_;
};

// The not-before check, made when the token has "nbf": it must be a number, and "nbf" minus the
// leeway not later than the base time.
class IdTokenNbfValidator final : public JwtValidator {
public:
    class ValidationError : public SignInError {
    public:
        enum class Code { invalidNbf, futureNbf };

        static ValidationError invalidNbf();
        // Both in seconds since 1970.
        static ValidationError futureNbf(double currentTime, double notBeforeTime);

        Code code() const noexcept { return code_; }

    private:
        ValidationError(Code code, QString message);
        Code code_;
    };

    IdTokenNbfValidator(TimePoint baseTime, std::chrono::milliseconds leeway);

    TimePoint baseTime() const { return baseTime_; }
    std::chrono::milliseconds leeway() const { return leeway_; }
    std::exception_ptr validate(const Jwt& jwt) const override;

private:
    TimePoint baseTime_;
    std::chrono::milliseconds leeway_;
};

// The issued-at check: "iat" must be a number; its value is not compared with the clock.
class IdTokenIatValidator final : public JwtValidator {
public:
    class ValidationError : public SignInError {
    public:
        enum class Code { missingIat };
        ValidationError() : SignInError(QStringLiteral("Issued At (iat) claim must be a number present in the ID token")) {}
        Code code() const noexcept { return Code::missingIat; }
    };

    std::exception_ptr validate(const Jwt& jwt) const override;
};

// The nonce check: "nonce" must be text equal to the nonce the sign-in sent.
class IdTokenNonceValidator final : public JwtValidator {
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

    explicit IdTokenNonceValidator(QString expectedNonce) : expectedNonce_(std::move(expectedNonce)) {}

    const QString& expectedNonce() const { return expectedNonce_; }
    std::exception_ptr validate(const Jwt& jwt) const override;

private:
    QString expectedNonce_;
};

// The authorized-party check, made when "aud" names several audiences: "azp" must be the client id.
class IdTokenAzpValidator final : public JwtValidator {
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

    explicit IdTokenAzpValidator(QString expectedAzp) : expectedAzp_(std::move(expectedAzp)) {}

    const QString& expectedAzp() const { return expectedAzp_; }
    std::exception_ptr validate(const Jwt& jwt) const override;

private:
    QString expectedAzp_;
};

// The authentication-time check, made when a max age is set: "auth_time" must be a number,
// and "auth_time" plus leeway plus max age not earlier than the base time.
class IdTokenAuthTimeValidator final : public JwtValidator {
public:
    class ValidationError : public SignInError {
    public:
        enum class Code { missingAuthTime, pastLastAuth };

        static ValidationError missingAuthTime();
        // Both in seconds since 1970.
        static ValidationError pastLastAuth(double currentTime, double lastAuthTime);

        Code code() const noexcept { return code_; }

    private:
        ValidationError(Code code, QString message);
        Code code_;
    };

    IdTokenAuthTimeValidator(TimePoint baseTime, std::chrono::milliseconds leeway, int maxAge);

    TimePoint baseTime() const { return baseTime_; }
    std::chrono::milliseconds leeway() const { return leeway_; }
    int maxAge() const { return maxAge_; }
    std::exception_ptr validate(const Jwt& jwt) const override;

private:
    TimePoint baseTime_;
    std::chrono::milliseconds leeway_;
    int maxAge_;
};

// The organization-id check: "org_id" must be text equal to the expected organization.
class IdTokenOrgIdValidator final : public JwtValidator {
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

    explicit IdTokenOrgIdValidator(QString expectedOrgId) : expectedOrgId_(std::move(expectedOrgId)) {}

    const QString& expectedOrgId() const { return expectedOrgId_; }
    std::exception_ptr validate(const Jwt& jwt) const override;

private:
    QString expectedOrgId_;
};

// The organization-name check: "org_name" must equal the expected name in lower case (the claim
// itself is compared as it stands).
class IdTokenOrgNameValidator final : public JwtValidator {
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

    explicit IdTokenOrgNameValidator(QString expectedOrgName) : expectedOrgName_(std::move(expectedOrgName)) {}

    const QString& expectedOrgName() const { return expectedOrgName_; }
    std::exception_ptr validate(const Jwt& jwt) const override;

private:
    QString expectedOrgName_;
};

// Runs its checks in order and reports the first error; later checks do not run.
class IdTokenClaimsValidator final : public JwtValidator {
public:
    explicit IdTokenClaimsValidator(std::vector<std::shared_ptr<const JwtValidator>> validators);

    const std::vector<std::shared_ptr<const JwtValidator>>& validators() const { return validators_; }
    std::exception_ptr validate(const Jwt& jwt) const override;

private:
    std::vector<std::shared_ptr<const JwtValidator>> validators_;
};

} // namespace vx
