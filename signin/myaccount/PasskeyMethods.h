#pragma once

#include "core/runtime/Clock.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vx::json {
class Decoder;
}

namespace vx {

enum class PasskeyDeviceType { singleDevice, multiDevice };
// Exact text only: "single_device", "multi_device".
std::optional<PasskeyDeviceType> passkeyDeviceType(const QString& text);

// The credential of an enrolled passkey, read from the method's own (flat) object, in this
// order: "user_handle" (base64url, padding optional), "public_key" (strict standard base64),
// "key_id", "credential_device_type", "credential_backed_up". All required.
struct PasskeyCredential {
    QString id;
    QByteArray publicKey;
    QByteArray userHandle;
    PasskeyDeviceType deviceType = PasskeyDeviceType::singleDevice;
    bool isBackedUp = false;

    static PasskeyCredential decode(const json::Decoder& decoder);
    friend bool operator==(const PasskeyCredential&, const PasskeyCredential&) = default;
};

// The passkey method a passkey enrollment returns. Read in this order: "created_at" (RFC 3339
// with a fraction of a second and a zone), "id", "type", "identity_user_id", "user_agent"
// (optional), then the credential.
struct PasskeyAuthenticationMethod {
    QString id;
    QString type;
    QString userIdentityId;
    std::optional<QString> userAgent;
    PasskeyCredential credential;
    TimePoint createdAt;

    static PasskeyAuthenticationMethod decode(const json::Decoder& decoder);
    friend bool operator==(const PasskeyAuthenticationMethod&, const PasskeyAuthenticationMethod&) = default;
};

} // namespace vx
