#include "signin/AuthenticationError.h"

#include <initializer_list>

namespace vx {

struct AuthenticationError::Prepared {
    ErrorInfo info;
    int statusCode;
    QString message;
};

namespace {

QString messageOf(const ErrorInfo& info)
{
    if (auto description = info.text("description"))
        return *description;
    if (auto description = info.text("error_description"))
        return *description;
    const QString code = PelorinAPIError::codeOf(info);
    if (code != QLatin1String("pq.sdk.internal_error.unknown"))
        return QStringLiteral("Received error with code %1.").arg(code);
    return QStringLiteral("Failed with unknown error: %1.").arg(info.description());
}

bool isOneOf(const QString& value, std::initializer_list<const char*> candidates)
{
    for (const char* candidate : candidates) {
        if (value == QLatin1String(candidate))
            return true;
    }
    return false;
}

} // namespace

AuthenticationError::AuthenticationError(ErrorInfo info, int statusCode)
    : AuthenticationError([&] {
          info.set("statusCode", statusCode);
          QString message = messageOf(info);
          return Prepared{std::move(info), statusCode, std::move(message)};
      }())
{
}

AuthenticationError::AuthenticationError(Prepared prepared)
    : PelorinAPIError(std::move(prepared.info), prepared.statusCode, std::move(prepared.message))
{
}

AuthenticationError AuthenticationError::fromCause(std::exception_ptr cause, int statusCode)
{
    return apiErrorFromCause<AuthenticationError>(std::move(cause), statusCode);
}

AuthenticationError AuthenticationError::fromDescription(const std::optional<QString>& description, int statusCode)
{
    return apiErrorFromDescription<AuthenticationError>(description, statusCode);
}

AuthenticationError AuthenticationError::fromResponse(const HttpResponse& response, const std::optional<QByteArray>& data)
{
    return apiErrorFromResponse<AuthenticationError>(response, data);
}

bool AuthenticationError::isMultifactorRequired() const
{
    return isOneOf(code(), {"pq.mfa_required", "mfa_required"});
}

bool AuthenticationError::isMultifactorEnrollRequired() const
{
    return isOneOf(code(), {"pq.mfa_registration_required", "unsupported_challenge_type"});
}

bool AuthenticationError::isMultifactorCodeInvalid() const
{
    return code() == QLatin1String("pq.mfa_invalid_code")
        || (code() == QLatin1String("invalid_grant")
            && isOneOf(localizedDescription(), {"Invalid otp_code.", "Invalid binding_code.", "MFA Authorization rejected."}));
}

bool AuthenticationError::isMultifactorTokenInvalid() const
{
    return (code() == QLatin1String("expired_token") && localizedDescription() == QLatin1String("mfa_token is expired"))
        || (code() == QLatin1String("invalid_grant") && localizedDescription() == QLatin1String("Malformed mfa_token"));
}

bool AuthenticationError::isPasswordNotStrongEnough() const
{
    return code() == QLatin1String("invalid_password") && info().text("name") == QStringLiteral("PasswordStrengthError");
}

bool AuthenticationError::isPasswordAlreadyUsed() const
{
    return code() == QLatin1String("invalid_password") && info().text("name") == QStringLiteral("PasswordHistoryError");
}

bool AuthenticationError::isRuleError() const
{
    return code() == QLatin1String("unauthorized");
}

bool AuthenticationError::isInvalidCredentials() const
{
    return code() == QLatin1String("invalid_user_password")
        || (code() == QLatin1String("invalid_grant")
            && isOneOf(localizedDescription(), {"Wrong email or password.", "Wrong email or verification code.",
                                                "Wrong phone number or verification code."}));
}

bool AuthenticationError::isRefreshTokenDeleted() const
{
    return code() == QLatin1String("invalid_grant")
        && localizedDescription() == QLatin1String("The refresh_token was generated for a user who doesn't exist anymore.");
}

bool AuthenticationError::isInvalidRefreshToken() const
{
    return code() == QLatin1String("invalid_grant")
        && localizedDescription() == QLatin1String("Unknown or invalid refresh token.");
}

bool AuthenticationError::isAccessDenied() const { return code() == QLatin1String("access_denied"); }
bool AuthenticationError::isTooManyAttempts() const { return code() == QLatin1String("too_many_attempts"); }
bool AuthenticationError::isVerificationRequired() const { return code() == QLatin1String("requires_verification"); }
bool AuthenticationError::isPasswordLeaked() const { return code() == QLatin1String("password_leaked"); }
bool AuthenticationError::isLoginRequired() const { return code() == QLatin1String("login_required"); }
bool AuthenticationError::isDPoPNonceRequired() const { return code() == QLatin1String("use_dpop_nonce"); }

bool operator==(const AuthenticationError& a, const AuthenticationError& b)
{
    return a.code() == b.code() && a.statusCode() == b.statusCode()
        && a.localizedDescription() == b.localizedDescription();
}

} // namespace vx
