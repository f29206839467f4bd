#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vx::json {
class Decoder;
}

namespace vx {

// What the account service reports of the user's factors and authentication methods. Read
// only, stored as received (times, keys and device types stay text). Decoding stops at the
// first bad key, in the reading order below, with json::DecodingError naming kind and path.

// Read: "type" (required), "usage".
struct Factor {
    QString type;
    std::optional<QStringList> usage;

    static Factor decode(const json::Decoder& decoder);
};

// {"factors": [...]}
struct Factors {
    QList<Factor> factors;

    static Factors decode(const json::Decoder& decoder);
};

// One enrolled method of any kind. Read: "type", "identity_user_id", "last_password_reset",
// "id", "created_at", "usage" (the last three required), "credential_backed_up",
// "credential_device_type", "key_id", "user_agent", "user_handle", "public_key",
// "transports", "confirmed", "name", "preferred_authentication_method", "phone_number".
struct AuthenticationMethod {
    std::optional<QString> type;
    std::optional<bool> credentialBackedUp;
    std::optional<QString> credentialDeviceType;
    std::optional<QString> identityUserId;
    std::optional<QString> keyId;
    std::optional<QString> publicKey;
    std::optional<QStringList> transports;
    std::optional<QString> userAgent;
    std::optional<QString> userHandle;
    std::optional<QString> lastPasswordReset;
    QString id;
    QString createdAt;
    QStringList usage;
    std::optional<bool> confirmed;
    std::optional<QString> name;
    std::optional<QString> preferredAuthenticationMethod;
    std::optional<QString> phoneNumber;

    static AuthenticationMethod decode(const json::Decoder& decoder);
};

// {"authentication_methods": [...]}
struct AuthenticationMethods {
    QList<AuthenticationMethod> authenticationMethods;

    static AuthenticationMethods decode(const json::Decoder& decoder);
};

} // namespace vx
