#pragma once

#include "core/json/Json.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct evp_pkey_st;

namespace vx {

// The public half of a P-256 key as a JSON Web Key. Written, never read.
struct ECPublicKey {
    QString type = QStringLiteral("EC");     // "kty"
    QString curve = QStringLiteral("P-256"); // "crv"
    QString x;                               // base64url of the 32-byte X coordinate
    QString y;                               // base64url of the 32-byte Y coordinate

    // From the 64-byte raw form: X then Y, big-endian, no prefix byte.
    static ECPublicKey fromRaw(const QByteArray& raw);

    // {"kty", "crv", "x", "y"}: the proof header's "jwk".
    Json jwk() const;
    // The RFC 7638 thumbprint (43 characters of base64url), as sent in "dpop_jkt".
    QString thumbprint() const;
};

// The RFC 7638 thumbprint of a key's required members: the members sorted by name, written
// as compact JSON of strings, hashed with SHA-256 and written in base64url.
QString jwkThumbprint(std::vector<std::pair<QString, QString>> requiredMembers);

// A DER ECDSA signature as the 64-byte JWS form, r then s, each left-padded to 32 bytes.
// Nothing for bytes that are no such signature or whose numbers do not fit.
std::optional<QByteArray> rawSignatureFromDER(const QByteArray& der);

// A P-256 signing key of the device (OpenSSL). Its text never shows key bytes.
class DPoPPrivateKey {
public:
    static DPoPPrivateKey generate();
    // From the 97-byte ANSI X9.63 form (04 ‖ X ‖ Y ‖ D); nothing unless the bytes are one
    // valid P-256 key pair.
    static std::optional<DPoPPrivateKey> fromX963(const QByteArray& bytes);

    // The X9.63 form. Callers wipe it once stored.
    QByteArray x963() const;
    // X ‖ Y, 64 bytes.
    QByteArray publicKeyRaw() const;
    ECPublicKey publicKey() const { return ECPublicKey::fromRaw(publicKeyRaw()); }
    // ECDSA P-256 over SHA-256 of `message`, in the 64-byte raw form. Throws Error on failure.
    QByteArray signature(const QByteArray& message) const;

    // "Key representation contains 97 bytes."
    QString description() const;

    friend bool operator==(const DPoPPrivateKey& a, const DPoPPrivateKey& b) { return a.key_ == b.key_; }

private:
    explicit DPoPPrivateKey(std::shared_ptr<evp_pkey_st> key) : key_(std::move(key)) {}
    std::shared_ptr<evp_pkey_st> key_;
};

} // namespace vx
