#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vx::json {
class Decoder;
}

namespace vx {

// Where a passkey's authenticator lives.
enum class PasskeyAttachment { platform, crossPlatform, other };

// "platform" or "cross-platform"; nothing for any other attachment.
std::optional<QString> attachmentText(PasskeyAttachment attachment);

// A passkey sign-in assertion made by an authenticator.
struct LoginPasskey {
    std::optional<QByteArray> userId;
    QByteArray credentialId;
    PasskeyAttachment attachment = PasskeyAttachment::other;
    QByteArray rawClientDataJSON;
    std::optional<QByteArray> rawAuthenticatorData;
    std::optional<QByteArray> signature;
};

// A passkey an authenticator has just created.
struct NewPasskey {
    QByteArray credentialId;
    PasskeyAttachment attachment = PasskeyAttachment::other;
    QByteArray rawClientDataJSON;
    std::optional<QByteArray> rawAttestationObject;
};

// A new passkey handed to the passkey sign-up; it adds nothing to NewPasskey.
struct SignupPasskey : NewPasskey {};

// The relying party of passkey creation options: {"id"}.
struct PublicKeyRelyingParty {
    QString id;

    static PublicKeyRelyingParty decode(const json::Decoder& decoder); // throws json::DecodingError
};

// The user of passkey creation options: {"id" (bytes), "name"}.
struct PublicKeyUser {
    QByteArray id;
    QString name;

    // Read by itself, "id" is standard base64 text. Throws json::DecodingError.
    static PublicKeyUser decode(const json::Decoder& decoder);
};

// The options for using a passkey: {"challenge" (base64url), "rpId"}.
struct PublicKeyCredentialRequestOptions {
    QString relyingPartyId;
    QByteArray challengeData;

    // "challenge" first (failing with "Format of challenge is not recognized."), then "rpId".
    static PublicKeyCredentialRequestOptions decode(const json::Decoder& decoder);
};

// The options for creating a passkey: {"rp", "user", "challenge"}; other members ignored.
struct PublicKeyCredentialCreationOptions {
    PublicKeyRelyingParty relyingParty;
    PublicKeyUser user;
    QByteArray challengeData;

    // In this order: the user object, its base64url "id" ("Format of user id is not
    // recognized." at "user"), "challenge", "rp", the user's "name". Throws json::DecodingError.
    static PublicKeyCredentialCreationOptions decode(const json::Decoder& decoder);
};

// The identity provider's answer to a passkey sign-in challenge request.
struct PasskeyLoginChallenge {
    QString authenticationSession; // "auth_session"
    QString relyingPartyId;        // of the request options under "authn_params_public_key"
    QByteArray challengeData;

    // The options first, then the session. Throws json::DecodingError.
    static PasskeyLoginChallenge decode(const json::Decoder& decoder);
};

// The identity provider's answer to a passkey sign-up challenge request.
struct PasskeySignupChallenge {
    QString authenticationSession; // "auth_session"
    QString relyingPartyId;        // the creation options' relying party id
    QByteArray userId;
    QString userName;
    QByteArray challengeData;

    // The options first, then the session. Throws json::DecodingError.
    static PasskeySignupChallenge decode(const json::Decoder& decoder);
};

} // namespace vx
