#pragma once

#include "core/json/Json.h"

#include <QByteArray>
#include <QString>

#include <memory>

struct evp_pkey_st;

namespace vx::test {

// An RSA key pair made by the test with OpenSSL, publishing itself as a JWK and signing
// tokens with RS256.
class TestSigningKey {
public:
    explicit TestSigningKey(QString keyId, int bits = 2048);

    const QString& keyId() const { return keyId_; }
    QByteArray modulus() const;  // big-endian bytes of n
    QByteArray exponent() const; // big-endian bytes of e

    // {"kty": "RSA", "kid", "use": "sig", "alg": "RS256", "n", "e"}
    Json jwk() const;
    // A token with the header {"alg": "RS256", "typ": "JWT", "kid": keyId} unless `header`
    // is given, signed with this key whatever the header says.
    QString sign(const Json& claims, Json header = nullptr) const;
    // The signing input as given, a ".", and its signature in base64url.
    QString signText(const QString& signingInput) const;

private:
    QString keyId_;
    std::shared_ptr<evp_pkey_st> key_;
};

// Two keys shared by the tests (made once: key generation is slow).
const TestSigningKey& primaryTestKey();
const TestSigningKey& otherTestKey();

// base64url of the JSON text, for hand-made tokens.
QString encodeJsonPart(const Json& json);

} // namespace vx::test
