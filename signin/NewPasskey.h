#pragma once

#include "signin/PasskeyAttachment.h"

#include <QByteArray>

#include <optional>

namespace vx {

// A passkey an authenticator has just created.
struct NewPasskey {
    QByteArray credentialID;
    PasskeyAttachment attachment = PasskeyAttachment::other;
    QByteArray rawClientDataJSON;
    std::optional<QByteArray> rawAttestationObject;
};

} // namespace vx
