#include "signin/errors/AuthenticationError.h"

#include "core/json/JsonCoding.h"
#include "core/runtime/Error.h"
#include "platform/http/TransportError.h"
#include "signin/dpop/DPoP.h"

#include <QStringDecoder>
#include <QStringList>

#include <initializer_list>

namespace vx {

ErrorInfo::ErrorInfo() : values_(Json::object()) {}

ErrorInfo::ErrorInfo(Json values, std::exception_ptr cause)
    : values_(values.is_object() ? std::move(values) : Json::object())
    , cause_(std::move(cause))
{
}

std::optional<QString> ErrorInfo::text(const std::string& key) const
{
    return json::Decoder(values_).object().lenient<QString>(key);
}

void ErrorInfo::set(const std::string& key, Json value)
{
    values_[key] = std::move(value);
}

void ErrorInfo::remove(const std::string& key)
{
    if (values_.is_object())
        values_.erase(key);
}

QString ErrorInfo::description() const
{
    QStringList entries;
    for (auto it = values_.begin(); it != values_.end(); ++it) {
        entries << QStringLiteral("\"%1\": %2")
                       .arg(QString::fromStdString(it.key()),
                            QString::fromStdString(it.value().dump(-1, ' ', false, Json::error_handler_t::replace)));
    }
    if (cause_)
        entries << QStringLiteral("\"cause\": %1").arg(describe(cause_));
    if (entries.isEmpty())
        return QStringLiteral("[:]");
    return QLatin1Char('[') + entries.join(QStringLiteral(", ")) + QLatin1Char(']');
}

ErrorInfo ErrorInfo::fromCause(std::exception_ptr cause)
{
    return ErrorInfo(Json{{"code", "pq.sdk.internal_error.plain"}, {"description", "Unable to complete the operation."}},
                     std::move(cause));
}

ErrorInfo ErrorInfo::fromDescription(const std::optional<QString>& description)
{
    if (description)
        return ErrorInfo(Json{{"code", "pq.sdk.internal_error.plain"}, {"description", description->toStdString()}});
    return ErrorInfo(Json{{"code", "pq.sdk.internal_error.empty"}, {"description", "Empty response body."}});
}

ErrorInfo ErrorInfo::fromResponse(const http::Response& response, const std::optional<QByteArray>& data)
{
    ErrorInfo info;
    if (const auto challenge = dpopChallengeError(response)) {
        info.set("code", challenge->error.toStdString());
        if (challenge->description)
            info.set("description", challenge->description->toStdString());
    } else if (!data || data->isEmpty()) {
        return fromDescription(std::nullopt);
    } else {
        auto body = json::tryParse(*data);
        if (!body || !body->is_object())
            return fromDescription(decodeUtf8(*data));
        info = ErrorInfo(std::move(*body));
    }
    // Only the server's header may name a nonce; a body's own entry would pass for one.
    if (const auto nonce = response.headerFields.value("DPoP-Nonce"))
        info.set("dpop_nonce", nonce->toStdString());
    else
        info.remove("dpop_nonce");
    return info;
}

std::optional<QString> decodeUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

SignInApiError::SignInApiError(ErrorInfo info, int statusCode, QString message)
    : SignInError(std::move(message), info.cause())
    , info_(std::move(info))
    , statusCode_(statusCode)
    , code_(codeOf(info_))
{
}

SignInApiError::SignInApiError(ErrorInfo info, int statusCode, QString message, QString code)
    : SignInError(std::move(message), info.cause())
    , info_(std::move(info))
    , statusCode_(statusCode)
    , code_(std::move(code))
{
}

QString SignInApiError::codeOf(const ErrorInfo& info)
{
    if (auto error = info.text("error"))
        return *error;
    if (auto code = info.text("code"))
        return *code;
    return QStringLiteral("pq.sdk.internal_error.unknown");
}

bool SignInApiError::isNetworkError() const
{
    if (!cause())
        return false;
    try {
        std::rethrow_exception(cause());
    } catch (const http::TransportError& error) {
        return error.isNetworkUnavailable();
    } catch (...) {
        return false;
    }
}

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
    const QString code = SignInApiError::codeOf(info);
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
    : SignInApiError(std::move(prepared.info), prepared.statusCode, std::move(prepared.message))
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

AuthenticationError AuthenticationError::fromResponse(const http::Response& response, const std::optional<QByteArray>& data)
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
               && isOneOf(localizedDescription(),
                          {"Invalid otp_code.", "Invalid binding_code.", "MFA Authorization rejected."}));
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
           && localizedDescription()
                  == QLatin1String("The refresh_token was generated for a user who doesn't exist anymore.");
}

bool AuthenticationError::isInvalidRefreshToken() const
{
    return code() == QLatin1String("invalid_grant")
           && localizedDescription() == QLatin1String("Unknown or invalid refresh token.");
}

bool AuthenticationError::isAccessDenied() const
{
    return code() == QLatin1String("access_denied");
}
bool AuthenticationError::isTooManyAttempts() const
{
    return code() == QLatin1String("too_many_attempts");
}
bool AuthenticationError::isVerificationRequired() const
{
    return code() == QLatin1String("requires_verification");
}
bool AuthenticationError::isPasswordLeaked() const
{
    return code() == QLatin1String("password_leaked");
}
bool AuthenticationError::isLoginRequired() const
{
    return code() == QLatin1String("login_required");
}
bool AuthenticationError::isDPoPNonceRequired() const
{
    return code() == QLatin1String("use_dpop_nonce");
}

bool operator==(const AuthenticationError& a, const AuthenticationError& b)
{
    return a.code() == b.code() && a.statusCode() == b.statusCode() && a.localizedDescription() == b.localizedDescription();
}

} // namespace vx
