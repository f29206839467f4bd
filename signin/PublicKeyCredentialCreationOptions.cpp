#include "signin/PublicKeyCredentialCreationOptions.h"

#include "core/crypto/Base64Url.h"
#include "signin/DecodingError.h"
#include "signin/JsonFields.h"

namespace vx {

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

} // namespace vx
