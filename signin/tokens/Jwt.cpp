#include "signin/tokens/Jwt.h"

#include "core/crypto/Base64Url.h"
#include "core/json/JsonCoding.h"
#include "signin/records/SignInDates.h"

namespace vx {
namespace {

std::optional<Json> decodePart(const QString& part)
{
    const auto bytes = decodeBase64URLSafe(part);
    if (!bytes)
        return std::nullopt;
    auto json = json::tryParse(*bytes);
    if (!json || !json->is_object())
        return std::nullopt;
    return json;
}

} // namespace

Jwt::Jwt(Json header, Json claims, QString signature, QString string)
    : header_(std::move(header))
    , claims_(std::move(claims))
    , signature_(std::move(signature))
    , string_(std::move(string))
{
}

std::optional<Jwt> Jwt::decode(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return std::nullopt;
    auto header = decodePart(parts[0]);
    auto claims = decodePart(parts[1]);
    if (!header || !claims)
        return std::nullopt;
    return Jwt(std::move(*header), std::move(*claims), parts[2], text);
}

std::optional<QString> Jwt::stringClaim(const std::string& name) const
{
    return json::Decoder(claims_).object().lenient<QString>(name);
}

std::optional<double> Jwt::numberClaim(const std::string& name) const
{
    return numericValue(json::Decoder(claims_).object().find(name));
}

std::optional<TimePoint> Jwt::dateClaim(const std::string& name) const
{
    const auto seconds = numberClaim(name);
    if (!seconds)
        return std::nullopt;
    return signin_dates::fromSecondsSince1970(*seconds);
}

std::optional<QStringList> Jwt::arrayClaim(const std::string& name) const
{
    const json::ObjectDecoder claims = json::Decoder(claims_).object();
    if (auto single = claims.lenient<QString>(name))
        return QStringList{std::move(*single)};
    return claims.lenient<QList<QString>>(name);
}

std::optional<QString> Jwt::headerText(const std::string& name) const
{
    return json::Decoder(header_).object().lenient<QString>(name);
}

} // namespace vx
