#include "dev-server/identity/SigningKey.h"

#include "core/crypto/Base64Url.h"
#include "core/crypto/Sha256.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <stdexcept>

namespace vx::devserver {
namespace {

QByteArray keyNumber(evp_pkey_st* key, const char* name)
{
    BIGNUM* number = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &number) != 1)
        throw std::runtime_error("cannot read the signing key");
    QByteArray bytes(BN_num_bytes(number), '\0');
    BN_bn2bin(number, reinterpret_cast<unsigned char*>(bytes.data()));
    BN_free(number);
    return bytes;
}

QString encodedPart(const nlohmann::json& json)
{
    return encodeBase64URLSafe(QByteArray::fromStdString(json.dump()));
}

} // namespace

SigningKey::SigningKey() : SigningKey(std::shared_ptr<evp_pkey_st>(EVP_RSA_gen(2048u), EVP_PKEY_free)) {}

SigningKey::SigningKey(std::shared_ptr<evp_pkey_st> key) : key_(std::move(key))
{
    if (!key_)
        throw std::runtime_error("cannot make the signing key");
    // Named after its public half: the same key keeps its id across restarts.
    keyId_ = QStringLiteral("dev_")
             + QString::fromLatin1(sha256Digest(keyNumber(key_.get(), OSSL_PKEY_PARAM_RSA_N)).toHex().left(16));
}

std::optional<SigningKey> SigningKey::fromPem(const QByteArray& pem)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> input(BIO_new_mem_buf(pem.constData(), int(pem.size())), BIO_free);
    if (!input)
        return std::nullopt;
    EVP_PKEY* key = PEM_read_bio_PrivateKey(input.get(), nullptr, nullptr, nullptr);
    if (!key)
        return std::nullopt;
    if (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
        EVP_PKEY_free(key);
        return std::nullopt;
    }
    return SigningKey(std::shared_ptr<evp_pkey_st>(key, EVP_PKEY_free));
}

QByteArray SigningKey::toPem() const
{
    std::unique_ptr<BIO, decltype(&BIO_free)> output(BIO_new(BIO_s_mem()), BIO_free);
    if (!output || PEM_write_bio_PrivateKey(output.get(), key_.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        throw std::runtime_error("cannot write the signing key");
    char* data = nullptr;
    const long length = BIO_get_mem_data(output.get(), &data);
    return QByteArray(data, qsizetype(length));
}

nlohmann::json SigningKey::jwk() const
{
    return {{"kty", "RSA"},
            {"kid", keyId_.toStdString()},
            {"use", "sig"},
            {"alg", "RS256"},
            {"n", encodeBase64URLSafe(keyNumber(key_.get(), OSSL_PKEY_PARAM_RSA_N)).toStdString()},
            {"e", encodeBase64URLSafe(keyNumber(key_.get(), OSSL_PKEY_PARAM_RSA_E)).toStdString()}};
}

QString SigningKey::sign(const nlohmann::json& claims) const
{
    const nlohmann::json header{{"alg", "RS256"}, {"typ", "JWT"}, {"kid", keyId_.toStdString()}};
    const QString input = encodedPart(header) + QLatin1Char('.') + encodedPart(claims);
    const QByteArray message = input.toUtf8();
    const auto* data = reinterpret_cast<const unsigned char*>(message.constData());

    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    size_t length = 0;
    if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key_.get()) != 1
        || EVP_DigestSign(context.get(), nullptr, &length, data, size_t(message.size())) != 1)
        throw std::runtime_error("cannot sign");
    QByteArray signature(qsizetype(length), '\0');
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length, data,
                       size_t(message.size()))
        != 1)
        throw std::runtime_error("cannot sign");
    signature.resize(qsizetype(length));
    return input + QLatin1Char('.') + encodeBase64URLSafe(signature);
}

} // namespace vx::devserver
