#include "tests/signin/support/TestSigningKey.h"

#include "core/crypto/Base64Url.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <stdexcept>

namespace vx::test {
namespace {

QByteArray bigNumber(evp_pkey_st* key, const char* name)
{
    BIGNUM* number = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &number) != 1)
        throw std::runtime_error("cannot read the RSA key");
    QByteArray bytes(BN_num_bytes(number), '\0');
    BN_bn2bin(number, reinterpret_cast<unsigned char*>(bytes.data()));
    BN_free(number);
    return bytes;
}

} // namespace

TestSigningKey::TestSigningKey(QString keyId, int bits)
    : keyId_(std::move(keyId))
    , key_(EVP_RSA_gen(unsigned(bits)), EVP_PKEY_free)
{
    if (!key_)
        throw std::runtime_error("cannot make an RSA key");
}

QByteArray TestSigningKey::modulus() const
{
    return bigNumber(key_.get(), OSSL_PKEY_PARAM_RSA_N);
}

QByteArray TestSigningKey::exponent() const
{
    return bigNumber(key_.get(), OSSL_PKEY_PARAM_RSA_E);
}

Json TestSigningKey::jwk() const
{
    return Json{{"kty", "RSA"},
                {"kid", keyId_.toStdString()},
                {"use", "sig"},
                {"alg", "RS256"},
                {"n", encodeBase64URLSafe(modulus()).toStdString()},
                {"e", encodeBase64URLSafe(exponent()).toStdString()}};
}

QString TestSigningKey::sign(const Json& claims, Json header) const
{
    if (header.is_null())
        header = Json{{"alg", "RS256"}, {"typ", "JWT"}, {"kid", keyId_.toStdString()}};
    return signText(encodeJsonPart(header) + QLatin1Char('.') + encodeJsonPart(claims));
}

QString TestSigningKey::signText(const QString& signingInput) const
{
    const QByteArray message = signingInput.toUtf8();

    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    size_t length = 0;
    if (EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key_.get()) != 1
        || EVP_DigestSign(context.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(message.constData()),
                          size_t(message.size()))
               != 1)
        throw std::runtime_error("cannot sign");
    QByteArray signature(qsizetype(length), '\0');
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()))
        != 1)
        throw std::runtime_error("cannot sign");
    signature.resize(qsizetype(length));
    return signingInput + QLatin1Char('.') + encodeBase64URLSafe(signature);
}

const TestSigningKey& primaryTestKey()
{
    static const TestSigningKey key(QStringLiteral("key-primary"));
    return key;
}

const TestSigningKey& otherTestKey()
{
    static const TestSigningKey key(QStringLiteral("key-other"));
    return key;
}

QString encodeJsonPart(const Json& json)
{
    return encodeBase64URLSafe(QByteArray::fromStdString(json.dump()));
}

} // namespace vx::test
