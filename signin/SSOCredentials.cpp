#include "signin/SSOCredentials.h"

#include "signin/DecodingError.h"
#include "signin/JsonFields.h"
#include "signin/SignInDates.h"

namespace vx {

Json SSOCredentials::toJson(TimePoint now) const
{
    Json json = Json::object();
    json["access_token"] = sessionTransferToken.toStdString();
    json["issued_token_type"] = issuedTokenType.toStdString();
    json["expires_in"] = signin_dates::secondsSince1970(expiresIn) - signin_dates::secondsSince1970(now);
    json["id_token"] = idToken.toStdString();
    json_fields::putOptionalText(json, "refresh_token", refreshToken);
    return json;
}

SSOCredentials SSOCredentials::fromJson(const Json& object, TimePoint now)
{
    json_fields::object(object);
    SSOCredentials credentials;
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

QString SSOCredentials::description() const
{
    return QStringLiteral("SSOCredentials(sessionTransferToken: \"<REDACTED>\", issuedTokenType: \"%1\", "
                          "expiresIn: %2, idToken: \"<REDACTED>\", refreshToken: %3)")
        .arg(issuedTokenType, signin_dates::describe(expiresIn),
             refreshToken ? QStringLiteral("Optional(\"<REDACTED>\")") : QStringLiteral("nil"));
}

} // namespace vx
