#pragma once

#include "core/json/Json.h"

#include <QByteArray>
#include <QString>

namespace vx {

// The options for using a passkey: {"challenge" (base64url), "rpId"}.
struct PublicKeyCredentialRequestOptions {
    QString relyingPartyId;
    QByteArray challengeData;

    // "challenge" first (failing with "Format of challenge is not recognized."), then "rpId".
    static PublicKeyCredentialRequestOptions fromJson(const Json& object);
};

} // namespace vx
