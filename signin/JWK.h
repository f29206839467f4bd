#pragma once

#include "core/json/Json.h"
#include "signin/RSAPublicKey.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vx {

class JWT;

// One key of a JSON Web Key Set (RFC 7517).
struct JWK {
    QString keyType;                          // "kty", required
    std::optional<QString> keyId;             // "kid"
    std::optional<QString> usage;             // "use"
    std::optional<QString> algorithm;         // "alg"
    std::optional<QString> certUrl;           // "x5u"
    std::optional<QString> certThumbprint;    // "x5t"
    std::optional<QStringList> certChain;     // "x5c"
    std::optional<QString> modulus;           // "n", base64url
    std::optional<QString> exponent;          // "e", base64url

    // Throws DecodingError: "kty" missing, or a member of the wrong kind. Null is absent.
    static JWK fromJson(const Json& object);
    Json toJson() const;

    // The key as an RSA public key: only for "use" absent or "sig", "kty" "RSA", "alg"
    // "RS256", and "n" and "e" that decode. Nothing otherwise.
    std::optional<RSAPublicKey> rsaPublicKey() const;
    // Whether the token's signature (RS256) verifies with this key.
    bool verify(const JWT& jwt) const;

    friend bool operator==(const JWK&, const JWK&) = default;
};

} // namespace vx
