#include "signin/tokens/IdTokenClaims.h"

#include "signin/records/SignInDates.h"
#include "signin/tokens/Jwt.h"

#include <charconv>
#include <cmath>

namespace vx {

QString formatClaimSeconds(double seconds)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (std::isfinite(seconds) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text.append(QStringLiteral(".0"));
    return text;
}

IdTokenIssValidator::ValidationError IdTokenIssValidator::ValidationError::missingIss()
{
    return ValidationError(Code::missingIss, QStringLiteral("Issuer (iss) claim must be a string present in the ID token"));
}

IdTokenIssValidator::ValidationError IdTokenIssValidator::ValidationError::mismatchedIss(const QString& actual,
                                                                                         const QString& expected)
{
    return ValidationError(
        Code::mismatchedIss,
        QStringLiteral("Issuer (iss) claim mismatch in the ID token, expected (%2), found (%1)").arg(actual, expected),
        actual, expected);
}

std::exception_ptr IdTokenIssValidator::validate(const Jwt& jwt) const
{
    return checkClaimValue(jwt.stringClaim("iss"), expectedIss_, ValidationError::missingIss,
                           ValidationError::mismatchedIss);
}

std::exception_ptr IdTokenSubValidator::validate(const Jwt& jwt) const
{
    const auto sub = jwt.stringClaim("sub");
    if (!sub || sub->isEmpty())
        return std::make_exception_ptr(ValidationError());
    return nullptr;
}

IdTokenExpValidator::ValidationError::ValidationError(Code code, QString message)
    : SignInError(std::move(message))
    , code_(code)
{
}

IdTokenExpValidator::ValidationError IdTokenExpValidator::ValidationError::missingExp()
{
    return ValidationError(Code::missingExp,
                           QStringLiteral("Expiration time (exp) claim must be a number present in the ID token"));
}

IdTokenExpValidator::ValidationError IdTokenExpValidator::ValidationError::pastExp(double currentTime, double expirationTime)
{
    return ValidationError(Code::pastExp,
                           QStringLiteral("Expiration time (exp) claim error in the ID token; current time (%1) is "
                                          "after expiration time (%2)")
                               .arg(formatClaimSeconds(currentTime), formatClaimSeconds(expirationTime)));
}

IdTokenExpValidator::IdTokenExpValidator(TimePoint baseTime, std::chrono::milliseconds leeway)
    : baseTime_(baseTime)
    , leeway_(leeway)
{
}

std::exception_ptr IdTokenExpValidator::validate(const Jwt& jwt) const
{
    const auto exp = jwt.numberClaim("exp");
    if (!exp)
        return std::make_exception_ptr(ValidationError::missingExp());
    const double now = signin_dates::secondsSince1970(baseTime_);
    const double limit = *exp + std::chrono::duration<double>(leeway_).count();
    if (limit > now)
        return nullptr;
    return std::make_exception_ptr(ValidationError::pastExp(now, limit));
}

IdTokenNbfValidator::ValidationError::ValidationError(Code code, QString message)
    : SignInError(std::move(message))
    , code_(code)
{
}

IdTokenNbfValidator::ValidationError IdTokenNbfValidator::ValidationError::invalidNbf()
{
    return ValidationError(Code::invalidNbf, QStringLiteral("Not Before (nbf) claim must be a number in the ID token"));
}

IdTokenNbfValidator::ValidationError IdTokenNbfValidator::ValidationError::futureNbf(double currentTime,
                                                                                     double notBeforeTime)
{
    return ValidationError(Code::futureNbf,
                           QStringLiteral("Not Before (nbf) claim error in the ID token; current time (%1) is before "
                                          "not-before time (%2)")
                               .arg(formatClaimSeconds(currentTime), formatClaimSeconds(notBeforeTime)));
}

IdTokenNbfValidator::IdTokenNbfValidator(TimePoint baseTime, std::chrono::milliseconds leeway)
    : baseTime_(baseTime)
    , leeway_(leeway)
{
}

std::exception_ptr IdTokenNbfValidator::validate(const Jwt& jwt) const
{
    const auto nbf = jwt.numberClaim("nbf");
    if (!nbf)
        return std::make_exception_ptr(ValidationError::invalidNbf());
    const double now = signin_dates::secondsSince1970(baseTime_);
    const double limit = *nbf - std::chrono::duration<double>(leeway_).count();
    if (now >= limit)
        return nullptr;
    return std::make_exception_ptr(ValidationError::futureNbf(now, limit));
}

std::exception_ptr IdTokenIatValidator::validate(const Jwt& jwt) const
{
    if (!jwt.numberClaim("iat"))
        return std::make_exception_ptr(ValidationError());
    return nullptr;
}

IdTokenNonceValidator::ValidationError IdTokenNonceValidator::ValidationError::missingNonce()
{
    return ValidationError(Code::missingNonce,
                           QStringLiteral("Nonce (nonce) claim must be a string present in the ID token"));
}

IdTokenNonceValidator::ValidationError IdTokenNonceValidator::ValidationError::mismatchedNonce(const QString& actual,
                                                                                               const QString& expected)
{
    return ValidationError(Code::mismatchedNonce,
                           QStringLiteral("Nonce (nonce) claim value mismatch in the ID token; expected (%2), found (%1)")
                               .arg(actual, expected),
                           actual, expected);
}

std::exception_ptr IdTokenNonceValidator::validate(const Jwt& jwt) const
{
    return checkClaimValue(jwt.stringClaim("nonce"), expectedNonce_, ValidationError::missingNonce,
                           ValidationError::mismatchedNonce);
}

IdTokenAzpValidator::ValidationError IdTokenAzpValidator::ValidationError::missingAzp()
{
    return ValidationError(Code::missingAzp, QStringLiteral("Authorized Party (azp) claim must be a string present in the "
                                                            "ID token when Audience (aud) claim has multiple values"));
}

IdTokenAzpValidator::ValidationError IdTokenAzpValidator::ValidationError::mismatchedAzp(const QString& actual,
                                                                                         const QString& expected)
{
    return ValidationError(Code::mismatchedAzp,
                           QStringLiteral("Authorized Party (azp) claim mismatch in the ID token; expected (%2), found (%1)")
                               .arg(actual, expected),
                           actual, expected);
}

std::exception_ptr IdTokenAzpValidator::validate(const Jwt& jwt) const
{
    return checkClaimValue(jwt.stringClaim("azp"), expectedAzp_, ValidationError::missingAzp,
                           ValidationError::mismatchedAzp);
}

IdTokenAuthTimeValidator::ValidationError::ValidationError(Code code, QString message)
    : SignInError(std::move(message))
    , code_(code)
{
}

IdTokenAuthTimeValidator::ValidationError IdTokenAuthTimeValidator::ValidationError::missingAuthTime()
{
    return ValidationError(Code::missingAuthTime,
                           QStringLiteral("Authentication Time (auth_time) claim must be a number present in the ID "
                                          "token when Max Age (max_age) is specified"));
}

IdTokenAuthTimeValidator::ValidationError IdTokenAuthTimeValidator::ValidationError::pastLastAuth(double currentTime,
                                                                                                  double lastAuthTime)
{
    return ValidationError(Code::pastLastAuth,
                           QStringLiteral("Authentication Time (auth_time) claim in the ID token indicates that too "
                                          "much time has passed since the last user authentication. Current time (%1) "
                                          "is after last auth time (%2)")
                               .arg(formatClaimSeconds(currentTime), formatClaimSeconds(lastAuthTime)));
}

IdTokenAuthTimeValidator::IdTokenAuthTimeValidator(TimePoint baseTime, std::chrono::milliseconds leeway, int maxAge)
    : baseTime_(baseTime)
    , leeway_(leeway)
    , maxAge_(maxAge)
{
}

std::exception_ptr IdTokenAuthTimeValidator::validate(const Jwt& jwt) const
{
    const auto authTime = jwt.numberClaim("auth_time");
    if (!authTime)
        return std::make_exception_ptr(ValidationError::missingAuthTime());
    const double now = signin_dates::secondsSince1970(baseTime_);
    const double limit = *authTime + std::chrono::duration<double>(leeway_).count() + double(maxAge_);
    if (now <= limit)
        return nullptr;
    return std::make_exception_ptr(ValidationError::pastLastAuth(now, limit));
}

IdTokenOrgIdValidator::ValidationError IdTokenOrgIdValidator::ValidationError::missingOrgId()
{
    return ValidationError(Code::missingOrgId,
                           QStringLiteral("Organization Id (org_id) claim must be a string present in the ID token"));
}

IdTokenOrgIdValidator::ValidationError IdTokenOrgIdValidator::ValidationError::mismatchedOrgId(const QString& actual,
                                                                                               const QString& expected)
{
    return ValidationError(
        Code::mismatchedOrgId,
        QStringLiteral("Organization Id (org_id) claim value mismatch in the ID token; expected (%2), found (%1)")
            .arg(actual, expected),
        actual, expected);
}

std::exception_ptr IdTokenOrgIdValidator::validate(const Jwt& jwt) const
{
    return checkClaimValue(jwt.stringClaim("org_id"), expectedOrgId_, ValidationError::missingOrgId,
                           ValidationError::mismatchedOrgId);
}

IdTokenOrgNameValidator::ValidationError IdTokenOrgNameValidator::ValidationError::missingOrgName()
{
    return ValidationError(Code::missingOrgName,
                           QStringLiteral("Organization Name (org_name) claim must be a string present in the ID token"));
}

IdTokenOrgNameValidator::ValidationError IdTokenOrgNameValidator::ValidationError::mismatchedOrgName(const QString& actual,
                                                                                                     const QString& expected)
{
    return ValidationError(
        Code::mismatchedOrgName,
        QStringLiteral("Organization Name (org_name) claim value mismatch in the ID token; expected (%2), found (%1)")
            .arg(actual, expected),
        actual, expected);
}

std::exception_ptr IdTokenOrgNameValidator::validate(const Jwt& jwt) const
{
    return checkClaimValue(jwt.stringClaim("org_name"), expectedOrgName_.toLower(), expectedOrgName_,
                           ValidationError::missingOrgName, ValidationError::mismatchedOrgName);
}

IdTokenClaimsValidator::IdTokenClaimsValidator(std::vector<std::shared_ptr<const JwtValidator>> validators)
    : validators_(std::move(validators))
{
}

std::exception_ptr IdTokenClaimsValidator::validate(const Jwt& jwt) const
{
    for (const auto& validator : validators_) {
        if (auto error = validator->validate(jwt))
            return error;
    }
    return nullptr;
}

} // namespace vx
