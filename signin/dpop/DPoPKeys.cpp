#include "signin/dpop/DPoPKeys.h"

#include "core/crypto/Base64Url.h"
#include "core/crypto/Sha256.h"
#include "core/runtime/Error.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <algorithm>

namespace vx {
namespace {

constexpr qsizetype coordinateBytes = 32;
constexpr qsizetype x963Bytes = 1 + 3 * coordinateBytes;

template <typename T, void (*Free)(T*)>
struct OpenSslDeleter {
    void operator()(T* object) const { Free(object); }
};
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, OpenSslDeleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, OpenSslDeleter<EVP_MD_CTX, EVP_MD_CTX_free>>;
using BigNumber = std::unique_ptr<BIGNUM, OpenSslDeleter<BIGNUM, BN_clear_free>>;
using Signature = std::unique_ptr<ECDSA_SIG, OpenSslDeleter<ECDSA_SIG, ECDSA_SIG_free>>;
using ParamBuilder = std::unique_ptr<OSSL_PARAM_BLD, OpenSslDeleter<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, OpenSslDeleter<OSSL_PARAM, OSSL_PARAM_free>>;

const unsigned char* bytesOf(const QByteArray& bytes)
{
    return reinterpret_cast<const unsigned char*>(bytes.constData());
}

QByteArray publicPoint(evp_pkey_st* key)
{
    QByteArray point(1 + 2 * coordinateBytes, '\0');
    size_t length = 0;
    if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, reinterpret_cast<unsigned char*>(point.data()),
                                        size_t(point.size()), &length)
            != 1
        || qsizetype(length) != point.size() || point[0] != '\x04')
        throw Error(QStringLiteral("Unable to read the public key."));
    return point;
}

} // namespace

ECPublicKey ECPublicKey::fromRaw(const QByteArray& raw)
{
    ECPublicKey key;
    key.x = encodeBase64URLSafe(raw.left(coordinateBytes));
    key.y = encodeBase64URLSafe(raw.mid(coordinateBytes, coordinateBytes));
    return key;
}

Json ECPublicKey::jwk() const
{
    return Json{{"kty", type.toStdString()}, {"crv", curve.toStdString()}, {"x", x.toStdString()}, {"y", y.toStdString()}};
}

QString ECPublicKey::thumbprint() const
{
    return jwkThumbprint(
        {{QStringLiteral("kty"), type}, {QStringLiteral("crv"), curve}, {QStringLiteral("x"), x}, {QStringLiteral("y"), y}});
}

QString jwkThumbprint(std::vector<std::pair<QString, QString>> requiredMembers)
{
    std::sort(requiredMembers.begin(), requiredMembers.end());
    std::string text = "{";
    for (const auto& [name, value] : requiredMembers) {
        if (text.size() > 1)
            text += ',';
        // A JSON string each, with no blanks anywhere.
        text += Json(name.toStdString()).dump() + ':' + Json(value.toStdString()).dump();
    }
    text += '}';
    return encodeBase64URLSafe(sha256Digest(QByteArray::fromStdString(text)));
}

std::optional<QByteArray> rawSignatureFromDER(const QByteArray& der)
{
    const unsigned char* cursor = bytesOf(der);
    Signature signature(d2i_ECDSA_SIG(nullptr, &cursor, long(der.size())));
    if (!signature || cursor != bytesOf(der) + der.size())
        return std::nullopt;
    const BIGNUM* r = nullptr;
    const BIGNUM* s = nullptr;
    ECDSA_SIG_get0(signature.get(), &r, &s);
    QByteArray raw(2 * coordinateBytes, '\0');
    auto* out = reinterpret_cast<unsigned char*>(raw.data());
    if (BN_bn2binpad(r, out, int(coordinateBytes)) != coordinateBytes
        || BN_bn2binpad(s, out + coordinateBytes, int(coordinateBytes)) != coordinateBytes)
        return std::nullopt;
    return raw;
}

DPoPPrivateKey DPoPPrivateKey::generate()
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (!key)
        throw Error(QStringLiteral("Unable to create a P-256 key."));
    return DPoPPrivateKey(std::shared_ptr<evp_pkey_st>(key, EVP_PKEY_free));
}

std::optional<DPoPPrivateKey> DPoPPrivateKey::fromX963(const QByteArray& bytes)
{
    if (bytes.size() != x963Bytes || bytes[0] != '\x04')
        return std::nullopt;
    const QByteArray point = bytes.left(1 + 2 * coordinateBytes);
    BigNumber secret(BN_bin2bn(bytesOf(bytes) + point.size(), int(coordinateBytes), nullptr));
    ParamBuilder builder(OSSL_PARAM_BLD_new());
    if (!secret || !builder
        || OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) != 1
        || OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, point.constData(), size_t(point.size()))
               != 1
        || OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_PRIV_KEY, secret.get()) != 1)
        return std::nullopt;
    Params params(OSSL_PARAM_BLD_to_param(builder.get()));
    KeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY* made = nullptr;
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1
        || EVP_PKEY_fromdata(context.get(), &made, EVP_PKEY_KEYPAIR, params.get()) != 1 || !made)
        return std::nullopt;
    std::shared_ptr<evp_pkey_st> key(made, EVP_PKEY_free);
    // The point must lie on the curve and belong to the secret.
    KeyContext check(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (!check || EVP_PKEY_public_check(check.get()) != 1 || EVP_PKEY_private_check(check.get()) != 1
        || EVP_PKEY_pairwise_check(check.get()) != 1)
        return std::nullopt;
    return DPoPPrivateKey(std::move(key));
}

QByteArray DPoPPrivateKey::x963() const
{
    BIGNUM* secret = nullptr;
    if (EVP_PKEY_get_bn_param(key_.get(), OSSL_PKEY_PARAM_PRIV_KEY, &secret) != 1)
        throw Error(QStringLiteral("Unable to read the private key."));
    BigNumber owned(secret);
    QByteArray bytes = publicPoint(key_.get());
    bytes.resize(x963Bytes);
    if (BN_bn2binpad(owned.get(), reinterpret_cast<unsigned char*>(bytes.data()) + 1 + 2 * coordinateBytes,
                     int(coordinateBytes))
        != coordinateBytes) {
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
        throw Error(QStringLiteral("Unable to read the private key."));
    }
    return bytes;
}

QByteArray DPoPPrivateKey::publicKeyRaw() const
{
    return publicPoint(key_.get()).mid(1);
}

QByteArray DPoPPrivateKey::signature(const QByteArray& message) const
{
    DigestContext context(EVP_MD_CTX_new());
    size_t length = 0;
    if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key_.get()) != 1
        || EVP_DigestSign(context.get(), nullptr, &length, bytesOf(message), size_t(message.size())) != 1)
        throw Error(QStringLiteral("The signature could not be made."));
    QByteArray der(qsizetype(length), '\0');
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(der.data()), &length, bytesOf(message),
                       size_t(message.size()))
        != 1)
        throw Error(QStringLiteral("The signature could not be made."));
    der.resize(qsizetype(length));
    auto raw = rawSignatureFromDER(der);
    if (!raw)
        throw Error(QStringLiteral("The signature could not be made."));
    return *raw;
}

QString DPoPPrivateKey::description() const
{
    return QStringLiteral("Key representation contains %1 bytes.").arg(x963Bytes);
}

} // namespace vx
