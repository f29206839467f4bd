#pragma once

#include "signin/PasskeyAttachment.h"

#include <QByteArray>

#include <optional>

namespace vx {

// A passkey sign-in assertion made by an authenticator.
struct LoginPasskey {
    std::optional<QByteArray> userID;
    QByteArray credentialID;
    PasskeyAttachment attachment = PasskeyAttachment::other;
    QByteArray rawClientDataJSON;
    std::optional<QByteArray> rawAuthenticatorData;
    std::optional<QByteArray> signature;
};

} // namespace vx
