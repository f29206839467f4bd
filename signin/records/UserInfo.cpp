#include "signin/records/UserInfo.h"

#include "signin/JsonFields.h"
#include "signin/records/SignInDates.h"

namespace vx {
namespace {

std::optional<QString> text(const Json& claims, const char* key)
{
    return json_fields::textOf(json_fields::valueOf(claims, key));
}

std::optional<bool> boolean(const Json& claims, const char* key)
{
    const Json& value = json_fields::valueOf(claims, key);
    if (!value.is_boolean())
        return std::nullopt;
    return value.get<bool>();
}

std::optional<QUrl> url(const Json& claims, const char* key)
{
    const auto value = text(claims, key);
    if (!value)
        return std::nullopt;
    const QUrl parsed(*value, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.isEmpty())
        return std::nullopt;
    return parsed;
}

std::optional<QMap<QString, QString>> readAddress(const Json& claims)
{
    const Json& value = json_fields::valueOf(claims, "address");
    if (!value.is_object())
        return std::nullopt;
    QMap<QString, QString> entries;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (!it->is_string())
            return std::nullopt;
        entries.insert(QString::fromStdString(it.key()), QString::fromStdString(it->get<std::string>()));
    }
    return entries;
}

std::optional<TimePoint> readUpdatedAt(const Json& claims)
{
    const auto value = text(claims, "updated_at");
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
        QStringLiteral("sub"), QStringLiteral("name"), QStringLiteral("given_name"), QStringLiteral("family_name"),
        QStringLiteral("middle_name"), QStringLiteral("nickname"), QStringLiteral("preferred_username"),
        QStringLiteral("profile"), QStringLiteral("picture"), QStringLiteral("website"), QStringLiteral("email"),
        QStringLiteral("email_verified"), QStringLiteral("gender"), QStringLiteral("birthdate"),
        QStringLiteral("zoneinfo"), QStringLiteral("locale"), QStringLiteral("phone_number"),
        QStringLiteral("phone_number_verified"), QStringLiteral("address"), QStringLiteral("updated_at"),
    };
    return claims;
}

std::optional<UserInfo> UserInfo::fromJson(const Json& claims)
{
    const auto sub = text(claims, "sub");
    if (!sub)
        return std::nullopt;
    UserInfo info;
    info.sub = *sub;
    info.name = text(claims, "name");
    info.givenName = text(claims, "given_name");
    info.familyName = text(claims, "family_name");
    info.middleName = text(claims, "middle_name");
    info.nickname = text(claims, "nickname");
    info.preferredUsername = text(claims, "preferred_username");
    info.profile = url(claims, "profile");
    info.picture = url(claims, "picture");
    info.website = url(claims, "website");
    info.email = text(claims, "email");
    info.emailVerified = boolean(claims, "email_verified");
    info.gender = text(claims, "gender");
    info.birthdate = text(claims, "birthdate");
    if (const auto zone = text(claims, "zoneinfo")) {
        const QTimeZone timeZone(zone->toUtf8());
        if (timeZone.isValid())
            info.zoneinfo = timeZone;
    }
    if (const auto locale = text(claims, "locale"))
        info.locale = QLocale(*locale);
    info.phoneNumber = text(claims, "phone_number");
    info.phoneNumberVerified = boolean(claims, "phone_number_verified");
    info.address = readAddress(claims);
    info.updatedAt = readUpdatedAt(claims);
    for (auto it = claims.begin(); it != claims.end(); ++it) {
        if (!publicClaims().contains(QString::fromStdString(it.key())))
            info.customClaims[it.key()] = it.value();
    }
    return info;
}

} // namespace vx
