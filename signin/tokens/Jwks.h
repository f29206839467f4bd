#pragma once

#include "core/json/Json.h"
#include "signin/tokens/RsaPublicKey.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vx::json {
class Decoder;
}

namespace vx {

class Jwt;

inline constexpr int minimumRsaModulusBits = 2048;

// One key of a JSON Web Key Set (RFC 7517).
struct Jwk {
    QString keyType;                          // "kty", required
    std::optional<QString> keyId;             // "kid"
    std::optional<QString> usage;             // "use"
    std::optional<QString> algorithm;         // "alg"
    std::optional<QString> certUrl;           // "x5u"
    std::optional<QString> certThumbprint;    // "x5t"
    std::optional<QStringList> certChain;     // "x5c"
    std::optional<QString> modulus;           // "n", base64url
    std::optional<QString> exponent;          // "e", base64url
    std::optional<QStringList> keyOperations; // "key_ops"; a malformed list is read as empty

    // Throws json::DecodingError: "kty" missing, or a member of the wrong kind. Null is absent.
    static Jwk decode(const json::Decoder& decoder);
    Json toJson() const;

    // Whether the key may check signatures: "use" absent or "sig", "key_ops" absent or
    // naming "verify".
    bool allowsVerification() const;
    // Why an RSA key is too weak to trust (a modulus under 2048 bits, an exponent that is not
    // odd and at least 3); nothing when it is strong enough or "n" and "e" do not decode.
    std::optional<QString> rsaKeyWeakness() const;

    // The key as an RSA public key: only for a key that allowsVerification(), "kty" "RSA",
    // "alg" "RS256", and "n" and "e" that decode into a key that is not weak. Nothing otherwise.
    std::optional<RsaPublicKey> rsaPublicKey() const;
    // Whether the token's signature (RS256) verifies with this key.
    bool verify(const Jwt& jwt) const;

    friend bool operator==(const Jwk&, const Jwk&) = default;
};

// A JSON Web Key Set: {"keys": [...]}.
struct Jwks {
    QList<Jwk> keys;

    // Throws json::DecodingError: no "keys" array, or any key that does not decode.
    static Jwks decode(const json::Decoder& decoder);
    Json toJson() const;

    // The first key whose "kid" is present and equal to `id`.
    std::optional<Jwk> key(const QString& id) const;
};

} // namespace vx
