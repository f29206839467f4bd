#include "signin/records/Passkeys.h"

#include "core/crypto/Base64Url.h"
#include "core/json/JsonCoding.h"

namespace vx {

std::optional<QString> attachmentText(PasskeyAttachment attachment)
{
    switch (attachment) {
    case PasskeyAttachment::platform:
        return QStringLiteral("platform");
    case PasskeyAttachment::crossPlatform:
        return QStringLiteral("cross-platform");
    case PasskeyAttachment::other:
        break;
    }
    return std::nullopt;
}

PublicKeyRelyingParty PublicKeyRelyingParty::decode(const json::Decoder& decoder)
{
    return PublicKeyRelyingParty{decoder.object().required<QString>("id")};
}

PublicKeyUser PublicKeyUser::decode(const json::Decoder& decoder)
{
    const json::ObjectDecoder object = decoder.object();
    const QString idText = object.required<QString>("id");
    const auto id = QByteArray::fromBase64Encoding(idText.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!id)
        object.dataCorrupted("id", QStringLiteral("Encountered Data is not valid Base64."));
    return PublicKeyUser{*id, object.required<QString>("name")};
}

PublicKeyCredentialRequestOptions PublicKeyCredentialRequestOptions::decode(const json::Decoder& decoder)
{
    const json::ObjectDecoder object = decoder.object();
    PublicKeyCredentialRequestOptions options;
    const auto challenge = decodeBase64URLSafe(object.required<QString>("challenge"));
    if (!challenge)
        object.dataCorrupted("challenge", QStringLiteral("Format of challenge is not recognized."));
    options.challengeData = *challenge;
    options.relyingPartyId = object.required<QString>("rpId");
    return options;
}

PublicKeyCredentialCreationOptions PublicKeyCredentialCreationOptions::decode(const json::Decoder& decoder)
{
    const json::ObjectDecoder object = decoder.object();
    // Read inside: the user's coding path lives only while this runs.
    return object.member("user", "an object", [&](const json::Decoder& userDecoder) {
        const json::ObjectDecoder user = userDecoder.object();
        const auto userId = decodeBase64URLSafe(user.required<QString>("id"));
        if (!userId)
            object.dataCorrupted("user", QStringLiteral("Format of user id is not recognized."));
        const auto challenge = decodeBase64URLSafe(object.required<QString>("challenge"));
        if (!challenge)
            object.dataCorrupted("challenge", QStringLiteral("Format of challenge is not recognized."));
        PublicKeyCredentialCreationOptions options;
        options.relyingParty = object.required<PublicKeyRelyingParty>("rp");
        options.user = PublicKeyUser{*userId, user.required<QString>("name")};
        options.challengeData = *challenge;
        return options;
    });
}

PasskeyLoginChallenge PasskeyLoginChallenge::decode(const json::Decoder& decoder)
{
    const json::ObjectDecoder object = decoder.object();
    const auto options = object.required<PublicKeyCredentialRequestOptions>("authn_params_public_key");
    return PasskeyLoginChallenge{object.required<QString>("auth_session"), options.relyingPartyId, options.challengeData};
}

PasskeySignupChallenge PasskeySignupChallenge::decode(const json::Decoder& decoder)
{
    const json::ObjectDecoder object = decoder.object();
    const auto options = object.required<PublicKeyCredentialCreationOptions>("authn_params_public_key");
    return PasskeySignupChallenge{object.required<QString>("auth_session"), options.relyingParty.id, options.user.id,
                                  options.user.name, options.challengeData};
}

} // namespace vx
