#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

#include <memory>

struct evp_pkey_st;

namespace vx::devserver {

// The RSA key that signs the development server's tokens (RS256). Made when the server
// starts and never written anywhere: tokens die with the process.
class SigningKey {
public:
    SigningKey();

    const QString& keyId() const { return keyId_; }
    // The public half as a key-set entry: {"kty", "kid", "use", "alg", "n", "e"}.
    nlohmann::json jwk() const;
    // A compact token of `claims` with the header {"alg": "RS256", "typ": "JWT", "kid"}.
    QString sign(const nlohmann::json& claims) const;

private:
    QString keyId_;
    std::shared_ptr<evp_pkey_st> key_;
};

} // namespace vx::devserver
