#include "signin/tokens/RsaPublicKey.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace vx {
namespace {

QByteArray derLength(qsizetype length)
{
    if (length < 128)
        return QByteArray(1, char(length));
    QByteArray bytes;
    for (qsizetype remaining = length; remaining > 0; remaining >>= 8)
        bytes.prepend(char(remaining & 0xff));
    bytes.prepend(char(0x80 | bytes.size()));
    return bytes;
}

QByteArray derElement(char tag, const QByteArray& content)
{
    return QByteArray(1, tag) + derLength(content.size()) + content;
}

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

} // namespace

QByteArray pkcs1RSAPublicKeyDER(const QByteArray& modulus, const QByteArray& exponent)
{
    const QByteArray integers = derElement(0x02, QByteArray(1, '\0') + modulus) + derElement(0x02, exponent);
    return derElement(0x30, integers);
}

std::optional<RsaPublicKey> RsaPublicKey::fromPKCS1DER(const QByteArray& der)
{
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.constData());
    EVP_PKEY* key = d2i_PublicKey(EVP_PKEY_RSA, nullptr, &cursor, long(der.size()));
    if (!key)
        return std::nullopt;
    std::shared_ptr<evp_pkey_st> owned(key, EVP_PKEY_free);
    if (cursor != reinterpret_cast<const unsigned char*>(der.constData()) + der.size())
        return std::nullopt;
    return RsaPublicKey(std::move(owned));
}

bool RsaPublicKey::verifySHA256(const QByteArray& message, const QByteArray& signature) const
{
    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key_.get()) != 1)
        return false;
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char*>(message.constData()),
                            size_t(message.size()))
           == 1;
}

} // namespace vx
