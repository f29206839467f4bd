#include "signin/records/Credentials.h"

#include "signin/DecodingError.h"
#include "signin/JsonFields.h"
#include "signin/records/SignInDates.h"

namespace vx {
namespace {

QString quotedOptional(const std::optional<QString>& value, bool secret)
{
    if (!value)
        return QStringLiteral("nil");
    return QStringLiteral("Optional(\"%1\")").arg(secret ? QStringLiteral("<REDACTED>") : *value);
}

} // namespace

Credentials::Credentials(QString accessToken, QString tokenType, QString idToken, std::optional<QString> refreshToken,
                         TimePoint expiresIn, std::optional<QString> scope, std::optional<QString> recoveryCode)
    : accessToken_(std::move(accessToken))
    , tokenType_(std::move(tokenType))
    , expiresIn_(expiresIn)
    , refreshToken_(std::move(refreshToken))
    , idToken_(std::move(idToken))
    , scope_(std::move(scope))
    , recoveryCode_(std::move(recoveryCode))
{
}

Credentials Credentials::replacingTokens(const std::optional<QString>& idToken,
                                         const std::optional<QString>& refreshToken) const
{
    return Credentials(accessToken_, tokenType_, idToken.value_or(idToken_), refreshToken ? refreshToken : refreshToken_,
                       expiresIn_, scope_, std::nullopt);
}

Credentials Credentials::fromJson(const Json& object, TimePoint now)
{
    json_fields::object(object);
    const QString accessToken = json_fields::optionalText(object, "access_token").value_or(QString());
    const QString tokenType = json_fields::optionalText(object, "token_type").value_or(QString());
    const QString idToken = json_fields::optionalText(object, "id_token").value_or(QString());
    auto refreshToken = json_fields::optionalText(object, "refresh_token");
    auto scope = json_fields::optionalText(object, "scope");
    auto recoveryCode = json_fields::optionalText(object, "recovery_code");

    TimePoint expiry = now;
    const Json& expiresIn = json_fields::valueOf(object, "expires_in");
    if (expiresIn.is_string()) {
        if (const auto seconds = signin_dates::parseNumber(QString::fromStdString(expiresIn.get<std::string>())))
            expiry = signin_dates::adding(now, *seconds);
    } else if (expiresIn.is_number()) {
        expiry = signin_dates::adding(now, expiresIn.get<double>());
    }
    return Credentials(accessToken, tokenType, idToken, std::move(refreshToken), expiry, std::move(scope),
                       std::move(recoveryCode));
}

Json Credentials::toJson() const
{
    Json json = Json::object();
    json["access_token"] = accessToken_.toStdString();
    json["token_type"] = tokenType_.toStdString();
    json["expires_in"] = signin_dates::secondsSince1970(expiresIn_);
    json_fields::putOptionalText(json, "refresh_token", refreshToken_);
    json["id_token"] = idToken_.toStdString();
    json_fields::putOptionalText(json, "scope", scope_);
    json_fields::putOptionalText(json, "recovery_code", recoveryCode_);
    return json;
}

QString Credentials::description() const
{
    return QStringLiteral("Credentials(accessToken: \"<REDACTED>\", tokenType: \"%1\", idToken: \"<REDACTED>\", "
                          "refreshToken: %2, expiresIn: %3, scope: %4, recoveryCode: %5)")
        .arg(tokenType_, quotedOptional(refreshToken_, true), signin_dates::describe(expiresIn_),
             quotedOptional(scope_, false), quotedOptional(recoveryCode_, true));
}

} // namespace vx
