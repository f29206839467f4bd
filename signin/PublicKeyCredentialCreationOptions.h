#pragma once

#include "core/json/Json.h"
#include "signin/PublicKeyRelyingParty.h"
#include "signin/PublicKeyUser.h"

#include <QByteArray>

namespace vx {

// The options for creating a passkey: {"rp", "user", "challenge"}; other members ignored.
struct PublicKeyCredentialCreationOptions {
    PublicKeyRelyingParty relyingParty;
    PublicKeyUser user;
    QByteArray challengeData;

    // In this order: the user object, its base64url "id" ("Format of user id is not
    // recognized." at "user"), "challenge", "rp", the user's "name". Throws DecodingError.
    static PublicKeyCredentialCreationOptions fromJson(const Json& object);
};

} // namespace vx
