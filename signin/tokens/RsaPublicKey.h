#pragma once

#include <QByteArray>

#include <memory>
#include <optional>

struct evp_pkey_st;

namespace vx {

// An RSA public key (OpenSSL) that checks RSASSA-PKCS1-v1_5 signatures with SHA-256.
class RsaPublicKey {
public:
    // The key from a DER PKCS#1 RSAPublicKey; nothing when OpenSSL refuses the bytes.
    static std::optional<RsaPublicKey> fromPKCS1DER(const QByteArray& der);

    bool verifySHA256(const QByteArray& message, const QByteArray& signature) const;

private:
    explicit RsaPublicKey(std::shared_ptr<evp_pkey_st> key) : key_(std::move(key)) {}
    std::shared_ptr<evp_pkey_st> key_;
};

// The DER PKCS#1 RSAPublicKey of a modulus and an exponent (big-endian bytes): a SEQUENCE of
// two INTEGERs, the modulus after one zero byte (so it reads as positive), the exponent as given.
QByteArray pkcs1RSAPublicKeyDER(const QByteArray& modulus, const QByteArray& exponent);

} // namespace vx
