#pragma once

#include "core/json/Json.h"

#include <QByteArray>
#include <QString>

namespace vx {

// The identity provider's answer to a passkey sign-up challenge request.
struct PasskeySignupChallenge {
    QString authenticationSession; // "auth_session"
    QString relyingPartyId;        // the creation options' relying party id
    QByteArray userId;
    QString userName;
    QByteArray challengeData;

    // The options first, then the session. Throws DecodingError.
    static PasskeySignupChallenge fromJson(const Json& object);
};

} // namespace vx
