#include "signin/requests/ResponseHandlers.h"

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

// The body when it is a JSON object, else nothing.
std::optional<Json> objectBody(const std::optional<QByteArray>& data)
{
    auto body = data ? json::tryParse(*data) : std::nullopt;
    if (!body || !body->is_object())
        return std::nullopt;
    return body;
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

TimePoint expiryOf(const json::ObjectDecoder& object, TimePoint now)
{
    if (auto n = numericValue(object.find("expires_in")))
        return signin_dates::adding(now, *n);
    if (auto n = numericValue(object.find("expiresIn")))
        return signin_dates::adding(now, *n);
    if (auto n = numericValue(object.find("expires_at")))
        return fromEpochNumber(*n);
    if (auto n = numericValue(object.find("expiresAt")))
        return fromEpochNumber(*n);
    auto text = object.lenient<QString>("expires_at");
    if (!text)
        text = object.lenient<QString>("expiresAt");
    if (text) {
        if (auto date = parseISO8601(*text))
            return *date;
    }
    return now;
}

} // namespace

namespace response_detail {

Json parsedBody(const ResponseResult<AuthenticationError>& result)
{
    const ResponseValue& accepted = acceptedOrThrow(result);
    if (!accepted.data)
        throw AuthenticationError::fromResponse(accepted.value, std::nullopt);
    try {
        return json::parse(*accepted.data);
    } catch (...) {
        throw AuthenticationError::fromCause(std::current_exception(), 0);
    }
}

} // namespace response_detail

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
    const auto body = objectBody(accepted.data);
    if (!body)
        throw AuthenticationError::fromResponse(accepted.value, accepted.data);

    const json::Decoder decoder(*body);
    const json::ObjectDecoder object = decoder.object();
    const QString accessToken = object.lenient<QString>("access_token").value_or(QString());
    const QString tokenType = object.lenient<QString>("token_type").value_or(QString());
    const QString idToken = object.lenient<QString>("id_token").value_or(QString());
    const auto refreshToken = object.lenient<QString>("refresh_token");
    const auto scope = object.lenient<QString>("scope");

    TimePoint expiry = expiryOf(object, now);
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
    const auto body = objectBody(accepted.data);
    if (!body)
        throw AuthenticationError::fromResponse(accepted.value, accepted.data);
    const json::Decoder decoder(*body);
    const json::ObjectDecoder object = decoder.object();
    const auto email = object.lenient<QString>("email");
    if (!email)
        throw AuthenticationError::fromResponse(accepted.value, accepted.data);
    return DatabaseUser{*email, object.lenient<QString>("username"), object.lenient<bool>("email_verified").value_or(false)};
}

void readEmptyResponse(const ResponseResult<AuthenticationError>& result)
{
    if (const auto* error = std::get_if<AuthenticationError>(&result)) {
        if (error->code() != QLatin1String("pq.sdk.internal_error.empty"))
            throw *error;
    }
}

} // namespace vx
