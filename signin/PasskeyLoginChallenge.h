#pragma once

#include "core/json/Json.h"

#include <QByteArray>
#include <QString>

namespace vx {

// The identity provider's answer to a passkey sign-in challenge request.
struct PasskeyLoginChallenge {
    QString authenticationSession; // "auth_session"
    QString relyingPartyId;        // of the request options under "authn_params_public_key"
    QByteArray challengeData;

    // The options first, then the session. Throws DecodingError.
    static PasskeyLoginChallenge fromJson(const Json& object);
};

} // namespace vx
