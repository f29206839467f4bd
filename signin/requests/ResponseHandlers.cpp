#include "signin/requests/ResponseHandlers.h"

#include "signin/JsonFields.h"
#include "signin/records/SignInDates.h"
#include "signin/tokens/Jwt.h"

namespace vx {
namespace {

const ResponseValue& acceptedOrThrow(const ResponseResult<AuthenticationError>& result)
{
    if (const auto* error = std::get_if<AuthenticationError>(&result))
        throw *error;
    return std::get<ResponseValue>(result);
}

QString textOrEmpty(const Json& object, const char* key)
{
    return json_fields::textOf(json_fields::valueOf(object, key)).value_or(QString());
}

TimePoint fromEpochNumber(double n)
{
    // Counts beyond 10^12 are milliseconds.
    if (n > 1e12)
        n /= 1000.0;
    return signin_dates::fromSecondsSince1970(n);
}

std::optional<TimePoint> parseISO8601(const QString& text)
{
    // Whole seconds with "Z" or an offset (which also covers the provider's third form),
    // then three fractional digits with a zone.
    if (auto date = signin_dates::parseInternetDateTime(text))
        return date;
    return signin_dates::parseDateTimeWithMilliseconds(text);
}

TimePoint expiryOf(const Json& object, TimePoint now)
{
    if (auto n = numericValue(json_fields::valueOf(object, "expires_in")))
        return signin_dates::adding(now, *n);
    if (auto n = numericValue(json_fields::valueOf(object, "expiresIn")))
        return signin_dates::adding(now, *n);
    if (auto n = numericValue(json_fields::valueOf(object, "expires_at")))
        return fromEpochNumber(*n);
    if (auto n = numericValue(json_fields::valueOf(object, "expiresAt")))
        return fromEpochNumber(*n);
    auto text = json_fields::textOf(json_fields::valueOf(object, "expires_at"));
    if (!text)
        text = json_fields::textOf(json_fields::valueOf(object, "expiresAt"));
    if (text) {
        if (auto date = parseISO8601(*text))
            return *date;
    }
    return now;
}

} // namespace

std::optional<double> numericValue(const Json& value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_string())
        return signin_dates::parseNumber(QString::fromStdString(value.get<std::string>()));
    return std::nullopt;
}

std::optional<TimePoint> jwtExpiry(const QString& token)
{
    if (token.split(QLatin1Char('.'), Qt::SkipEmptyParts).size() != 3)
        return std::nullopt;
    const auto jwt = Jwt::decode(token);
    if (!jwt)
        return std::nullopt;
    return jwt->dateClaim("exp");
}

Credentials readTokenResponse(const ResponseResult<AuthenticationError>& result, TimePoint now)
{
    const ResponseValue& accepted = acceptedOrThrow(result);
    if (!accepted.data)
        throw AuthenticationError::fromResponse(accepted.value, std::nullopt);
    const auto body = json_fields::parse(*accepted.data);
    if (!body || !body->is_object())
        throw AuthenticationError::fromResponse(accepted.value, accepted.data);

    const QString accessToken = textOrEmpty(*body, "access_token");
    const QString tokenType = textOrEmpty(*body, "token_type");
    const QString idToken = textOrEmpty(*body, "id_token");
    const auto refreshToken = json_fields::textOf(json_fields::valueOf(*body, "refresh_token"));
    const auto scope = json_fields::textOf(json_fields::valueOf(*body, "scope"));

    TimePoint expiry = expiryOf(*body, now);
    // No future expiry from the answer: the tokens' own claims decide.
    if (expiry <= now && (!accessToken.isEmpty() || !idToken.isEmpty())) {
        if (auto claimed = jwtExpiry(accessToken))
            expiry = *claimed;
        else if (auto claimed = jwtExpiry(idToken))
            expiry = *claimed;
    }
    return Credentials(accessToken, tokenType, idToken, refreshToken, expiry, scope, std::nullopt);
}

DatabaseUser readSignupResponse(const ResponseResult<AuthenticationError>& result)
{
    const ResponseValue& accepted = acceptedOrThrow(result);
    const auto body = accepted.data ? json_fields::parse(*accepted.data) : std::nullopt;
    const auto email = body ? json_fields::textOf(json_fields::valueOf(*body, "email")) : std::nullopt;
    if (!body || !body->is_object() || !email)
        throw AuthenticationError::fromResponse(accepted.value, accepted.data);
    const Json& verified = json_fields::valueOf(*body, "email_verified");
    return DatabaseUser{*email, json_fields::textOf(json_fields::valueOf(*body, "username")),
                        verified.is_boolean() && verified.get<bool>()};
}

void readEmptyResponse(const ResponseResult<AuthenticationError>& result)
{
    if (const auto* error = std::get_if<AuthenticationError>(&result)) {
        if (error->code() != QLatin1String("pq.sdk.internal_error.empty"))
            throw *error;
    }
}

} // namespace vx
