#include "signin/APICredentials.h"

#include "signin/DecodingError.h"
#include "signin/JsonFields.h"
#include "signin/SignInDates.h"

namespace vx {

Json APICredentials::toJson() const
{
    return Json{{"access_token", accessToken.toStdString()},
                {"token_type", tokenType.toStdString()},
                {"expires_in", signin_dates::secondsSince1970(expiresIn)},
                {"scope", scope.toStdString()}};
}

APICredentials APICredentials::fromJson(const Json& object)
{
    json_fields::object(object);
    APICredentials credentials;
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

QString APICredentials::description() const
{
    return QStringLiteral("APICredentials(accessToken: \"<REDACTED>\", tokenType: \"%1\", expiresIn: %2, scope: \"%3\")")
        .arg(tokenType, signin_dates::describe(expiresIn), scope);
}

} // namespace vx
