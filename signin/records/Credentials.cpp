#include "signin/records/Credentials.h"

#include "core/json/JsonCoding.h"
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

Credentials Credentials::decode(const json::Decoder& decoder, TimePoint now)
{
    const json::ObjectDecoder object = decoder.object();
    const QString accessToken = object.optional<QString>("access_token").value_or(QString());
    const QString tokenType = object.optional<QString>("token_type").value_or(QString());
    const QString idToken = object.optional<QString>("id_token").value_or(QString());
    auto refreshToken = object.optional<QString>("refresh_token");
    auto scope = object.optional<QString>("scope");
    auto recoveryCode = object.optional<QString>("recovery_code");

    // A lifetime the record cannot read leaves it expiring now.
    TimePoint expiry = now;
    if (const auto seconds = numericValue(object.find("expires_in")))
        expiry = signin_dates::adding(now, *seconds);
    return Credentials(accessToken, tokenType, idToken, std::move(refreshToken), expiry, std::move(scope),
                       std::move(recoveryCode));
}

Json Credentials::toJson() const
{
    Json json = Json::object();
    json::encodeMember(json, "access_token", accessToken_);
    json::encodeMember(json, "token_type", tokenType_);
    json::encodeMember(json, "expires_in", signin_dates::secondsSince1970(expiresIn_));
    json::encodeMember(json, "refresh_token", refreshToken_);
    json::encodeMember(json, "id_token", idToken_);
    json::encodeMember(json, "scope", scope_);
    json::encodeMember(json, "recovery_code", recoveryCode_);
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
