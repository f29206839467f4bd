#include "signin/tokens/Jwt.h"

#include "core/crypto/Base64Url.h"
#include "core/json/JsonCoding.h"
#include "signin/records/SignInDates.h"

#include <QRegularExpression>

#include <cmath>

namespace vx {
namespace {

std::optional<Json> decodePart(const QString& part)
{
    const auto bytes = decodeJwtPart(part);
    if (!bytes)
        return std::nullopt;
    auto json = json::tryParse(*bytes);
    if (!json || !json->is_object())
        return std::nullopt;
    return json;
}

// A claim's number: a finite JSON number, or text that is wholly a decimal number. Infinities,
// NaN and hexadecimal text would let a time claim never expire.
std::optional<double> decimalClaimValue(const Json* value)
{
    if (!value)
        return std::nullopt;
    if (value->is_number()) {
        const double number = value->get<double>();
        return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
    }
    if (!value->is_string())
        return std::nullopt;
    static const QRegularExpression decimal(
        QStringLiteral(R"(^[+-]?(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)(?:[eE][+-]?[0-9]+)?$)"));
    const QString text = QString::fromStdString(value->get<std::string>());
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

} // namespace

std::optional<QByteArray> decodeJwtPart(const QString& part)
{
    for (const QChar c : part) {
        const char16_t u = c.unicode();
        const bool allowed =
            (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'-' || u == u'_';
        if (!allowed)
            return std::nullopt;
    }
    auto bytes = decodeBase64URLSafe(part);
    // Leftover bits that are not zero, or a lone final character, spell the same bytes another way.
    if (!bytes || encodeBase64URLSafe(*bytes) != part)
        return std::nullopt;
    return bytes;
}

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
    return decimalClaimValue(json::Decoder(claims_).object().find(name));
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
