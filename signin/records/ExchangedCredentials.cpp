#include "signin/records/ExchangedCredentials.h"

#include "signin/DecodingError.h"
#include "signin/JsonFields.h"
#include "signin/records/SignInDates.h"

namespace vx {

Json ApiCredentials::toJson() const
{
    return Json{{"access_token", accessToken.toStdString()},
                {"token_type", tokenType.toStdString()},
                {"expires_in", signin_dates::secondsSince1970(expiresIn)},
                {"scope", scope.toStdString()}};
}

ApiCredentials ApiCredentials::fromJson(const Json& object)
{
    json_fields::object(object);
    ApiCredentials credentials;
    credentials.accessToken = json_fields::requiredText(object, "access_token");
    credentials.tokenType = json_fields::requiredText(object, "token_type");
    if (!object.contains("expires_in"))
        throw DecodingError::keyNotFound(QStringLiteral("expires_in"));
    const Json& expiry = object.at("expires_in");
    if (!expiry.is_number())
        throw DecodingError::typeMismatch(QStringLiteral("expires_in"), QStringLiteral("Double"));
    credentials.expiresIn = signin_dates::fromSecondsSince1970(expiry.get<double>());
    credentials.scope = json_fields::requiredText(object, "scope");
    return credentials;
}

QString ApiCredentials::description() const
{
    return QStringLiteral("APICredentials(accessToken: \"<REDACTED>\", tokenType: \"%1\", expiresIn: %2, scope: \"%3\")")
        .arg(tokenType, signin_dates::describe(expiresIn), scope);
}

Json SsoCredentials::toJson(TimePoint now) const
{
    Json json = Json::object();
    json["access_token"] = sessionTransferToken.toStdString();
    json["issued_token_type"] = issuedTokenType.toStdString();
    json["expires_in"] = signin_dates::secondsSince1970(expiresIn) - signin_dates::secondsSince1970(now);
    json["id_token"] = idToken.toStdString();
    json_fields::putOptionalText(json, "refresh_token", refreshToken);
    return json;
}

SsoCredentials SsoCredentials::fromJson(const Json& object, TimePoint now)
{
    json_fields::object(object);
    SsoCredentials credentials;
    credentials.sessionTransferToken = json_fields::requiredText(object, "access_token");
    credentials.issuedTokenType = json_fields::requiredText(object, "issued_token_type");
    credentials.idToken = json_fields::requiredText(object, "id_token");
    credentials.refreshToken = json_fields::optionalText(object, "refresh_token");

    // Dates are read as seconds since 1970, and a number is taken as a lifetime before
    // that, so only a number or a numeric text is understood.
    const Json& expiry = json_fields::valueOf(object, "expires_in");
    std::optional<double> seconds;
    if (expiry.is_string())
        seconds = signin_dates::parseNumber(QString::fromStdString(expiry.get<std::string>()));
    else if (expiry.is_number())
        seconds = expiry.get<double>();
    if (!seconds)
        throw DecodingError::dataCorrupted(QStringLiteral("expires_in"), QStringLiteral("Format of expires_in is not recognized."));
    credentials.expiresIn = signin_dates::adding(now, *seconds);
    return credentials;
}

QString SsoCredentials::description() const
{
    return QStringLiteral("SSOCredentials(sessionTransferToken: \"<REDACTED>\", issuedTokenType: \"%1\", "
                          "expiresIn: %2, idToken: \"<REDACTED>\", refreshToken: %3)")
        .arg(issuedTokenType, signin_dates::describe(expiresIn),
             refreshToken ? QStringLiteral("Optional(\"<REDACTED>\")") : QStringLiteral("nil"));
}

} // namespace vx
