#include "signin/records/Passkeys.h"

#include "core/crypto/Base64Url.h"
#include "signin/DecodingError.h"
#include "signin/JsonFields.h"

namespace vx {

std::optional<QString> attachmentText(PasskeyAttachment attachment)
{
    switch (attachment) {
    case PasskeyAttachment::platform: return QStringLiteral("platform");
    case PasskeyAttachment::crossPlatform: return QStringLiteral("cross-platform");
    case PasskeyAttachment::other: break;
    }
    return std::nullopt;
}

PublicKeyRelyingParty PublicKeyRelyingParty::fromJson(const Json& object)
{
    json_fields::object(object, QStringLiteral("rp"));
    return PublicKeyRelyingParty{json_fields::requiredText(object, "id")};
}

PublicKeyUser PublicKeyUser::fromJson(const Json& object)
{
    json_fields::object(object, QStringLiteral("user"));
    const QString idText = json_fields::requiredText(object, "id");
    auto id = QByteArray::fromBase64Encoding(idText.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!id)
        throw DecodingError::dataCorrupted(QStringLiteral("id"), QStringLiteral("Encountered Data is not valid Base64."));
    return PublicKeyUser{*id, json_fields::requiredText(object, "name")};
}

PublicKeyCredentialRequestOptions PublicKeyCredentialRequestOptions::fromJson(const Json& object)
{
    json_fields::object(object, QStringLiteral("authn_params_public_key"));
    PublicKeyCredentialRequestOptions options;
    const auto challenge = decodeBase64URLSafe(json_fields::requiredText(object, "challenge"));
    if (!challenge)
        throw DecodingError::dataCorrupted(QStringLiteral("challenge"), QStringLiteral("Format of challenge is not recognized."));
    options.challengeData = *challenge;
    options.relyingPartyId = json_fields::requiredText(object, "rpId");
    return options;
}

PublicKeyCredentialCreationOptions PublicKeyCredentialCreationOptions::fromJson(const Json& object)
{
    json_fields::object(object, QStringLiteral("authn_params_public_key"));
    const Json& user = json_fields::requiredObject(object, "user");
    const auto userId = decodeBase64URLSafe(json_fields::requiredText(user, "id"));
    if (!userId)
        throw DecodingError::dataCorrupted(QStringLiteral("user"), QStringLiteral("Format of user id is not recognized."));
    const auto challenge = decodeBase64URLSafe(json_fields::requiredText(object, "challenge"));
    if (!challenge)
        throw DecodingError::dataCorrupted(QStringLiteral("challenge"), QStringLiteral("Format of challenge is not recognized."));
    PublicKeyCredentialCreationOptions options;
    options.relyingParty = PublicKeyRelyingParty::fromJson(json_fields::requiredObject(object, "rp"));
    options.user = PublicKeyUser{*userId, json_fields::requiredText(user, "name")};
    options.challengeData = *challenge;
    return options;
}

PasskeyLoginChallenge PasskeyLoginChallenge::fromJson(const Json& object)
{
    json_fields::object(object);
    const auto options = PublicKeyCredentialRequestOptions::fromJson(json_fields::requiredObject(object, "authn_params_public_key"));
    return PasskeyLoginChallenge{json_fields::requiredText(object, "auth_session"), options.relyingPartyId,
                                 options.challengeData};
}

PasskeySignupChallenge PasskeySignupChallenge::fromJson(const Json& object)
{
    json_fields::object(object);
    const auto options =
        PublicKeyCredentialCreationOptions::fromJson(json_fields::requiredObject(object, "authn_params_public_key"));
    return PasskeySignupChallenge{json_fields::requiredText(object, "auth_session"), options.relyingParty.id,
                                  options.user.id, options.user.name, options.challengeData};
}

} // namespace vx
