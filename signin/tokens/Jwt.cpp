#include "signin/tokens/Jwt.h"

#include "core/crypto/Base64Url.h"
#include "signin/JsonFields.h"
#include "signin/records/SignInDates.h"

namespace vx {
namespace {

std::optional<Json> decodePart(const QString& part)
{
    const auto bytes = decodeBase64URLSafe(part);
    if (!bytes)
        return std::nullopt;
    auto json = json_fields::parse(*bytes);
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
    return json_fields::textOf(json_fields::valueOf(claims_, name));
}

std::optional<double> Jwt::numberClaim(const std::string& name) const
{
    const Json& value = json_fields::valueOf(claims_, name);
    if (value.is_number())
        return value.get<double>();
    if (value.is_string())
        return signin_dates::parseNumber(QString::fromStdString(value.get<std::string>()));
    return std::nullopt;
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
    const Json& value = json_fields::valueOf(claims_, name);
    if (value.is_string())
        return QStringList{QString::fromStdString(value.get<std::string>())};
    if (!value.is_array())
        return std::nullopt;
    QStringList list;
    for (const Json& element : value) {
        if (!element.is_string())
            return std::nullopt;
        list << QString::fromStdString(element.get<std::string>());
    }
    return list;
}

std::optional<QString> Jwt::headerText(const std::string& name) const
{
    return json_fields::textOf(json_fields::valueOf(header_, name));
}

} // namespace vx
