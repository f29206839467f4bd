#include "signin/records/UserInfo.h"

#include "core/json/JsonCoding.h"
#include "signin/records/SignInDates.h"

namespace vx {
namespace {

std::optional<QUrl> url(const json::ObjectDecoder& claims, std::string_view key)
{
    const auto value = claims.lenient<QString>(key);
    if (!value)
        return std::nullopt;
    const QUrl parsed(*value, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.isEmpty())
        return std::nullopt;
    return parsed;
}

std::optional<QMap<QString, QString>> readAddress(const json::ObjectDecoder& claims)
{
    // Every part must be text, or there is no address.
    const auto parts = claims.lenient<std::map<QString, QString>>("address");
    if (!parts)
        return std::nullopt;
    return QMap<QString, QString>(*parts);
}

std::optional<TimePoint> readUpdatedAt(const json::ObjectDecoder& claims)
{
    const auto value = claims.lenient<QString>("updated_at");
    if (!value)
        return std::nullopt;
    if (const auto seconds = signin_dates::parseNumber(*value))
        return signin_dates::fromSecondsSince1970(*seconds);
    return signin_dates::parseUTCMilliseconds(*value);
}

} // namespace

const QStringList& UserInfo::publicClaims()
{
    static const QStringList claims = {
        QStringLiteral("sub"),
        QStringLiteral("name"),
        QStringLiteral("given_name"),
        QStringLiteral("family_name"),
        QStringLiteral("middle_name"),
        QStringLiteral("nickname"),
        QStringLiteral("preferred_username"),
        QStringLiteral("profile"),
        QStringLiteral("picture"),
        QStringLiteral("website"),
        QStringLiteral("email"),
        QStringLiteral("email_verified"),
        QStringLiteral("gender"),
        QStringLiteral("birthdate"),
        QStringLiteral("zoneinfo"),
        QStringLiteral("locale"),
        QStringLiteral("phone_number"),
        QStringLiteral("phone_number_verified"),
        QStringLiteral("address"),
        QStringLiteral("updated_at"),
    };
    return claims;
}

std::optional<UserInfo> UserInfo::fromClaims(const Json& json)
{
    if (!json.is_object())
        return std::nullopt;
    const json::Decoder decoder(json);
    const json::ObjectDecoder claims = decoder.object();
    const auto text = [&](std::string_view key) { return claims.lenient<QString>(key); };
    const auto boolean = [&](std::string_view key) { return claims.lenient<bool>(key); };
    const auto sub = text("sub");
    if (!sub)
        return std::nullopt;
    UserInfo info;
    info.sub = *sub;
    info.name = text("name");
    info.givenName = text("given_name");
    info.familyName = text("family_name");
    info.middleName = text("middle_name");
    info.nickname = text("nickname");
    info.preferredUsername = text("preferred_username");
    info.profile = url(claims, "profile");
    info.picture = url(claims, "picture");
    info.website = url(claims, "website");
    info.email = text("email");
    info.emailVerified = boolean("email_verified");
    info.gender = text("gender");
    info.birthdate = text("birthdate");
    if (const auto zone = text("zoneinfo")) {
        const QTimeZone timeZone(zone->toUtf8());
        if (timeZone.isValid())
            info.zoneinfo = timeZone;
    }
    if (const auto locale = text("locale"))
        info.locale = QLocale(*locale);
    info.phoneNumber = text("phone_number");
    info.phoneNumberVerified = boolean("phone_number_verified");
    info.address = readAddress(claims);
    info.updatedAt = readUpdatedAt(claims);
    for (const auto& [name, value] : claims.members()) {
        if (!publicClaims().contains(QString::fromStdString(name)))
            info.customClaims[name] = value;
    }
    return info;
}

} // namespace vx
