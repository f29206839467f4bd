#include "signin/PublicKeyCredentialRequestOptions.h"

#include "core/crypto/Base64Url.h"
#include "signin/DecodingError.h"
#include "signin/JsonFields.h"

namespace vx {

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

} // namespace vx
