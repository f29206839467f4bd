#include "signin/records/ExchangedCredentials.h"

#include "core/json/JsonCoding.h"
#include "signin/records/SignInDates.h"

namespace vx {

Json ApiCredentials::toJson() const
{
    Json json = Json::object();
    json::encodeMember(json, "access_token", accessToken);
    json::encodeMember(json, "token_type", tokenType);
    json::encodeMember(json, "expires_in", signin_dates::secondsSince1970(expiresIn));
    json::encodeMember(json, "scope", scope);
    return json;
}

ApiCredentials ApiCredentials::decode(const json::Decoder& decoder)
{
    const json::ObjectDecoder object = decoder.object();
    ApiCredentials credentials;
    credentials.accessToken = object.required<QString>("access_token");
    credentials.tokenType = object.required<QString>("token_type");
    credentials.expiresIn = signin_dates::fromSecondsSince1970(object.required<double>("expires_in"));
    credentials.scope = object.required<QString>("scope");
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
    json::encodeMember(json, "access_token", sessionTransferToken);
    json::encodeMember(json, "issued_token_type", issuedTokenType);
    json::encodeMember(json, "expires_in", signin_dates::secondsSince1970(expiresIn) - signin_dates::secondsSince1970(now));
    json::encodeMember(json, "id_token", idToken);
    json::encodeMember(json, "refresh_token", refreshToken);
    return json;
}

SsoCredentials SsoCredentials::decode(const json::Decoder& decoder, TimePoint now)
{
    const json::ObjectDecoder object = decoder.object();
    SsoCredentials credentials;
    credentials.sessionTransferToken = object.required<QString>("access_token");
    credentials.issuedTokenType = object.required<QString>("issued_token_type");
    credentials.idToken = object.required<QString>("id_token");
    credentials.refreshToken = object.optional<QString>("refresh_token");

    // Dates are read as seconds since 1970, and a number is taken as a lifetime before
    // that, so only a number or a numeric text is understood.
    const std::optional<double> seconds = numericValue(object.find("expires_in"));
    if (!seconds)
        object.dataCorrupted("expires_in", QStringLiteral("Format of expires_in is not recognized."));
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
