#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

struct evp_pkey_st;

namespace vx::devserver {

// The RSA key that signs the development server's tokens (RS256). Made when the server
// starts, or read back from the server's state folder so that its tokens outlive a restart.
class SigningKey {
public:
    SigningKey();
    // The key of a PEM private key (PKCS #8); nothing when the text holds no RSA key.
    static std::optional<SigningKey> fromPem(const QByteArray& pem);
    QByteArray toPem() const;

    const QString& keyId() const { return keyId_; }
    // The public half as a key-set entry: {"kty", "kid", "use", "alg", "n", "e"}.
    nlohmann::json jwk() const;
    // A compact token of `claims` with the header {"alg": "RS256", "typ": "JWT", "kid"}.
    QString sign(const nlohmann::json& claims) const;

private:
    explicit SigningKey(std::shared_ptr<evp_pkey_st> key);

    QString keyId_;
    std::shared_ptr<evp_pkey_st> key_;
};

} // namespace vx::devserver
